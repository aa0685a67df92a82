/*
 * Asks the current chooser for a path, writes the text there and reports the outcome as a message
 * that showPlotNote can display.
 */
#include "ui/plots/csv_export.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QSaveFile>
#include <QStyle>

#include "ui/shell/file_folders.h"

namespace voltaro {

namespace {

QString askWithDialog(QWidget* parent, const QString& suggestedName) {
    const QString path = QFileDialog::getSaveFileName(
        parent, QStringLiteral("Export CSV"), QDir(recentFileFolder()).filePath(suggestedName),
        QStringLiteral("CSV files (*.csv)"));
    rememberFileFolder(path);
    return path;
}

// A static inside the function is built on first use, so the chooser is ready whenever it is first
// asked for or replaced.
SaveFileChooser& chooser() {
    static SaveFileChooser current = askWithDialog;
    return current;
}

}  // namespace

SaveFileChooser setSaveFileChooser(SaveFileChooser next) {
    SaveFileChooser previous = std::move(chooser());
    // An empty function brings the save dialog back.
    chooser() = next ? std::move(next) : SaveFileChooser(askWithDialog);
    return previous;
}

ExportOutcome exportCsv(QWidget* parent, const QString& suggestedName, const std::string& text) {
    QString path = chooser()(parent, suggestedName);
    // The empty message tells a cancel from a failure.
    if (path.isEmpty()) return {};
    // "run" becomes "run.csv", while "run.txt" keeps its own suffix.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".csv");
    QSaveFile file(path);
    const QString name = QFileInfo(path).fileName();
    // QSaveFile writes to a temporary file, and only commit puts it in place of the target.
    // Leaving before that discards it.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.commit()) {
        return {false, QStringLiteral("Could not save %1: %2").arg(name, file.errorString())};
    }
    return {true, QStringLiteral("Saved %1").arg(name)};
}

void showPlotNote(QLabel& note, const QString& text, bool isError) {
    note.setText(text);
    note.setProperty("textRole", isError ? QVariant(QStringLiteral("error")) : QVariant());
    // A changed property does not restyle a widget by itself; unpolish and polish make the style
    // sheet's rules apply afresh.
    note.style()->unpolish(&note);
    note.style()->polish(&note);
    note.setVisible(!text.isEmpty());
}

}  // namespace voltaro
