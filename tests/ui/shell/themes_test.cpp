/*
 * Checks the theme tables and the loading of the stored key, then a real window. The window tests
 * mostly change the theme through updateSettings, process events so that the repaint happens, and
 * compare sampled pixels with themeColors(). Two stored values take part: the settings, and a
 * separate theme key that gives a new window its colours before the settings load.
 */
#include <QDir>
#include <QScrollArea>

#include "shell_fixture.h"
#include "ui/canvas/canvas_view.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/palette/circuit_tabs.h"
#include "ui/palette/palette_view.h"
#include "ui/shell/dialog_frame.h"
#include "ui/shell/themes.h"

namespace voltaro::testing {
namespace {

TEST(ThemesTest, FourThemesInOrderWithLabelsAndLightForUnknownKeys) {
    EXPECT_EQ(THEMES, (std::vector<std::string>{"light", "dark", "midnight", "cyber"}));
    // The map iterates in key order, so this loop checks only which label belongs to which key;
    // the order of the themes is checked above.
    for (const auto& [key, label] : std::map<std::string, std::string>{
             {"light", "Light"}, {"dark", "Dark"}, {"midnight", "Midnight"}, {"cyber", "Cyber"}}) {
        EXPECT_EQ(THEME_LABELS.at(key), label);
    }
    // QColor::name() gives lower-case #rrggbb, so the expected strings are in lower case, and a
    // failure prints readable colours.
    EXPECT_EQ(themeColors("cyber").foreground.name().toStdString(), "#39ff14");
    EXPECT_EQ(themeColors("midnight").panelBorder.name().toStdString(), "#1e2a4a");
    EXPECT_EQ(themeColors("dark").gridLine.name().toStdString(), "#262626");
    EXPECT_EQ(themeColors("neon").panelBg.name().toStdString(),
              themeColors("light").panelBg.name().toStdString());
    EXPECT_EQ(themeColors("").canvasBg.name().toStdString(), "#ffffff");
}

// A store whose reads fail.
class UnreadableStore : public MemoryKeyValueStore {
  public:
    // The error is returned as a Result and not thrown, so loadTheme has to tell a failed read
    // from a value and still fall back to light.
    Result<std::optional<std::string>> get(std::string_view) override {
        return Result<std::optional<std::string>>::failure("disk I/O error");
    }
};

TEST(ThemesTest, LoadThemeAcceptsOnlyTheFourKeys) {
    struct Case {
        std::optional<std::string> stored;
        std::string expected;
    };
    // The key holds the bare word: dark with quotation marks around it, as JSON would write it,
    // counts as unknown. The nullopt case leaves the key unset.
    for (const Case& c : {Case{"dark", "dark"}, Case{"cyber", "cyber"}, Case{"purple", "light"},
                          Case{"\"dark\"", "light"}, Case{std::nullopt, "light"}}) {
        MemoryKeyValueStore kv;
        if (c.stored) kv.set(THEME_STORAGE_KEY, *c.stored);
        EXPECT_EQ(loadTheme(kv), c.expected) << c.stored.value_or("(none)");
    }
    UnreadableStore broken;
    EXPECT_EQ(loadTheme(broken), "light");
}

// Compares the window's regions with a theme by sampling one pixel of each. Most spots are counted
// from the widget's current size, so they follow the layout, and they lie a few pixels in from the
// side to miss the borders.
class ThemeWindowTest : public ShellTest {
  protected:
    // A spot of each region where only its background shows.
    QColor toolbarColour() {
        return pixelAt(window->toolbar(), QPoint(window->toolbar()->width() - 4, 4));
    }
    QColor tabsColour() {
        auto* tabs = window->circuitTabs();
        return pixelAt(tabs, QPoint(tabs->width() - 4, 2));
    }
    QColor paletteColour() {
        auto* palette = window->palette();
        // Both the size and the pixel come from the viewport, because the outer widget's last
        // column is the palette's border and not its background.
        return pixelAt(palette->viewport(),
                       QPoint(palette->viewport()->width() - 4, palette->viewport()->height() - 4));
    }
    QColor inspectorColour() {
        auto* inspector = window->inspector();
        return pixelAt(inspector, QPoint(inspector->width() - 4, inspector->height() - 4));
    }
    QColor canvasColour() { return pixelAt(window->canvas(), QPoint(20, 20)); }

