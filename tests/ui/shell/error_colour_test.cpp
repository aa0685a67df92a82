// Error lines are drawn red in every theme, inside dialog boxes and the inspector alike: the
// rendered text pixels are sampled, not the style sheet read.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "ui/shell/readable_color.h"
#include "ui/shell/themes.h"

namespace voltaro::testing {
namespace {

// The colour of the label's text: among the pixels that differ clearly from the panel, the
// one with the strongest contrast against it (glyph cores, not anti-aliased edges).
QColor textColour(QLabel* label, const QColor& panel) {
    // Grabbed with the panel behind it, as it is seen.
    const QImage image = label->parentWidget()->grab(label->geometry()).toImage();
    QColor best = panel;
    double bestRatio = 1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const double ratio = contrastRatio(pixel, panel);
            if (ratio > bestRatio) {
                bestRatio = ratio;
                best = pixel;
            }
        }
    }
    return best;
}

TEST(ErrorColour, ErrorLinesAreRedAndReadableInEveryThemeAndPanel) {
    for (const std::string& theme : THEMES) {
        applyTheme(theme);
        const ThemeColors& colors = themeColors(theme);
        for (const char* role : {"dialogBox", "inspector"}) {
            SCOPED_TRACE(theme + " " + role);
            QWidget panel;
            panel.setProperty("themeRole", role);
            panel.setAttribute(Qt::WA_StyledBackground);
            auto* column = new QVBoxLayout(&panel);
            auto* error = new QLabel(QStringLiteral("The assistant could not be reached. ████"));
            error->setProperty("textRole", "error");
            column->addWidget(error);
            panel.resize(400, 60);
            panel.show();
            QApplication::processEvents();
            const QColor text = textColour(error, colors.panelBg);
            EXPECT_GT(text.red(), text.green() + 80) << text.name().toStdString();
            EXPECT_GT(text.red(), text.blue() + 80) << text.name().toStdString();
            EXPECT_GE(contrastRatio(text, colors.panelBg), MIN_TEXT_CONTRAST - 0.2)
                << text.name().toStdString();
        }
    }
    applyTheme("light");
}

}  // namespace
}  // namespace voltaro::testing
