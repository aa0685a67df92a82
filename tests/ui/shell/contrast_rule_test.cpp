/*
 * Checks the contrast rule first as data, setting each fixed colour use against the substitutions
 * computed for a theme, and then in a live window, where a theme change must reach the palette
 * heading and the pixels painted for a resistor. The window test changes the theme through the
 * store's settings and processes events before it reads any colour back.
 */
#include <algorithm>

#include <QImage>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

#include "model/parts/component_factory.h"
#include "shell_fixture.h"
#include "ui/canvas/canvas_frame.h"
#include "ui/canvas/canvas_view.h"
#include "ui/palette/palette_view.h"
#include "ui/shell/contrast_rule.h"
#include "ui/shell/readable_color.h"
#include "ui/shell/themes.h"

namespace voltaro::testing {
namespace {

// Text reaches 4.5:1 and outlines 3:1 in every theme; a colour that already does is kept,
// and an error keeps its red hue.
TEST(ContrastRule, EveryThemeReplacesOnlyWhatWouldNotRead) {
    for (const std::string& key : THEMES) {
        SCOPED_TRACE(key);
        const ThemeColors& theme = themeColors(key);
        const auto substitutions = contrastSubstitutions(theme);
        EXPECT_FALSE(substitutions.empty());
        for (const FixedColorUse& use : fixedColorUses()) {
            // A use is judged against the ground it is drawn on, since a colour can read on the
            // canvas and still be too faint on the panel.
            const QColor background = use.onCanvas ? theme.canvasBg : theme.panelBg;
            // A use without a substitution is drawn in its fixed colour. The match is by address,
            // so the substitutions must point at the very objects fixedColorUses() returns.
            QColor drawn = use.fixed;
            for (const auto& s : substitutions)
                if (s.use == &use) drawn = s.replacement;
            EXPECT_GE(contrastRatio(drawn, background), minContrast(use)) << use.where;
            if (contrastRatio(use.fixed, background) >= minContrast(use)) {
                EXPECT_EQ(drawn, use.fixed) << use.where;
            }
            // Hue runs from 0 to 1 around the colour circle, so 0.02 allows a shift of about 7
            // degrees: a shade may get lighter or darker but not turn into another colour.
            if (use.role == ThemeTextRole::Shade) {
                EXPECT_NEAR(drawn.hslHueF(), use.fixed.hslHueF(), 0.02) << use.where;
            }
        }
    }
    // The light theme's faint greys were below the text rule: palette headings and the tab
    // "×" at about 2.5:1.
    const auto light = contrastSubstitutions(themeColors("light"));
    // Building a std::string makes the comparison one of characters, not of pointers.
    const auto replaced = [&light](const char* selector) {
        return std::any_of(light.begin(), light.end(), [selector](const ContrastSubstitution& s) {
            return std::string(s.use->selector) == selector;
        });
    };
    EXPECT_TRUE(replaced("QLabel[paletteRole=\"category\"]"));
    EXPECT_TRUE(replaced("QPushButton[tabRole=\"close\"]"));
    EXPECT_FALSE(replaced("QLabel#paletteHeading"));
}

class ContrastWindowTest : public ShellTest {};

TEST_F(ContrastWindowTest, PaletteHeadingAndCanvasOutlinesFollowTheRule) {
    kv.set(THEME_STORAGE_KEY, "dark");
    openWindow();
    SettingsPatch patch;
    patch.theme = "dark";
    store.updateSettings(patch);
    QApplication::processEvents();
    auto* heading = window->palette()->findChild<QLabel*>("paletteHeading");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->palette().color(QPalette::WindowText), themeColors("dark").foreground);

    // A resistor on the dark canvas is outlined in a colour that reads on it.
    store.addComponent("resistor", 200, 200);
    store.selectComponent(std::nullopt);
    QImage image(CANVAS_WIDTH, CANVAS_HEIGHT, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    SurfaceCache cache;
    CanvasFrame frame;
    frame.components = store.state().components.get();
    // Taken from the live canvas, so the picture is painted with the colours the theme change left
    // there.
    frame.colors = window->canvas()->canvasColors();
    paintCanvasFrame(painter, cache, frame);
    painter.end();
    int bright = 0;
    // Looks at 60 by 20 pixels around the resistor's position (200, 200). Of these 1200 pixels,
    // more than 40 must reach 3:1 against the canvas.
    for (int x = 170; x < 230; ++x)
        for (int y = 190; y < 210; ++y)
            if (contrastRatio(image.pixelColor(x, y), themeColors("dark").canvasBg) >= 3) ++bright;
    EXPECT_GT(bright, 40) << "the resistor's zigzag does not show on the dark canvas";

    patch.theme = "light";
    store.updateSettings(patch);
    QApplication::processEvents();
    EXPECT_EQ(heading->palette().color(QPalette::WindowText), QColor(0x36, 0x41, 0x53));
    // The light canvas needs no replacements, so none may be left over from the dark theme.
    EXPECT_TRUE(window->canvas()->canvasColors().substitutions.empty());
}

}  // namespace
}  // namespace voltaro::testing
