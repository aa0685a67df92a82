#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "model/parts/component_factory.h"
#include "runtime/oled_framebuffer.h"
#include "ui/canvas/canvas_frame.h"
#include "ui/canvas/qpainter_surface.h"

namespace voltaro {
namespace {

// A small circuit with everything that lights up: a battery driving a red LED through a
// resistor, a board, an OLED showing a picture and text, and an RGB LED at orange.
struct FixedCircuit {
    std::vector<Component> components;
    std::vector<Wire> wires;
    SolveResult result;
    OledFramebufferMap oleds;
    RgbActivityMap rgb;

    static Component upright(Component c) {
        c.rotation = 270;
        return withRecomputedTerminals(c);
    }

    explicit FixedCircuit(double ledCurrent) {
        components = {
            upright(createComponent("battery", "battery", 120, 240)),
            createComponent("resistor", "resistor", 280, 160),
            createComponent("led", "led", 440, 160),
            createComponent("board", "esp32", 760, 320),
            createComponent("oled", "oled96", 440, 400),
            createComponent("rgb", "rgbled", 200, 400),
        };
        auto terminal = [&](int part, int index) {
            return components[part].terminals.at(index).id;
        };
        wires = {
            Wire{"w1", terminal(0, 1), terminal(1, 0)},
            Wire{"w2", terminal(1, 1), terminal(2, 0)},
            Wire{"w3", terminal(2, 1), terminal(0, 0)},
        };
        result.branchCurrents = {
            {"battery", -ledCurrent}, {"resistor", ledCurrent}, {"led", ledCurrent}};

        auto picture = std::make_shared<OledFramebuffer>(createOledFramebuffer());
        drawOledRect(*picture, 0, 0, 128, 64, true);
        fillOledRect(*picture, 8, 40, 40, 16, true);
        drawOledCircle(*picture, 96, 44, 12, true);
        picture->textCommands.push_back(OledTextCommand{8, 8, "Hello!", 2, true});
        oleds["oled"] = picture;
        rgb["rgb"] = RgbLevel{1, 0.5, 0};
    }

    QImage render(SurfaceCache& cache) const {
        QImage image(CANVAS_WIDTH, CANVAS_HEIGHT, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        CanvasFrame frame;
        frame.components = &components;
        frame.wires = &wires;
        const Selection selected = Selection::ofComponent("resistor");
        frame.selection = &selected;
        frame.solveResult = &result;
        frame.oledFramebuffers = &oleds;
        frame.rgbActivity = &rgb;
        frame.seconds = 0.3;
        paintCanvasFrame(painter, cache, frame);
        return image;
    }
};

int countNear(const QImage& image, QRect area, QColor target, int tolerance) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - target.red()) <= tolerance &&
                std::abs(c.green() - target.green()) <= tolerance &&
                std::abs(c.blue() - target.blue()) <= tolerance)
                ++count;
        }
    return count;
}

// Mean of red minus green over the area: how much a red glow tints it.
double redTint(const QImage& image, QRect area) {
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            sum += c.red() - c.green();
        }
    return sum / (area.width() * area.height());
}

TEST(Screenshot, FixedCircuitRendersWithGlowDisplayAndColour) {
    SurfaceCache cache;
    const FixedCircuit lit(0.0139);
    const QImage image = lit.render(cache);
    ASSERT_TRUE(QDir().mkpath(VOLTARO_TEST_OUTPUT_DIR));
    const QString path = QStringLiteral(VOLTARO_TEST_OUTPUT_DIR) + "/canvas.png";
    ASSERT_TRUE(image.save(path)) << path.toStdString();

    // The LED's triangle is filled in its red.
    const QColor inside = image.pixelColor(434, 160);
    EXPECT_GT(inside.red(), 200);
    EXPECT_LT(inside.green(), 120);

    // Its glow tints the canvas above it (clear of the wires and terminal signs), where the
    // unlit LED leaves white.
    const FixedCircuit dark(0);
    const QImage unlit = dark.render(cache);
    const QRect above(410, 124, 60, 22);
    EXPECT_LT(redTint(unlit, above), 0.5);
    EXPECT_GT(redTint(image, above), 1.5) << "no glow above the lit LED";
    EXPECT_GT(image.pixelColor(440, 146).red() - image.pixelColor(440, 146).green(), 12);

    // The OLED screen (96 x 48 at the part's centre) shows lit pixels on its dark ground.
    const QRect screen(440 - 48, 400 - 24, 96, 48);
    EXPECT_GT(countNear(image, screen, QColor(0x7d, 0xd3, 0xfc), 40), 300);
    EXPECT_GT(countNear(image, screen, QColor(0x0b, 0x12, 0x20), 10), 1000);
    // Text commands land over the picture: the area of "Hello!" holds lit pixels.
    EXPECT_GT(countNear(image, QRect(392 + 6, 376 + 6, 60, 12), QColor(0x7d, 0xd3, 0xfc), 60), 20);

    // The RGB LED is filled with red 255, green 128, blue 0.
    const QColor rgbFill = image.pixelColor(200, 400);
    EXPECT_NEAR(rgbFill.red(), 255, 3);
    EXPECT_NEAR(rgbFill.green(), 128, 3);
    EXPECT_NEAR(rgbFill.blue(), 0, 3);

    // The board's outline is drawn at its left edge (x = 760 - 70).
    EXPECT_GT(countNear(image, QRect(688, 200, 4, 200), QColor(0x1f, 0x29, 0x37), 40), 150);
}

}  // namespace
}  // namespace voltaro