    // Colours are compared by name, which leaves out alpha and QColor's internal format. The
    // canvas is checked twice, once for the colours it holds and once for a pixel it has painted.
    void expectRegions(const ThemeColors& colors) {
        const std::string panel = colors.panelBg.name().toStdString();
        EXPECT_EQ(toolbarColour().name().toStdString(), panel);
        EXPECT_EQ(tabsColour().name().toStdString(), panel);
        EXPECT_EQ(paletteColour().name().toStdString(), panel);
        EXPECT_EQ(inspectorColour().name().toStdString(), panel);
        EXPECT_EQ(window->canvas()->canvasColors().background.name().toStdString(),
                  colors.canvasBg.name().toStdString());
        EXPECT_EQ(window->canvas()->canvasColors().gridLine.name().toStdString(),
                  colors.gridLine.name().toStdString());
        EXPECT_EQ(canvasColour().name().toStdString(), colors.canvasBg.name().toStdString());
    }
};

TEST_F(ThemeWindowTest, ChoosingAThemeRepaintsEveryRegionAndIsStored) {
    openWindow();
    expectRegions(themeColors("light"));

    // The window starts in light, so light comes last; that way each step is a real change,
    // including the one back to light.
    for (const std::string theme : {"cyber", "midnight", "dark", "light"}) {
        SCOPED_TRACE(theme);
        SettingsPatch patch;
        patch.theme = theme;
        store.updateSettings(patch);
        QApplication::processEvents();
        EXPECT_EQ(activeTheme(), theme);
        expectRegions(themeColors(theme));

        const auto settings = kv.value(SETTINGS_KEY);
        ASSERT_TRUE(settings.has_value());
        // The search text includes the field name and the quotation marks, so the theme's name
        // elsewhere in the settings cannot match. It also relies on the JSON being written without
        // spaces.
        EXPECT_NE(settings->find("\"theme\":\"" + theme + "\""), std::string::npos);
        EXPECT_EQ(kv.value(THEME_STORAGE_KEY), theme);
    }
}

TEST_F(ThemeWindowTest, DialogBoxesAndPanelBordersFollowTheTheme) {
    openWindow();
    SettingsPatch patch;
    patch.theme = "cyber";
    store.updateSettings(patch);
    QApplication::processEvents();

    // The toolbar's bottom edge and the palette's right edge are drawn in panel-border.
    const QColor border = themeColors("cyber").panelBorder;
    // The last row, height() - 1, is the border itself, while toolbarColour() samples row 4, which
    // is plain panel.
    EXPECT_EQ(pixelAt(window->toolbar(),
                      QPoint(window->toolbar()->width() - 4, window->toolbar()->height() - 1))
                  .name()
                  .toStdString(),
              border.name().toStdString());
    EXPECT_EQ(
        pixelAt(window->palette(), QPoint(window->palette()->width() - 1, 40)).name().toStdString(),
        border.name().toStdString());

    QTest::mouseClick(button("Settings"), Qt::LeftButton);
    DialogFrame* frame = window->dialog(DialogId::Settings);
    ASSERT_TRUE(frame->isOpen());
    QDir().mkpath(VOLTARO_TEST_OUTPUT_DIR);
    // This picture is for looking at; the check below uses a separate grab of the box alone.
    window->grab().save(VOLTARO_TEST_OUTPUT_DIR "/window-cyber-dialog.png");
    const QImage box = frame->box()->grab().toImage();
    // The position comes from the image's own size, since a grab is scaled by the device pixel
    // ratio and can be larger than the widget.
    EXPECT_EQ(box.pixelColor(box.width() / 2, box.height() - 3).name().toStdString(),
              themeColors("cyber").panelBg.name().toStdString());
    QTest::mouseClick(frame->closeButton(), Qt::LeftButton);
}

TEST_F(ThemeWindowTest, StartsInTheStoredThemeBeforeTheSettingsLoad) {
    // The key must be stored before the window is built, because the constructor already applies
    // it. The window is built here directly so that it stays hidden.
    kv.set(THEME_STORAGE_KEY, "midnight");
    window = std::make_unique<MainWindow>(MAIN_WINDOW, store, history, kv, clock, clock);
    // Not shown yet: the canvas has not loaded the settings.
    EXPECT_EQ(activeTheme(), "midnight");
    EXPECT_EQ(toolbarColour().name().toStdString(),
              themeColors("midnight").panelBg.name().toStdString());
}

TEST_F(ThemeWindowTest, AnUnknownSettingsThemeDrawsTheLightColours) {
    // The two stored values disagree, which shows which one wins after opening: the settings do.
    // The unknown name stays the active theme, while its colours fall back to light and not to the
    // dark of the key.
    kv.set(THEME_STORAGE_KEY, "dark");
    kv.set(SETTINGS_KEY, R"({"theme":"neon"})");
    openWindow();
    EXPECT_EQ(activeTheme(), "neon");
    expectRegions(themeColors("light"));
    // Only the four keys are mirrored for the next start.
    EXPECT_EQ(kv.value(THEME_STORAGE_KEY), "dark");
}

}  // namespace
}  // namespace voltaro::testing
