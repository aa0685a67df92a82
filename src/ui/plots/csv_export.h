#pragma once
// "Export CSV…": asks where to save and writes the text. The file chooser is a seam so tests
// can answer it without a dialog.

#include <functional>
#include <string>

#include <QString>

class QLabel;
class QWidget;

namespace voltaro {

// Returns the chosen path, or an empty text when the user cancelled.
using SaveFileChooser = std::function<QString(QWidget* parent, const QString& suggestedName)>;

// The chooser every plot uses; by default the system's save dialog limited to CSV files.
// Returns the one it replaces.
SaveFileChooser setSaveFileChooser(SaveFileChooser chooser);

struct ExportOutcome {
    bool saved = false;
    QString message;  // "Saved NAME", an error sentence, or empty when cancelled
};

// Asks for a file (suggesting suggestedName) and writes text to it whole: a failed write
// leaves any existing file as it was.
ExportOutcome exportCsv(QWidget* parent, const QString& suggestedName, const std::string& text);

// A plot's note line: the text (hidden when empty), in the error colour for a failure.
void showPlotNote(QLabel& note, const QString& text, bool isError);

}  // namespace voltaro
