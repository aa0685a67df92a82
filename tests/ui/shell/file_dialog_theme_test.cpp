// File dialogs read in every theme: the labels "Look in:", "File name:" and "Files of type:"
// are drawn with the theme's text on the theme's panel, also when the dialog is opened from
// inside a dialog box.
#include <QDir>
#include <QFileDialog>
#include <QLabel>

#include "shell_fixture.h"
#include "ui/shell/readable_color.h"
#include "ui/shell/themes.h"

namespace voltaro::testing {
namespace {

// The strongest contrast between any pixel of the label and the first pixel (its background).
double drawnContrast(QLabel* label) {
    const QImage image =
        label->window()
            ->grab(QRect(label->mapTo(label->window(), QPoint(0, 0)), label->size()))
            .toImage();
    const QColor background = image.pixelColor(0, 0);
    double best = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, contrastRatio(image.pixelColor(x, y), background));
    return best;
}

class FileDialogThemeTest : public ShellTest {};

TEST_F(FileDialogThemeTest, LabelsReadInEveryTheme) {
    openWindow();
    // Opened from a themed box, as My Projects opens its import chooser.
    QWidget box(window.get());
    box.setProperty("themeRole", "dialogBox");
    for (const std::string& theme : THEMES) {
        SCOPED_TRACE(theme);
        applyTheme(theme);
        QFileDialog dialog(&box, QStringLiteral("Import project"), QDir::tempPath(),
                           QStringLiteral("JSON files (*.json)"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.resize(640, 420);
        dialog.show();
        QApplication::processEvents();
        int labels = 0;
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty()) continue;
            ++labels;
            EXPECT_GE(drawnContrast(label), MIN_TEXT_CONTRAST) << label->text().toStdString();
        }
        EXPECT_GE(labels, 3) << "Look in, File name, Files of type";
        QDir().mkpath(VOLTARO_TEST_OUTPUT_DIR);
        dialog.grab().save(QStringLiteral(VOLTARO_TEST_OUTPUT_DIR "/file-dialog-%1.png")
                               .arg(QString::fromStdString(theme)));
        dialog.close();
    }
    applyTheme("light");
}

}  // namespace
}  // namespace voltaro::testing
