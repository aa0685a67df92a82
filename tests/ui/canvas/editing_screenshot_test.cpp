/*
 * Draws the whole window with small circuits in the light and the dark theme and saves the
 * pictures as PNG files. Each test sets the theme, builds and wires a circuit through the store,
 * ticks the simulation so that there are results to draw, and then grabs the window. Besides the
 * pictures, the tests check the inspector's text, the zoom and how strongly parts stand out from
 * the background.
 */
#include <QDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "shell_fixture.h"
#include "ui/canvas/canvas_view.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/shell/themes.h"

namespace voltaro {
namespace {

// The window at 1280 x 800 with a lit circuit, a selection of two parts, a meter's reading,
// and then one part selected with its readings in the inspector and the view zoomed in.
class EditingScreenshotTest : public testing::ShellTest,
                              public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        openWindow();
        window->resize(1280, 800);
        QApplication::processEvents();
    }
    // Pending layout and update events are handled first, so the grab shows the latest store
    // state. A failed ASSERT returns from this helper only; the calling test is marked as failed
    // but runs on.
    void save(const QString& name) {
        QApplication::processEvents();
        ASSERT_TRUE(QDir().mkpath(VOLTARO_TEST_OUTPUT_DIR));
        const QString path = QStringLiteral(VOLTARO_TEST_OUTPUT_DIR) + "/" + name;
        ASSERT_TRUE(window->grab().toImage().save(path)) << path.toStdString();
    }

    // The id of terminal `i` of the part `id`; empty when there is none.
    std::string t(const std::string& id, std::size_t i) const {
        // An unknown part id falls through to the empty string, while an index beyond the part's
        // terminals makes at() throw.
        for (const Component& c : *store.state().components)
            if (c.id == id) return c.terminals.at(i).id;
        return std::string();
    }
};

TEST_P(EditingScreenshotTest, SelectionZoomAndReadings) {
    SettingsPatch theme;
    theme.theme = GetParam();
    store.updateSettings(theme);
    const std::string battery = store.addComponent("battery", 160, 280);
    const std::string resistor = store.addComponent("resistor", 360, 200);
    const std::string led = store.addComponent("led", 560, 280);
    const std::string meter = store.addComponent("ammeter", 360, 360);
    // The four wires close one series loop: battery, resistor, LED, meter and back to the battery.
    // Without the last one no current would flow, and there would be no lit LED or meter reading
    // to show.
    store.addWire(t(battery, 1), t(resistor, 0));
    store.addWire(t(resistor, 1), t(led, 0));
    store.addWire(t(led, 1), t(meter, 1));
    store.addWire(t(meter, 0), t(battery, 0));
    for (int i = 0; i < 3; ++i) store.tickSimulation(100.0 * i);
    CanvasView* canvas = window->canvas();

    // Two parts and a wire are selected together, so the inspector has no single part to describe
    // and shows a general title.
    store.setSelection(Selection{{resistor, led}, {store.state().wires->at(1).id}});
    save(QStringLiteral("editing_selection_%1.png").arg(GetParam()));
    EXPECT_EQ(window->inspector()->shownText(), QStringLiteral("Selection"));

    store.selectComponent(resistor);
    const QPointF pointer = canvas->toWidget(QPointF(360, 200));
    // Four notches with Ctrl held, at the resistor's centre. Zoom keeps the point under the
    // pointer in place, so the selected resistor stays in the picture while it grows.
    QWheelEvent zoomIn(pointer, canvas->mapToGlobal(pointer), QPoint(), QPoint(0, 480),
                       Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &zoomIn);
    EXPECT_GT(canvas->scale(), 1.5);
    EXPECT_TRUE(window->inspector()->readingsText().startsWith(QStringLiteral("Current — ")))
        << window->inspector()->readingsText().toStdString();
    save(QStringLiteral("editing_zoom_readings_%1.png").arg(GetParam()));
}

// The largest difference of any colour level from the canvas background within 30 canvas
// pixels of a point: how strongly what is drawn there stands out.
int strongestContrast(const QImage& canvasImage, QPointF at, QColor background) {
    // Stays 0 when the square around the point lies wholly outside the image. The three channels
    // are compared separately: against a background of (20, 20, 20), a pixel of (200, 90, 20)
    // counts as 180.
    int strongest = 0;
    for (int y = static_cast<int>(at.y()) - 30; y <= static_cast<int>(at.y()) + 30; ++y)
        for (int x = static_cast<int>(at.x()) - 30; x <= static_cast<int>(at.x()) + 30; ++x) {
            if (!canvasImage.rect().contains(x, y)) continue;
            const QColor c = canvasImage.pixelColor(x, y);
            strongest = std::max({strongest, std::abs(c.red() - background.red()),
                                  std::abs(c.green() - background.green()),
                                  std::abs(c.blue() - background.blue())});
        }
    return strongest;
}

TEST_P(EditingScreenshotTest, AHalfBuiltPartLooksUnpoweredBesideAWorkingOne) {
    SettingsPatch theme;
    theme.theme = GetParam();
    store.updateSettings(theme);
    const std::string battery = store.addComponent("battery", 160, 280);
    const std::string resistor = store.addComponent("resistor", 360, 200);
    const std::string led = store.addComponent("led", 560, 280);
    // These two are joined by a single wire and have no way back to the battery, so they form an
    // island without current. They lie 240 below the working parts, well beyond the 30 pixels
    // sampled around each resistor.
    const std::string loose = store.addComponent("resistor", 360, 440);
    const std::string looseLed = store.addComponent("led", 560, 440);
    store.addWire(t(battery, 1), t(resistor, 0));
    store.addWire(t(resistor, 1), t(led, 0));
    store.addWire(t(led, 1), t(battery, 0));
    store.addWire(t(loose, 1), t(looseLed, 0));
    for (int i = 0; i < 3; ++i) store.tickSimulation(100.0 * i);
    // The island must not keep the solver from finding a result for the rest of the circuit.
    ASSERT_TRUE(store.state().solveResult->converged);
    save(QStringLiteral("unpowered_island_%1.png").arg(GetParam()));

    // Muted, yet still there to be wired up.
    CanvasView* canvas = window->canvas();
    QApplication::processEvents();
    const QImage picture = canvas->grab().toImage();
    const QColor background = activeThemeColors().canvasBg;
    const int working = strongestContrast(picture, canvas->toWidget(QPointF(360, 200)), background);
    const int unpowered =
        strongestContrast(picture, canvas->toWidget(QPointF(360, 440)), background);
    // The muted resistor may reach less than three quarters of the working one's contrast: with
    // 200 for the working part, it must stay below 150. The lower bound keeps it from fading into
    // the background.
    EXPECT_LT(unpowered, working * 3 / 4);
    EXPECT_GT(unpowered, 40);

    window->resize(800, 520);
    save(QStringLiteral("unpowered_island_small_%1.png").arg(GetParam()));
}

// The value serves both as the theme setting and as the ending of the file names, so the two runs
// write separate pictures.
INSTANTIATE_TEST_SUITE_P(Themes, EditingScreenshotTest, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace voltaro
