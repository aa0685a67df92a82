#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <optional>

#include "model/component_factory.h"
#include "ui/canvas/canvas_frame.h"

namespace voltaro {
namespace {

QImage paint(const CanvasFrame& frame) {
    QImage image(CANVAS_WIDTH, CANVAS_HEIGHT, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    SurfaceCache cache;
    QPainter painter(&image);
    paintCanvasFrame(painter, cache, frame);
    return image;
}

int countColour(const QImage& image, int row, QColor colour) {
    int count = 0;
    for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, row) == colour;
    return count;
}

TEST(WireCurrent, SignFollowsTheEndThatCarriesACurrent) {
    const std::vector<Component> parts = {createComponent("a", "resistor", 100, 100),
                                          createComponent("b", "resistor", 300, 100),
                                          createComponent("c", "ground", 500, 100)};
    auto t = [&](int part, int index) { return parts[part].terminals.at(index).id; };
    SolveResult result;
    result.branchCurrents = {{"a", 0.01}, {"b", 0.02}};

    struct Case {
        const char* name;
        Wire wire;
        double expected;
    };
    const Case cases[] = {
        {"out of the from part's terminal 1", Wire{"w", t(0, 1), t(1, 0)}, 0.01},
        {"into the from part's terminal 0", Wire{"w", t(0, 0), t(1, 1)}, -0.01},
        {"from part has no current: the to end, negated", Wire{"w", t(2, 0), t(1, 1)}, -0.02},
        {"to end at terminal 0", Wire{"w", t(2, 0), t(1, 0)}, 0.02},
        {"neither end carries a current", Wire{"w", t(2, 0), t(2, 1)}, 0},
        {"missing terminals", Wire{"w", "gone", "also-gone"}, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(wireCurrent(parts, c.wire, result), c.expected) << c.name;
}

TEST(CanvasFrame, BackgroundAndGridFollowTheThemeAndTheSetting) {
    struct Case {
        const char* name;
        CanvasColors colors;
        bool grid;
        QColor background;
        QColor line;
    };
    const Case cases[] = {
        {"theme without colours", {}, true, QColor(0xff, 0xff, 0xff), QColor(0xe5, 0xe7, 0xeb)},
        {"cyber",
         {QColor(0x05, 0x05, 0x05), QColor(0x1a, 0x1a, 0x1a)},
         true,
         QColor(0x05, 0x05, 0x05),
         QColor(0x1a, 0x1a, 0x1a)},
        {"grid hidden",
         {QColor(0x11, 0x11, 0x11), QColor(0x26, 0x26, 0x26)},
         false,
         QColor(0x11, 0x11, 0x11),
         QColor(0x11, 0x11, 0x11)},
    };
    for (const Case& c : cases) {
        CanvasFrame frame;
        frame.colors = c.colors;
        frame.gridVisible = c.grid;
        const QImage image = paint(frame);
        // Lines cover exactly the pixel columns and rows at multiples of 40.
        EXPECT_EQ(image.pixelColor(20, 20), c.background) << c.name;
        EXPECT_EQ(image.pixelColor(40, 20), c.line) << c.name;
        EXPECT_EQ(image.pixelColor(41, 20), c.background) << c.name;
        EXPECT_EQ(image.pixelColor(39, 20), c.background) << c.name;
        EXPECT_EQ(image.pixelColor(20, 600), c.line) << c.name;
        EXPECT_EQ(image.pixelColor(20, 601), c.background) << c.name;
    }
}

TEST(CanvasFrame, BannersStackAmberAboveRed) {
    const QColor amber(0xfe, 0xf3, 0xc6);
    const QColor red(0xff, 0xe2, 0xe2);
    SolveResult failed;
    failed.converged = false;
    failed.error = "Circuit has no ground reference.";

    struct Case {
        const char* name;
        bool past;
        const SolveResult* result;
        int amberRow;  // -1: no amber banner
        int redRow;
    };
    const Case cases[] = {
        {"live and solved", false, &EMPTY_SOLVE_RESULT, -1, -1},
        {"past only", true, &EMPTY_SOLVE_RESULT, 14, -1},
        {"failed solve only", false, &failed, -1, 14},
        {"both", true, &failed, 14, 38},
    };
    for (const Case& c : cases) {
        CanvasFrame frame;
        frame.gridVisible = false;
        frame.viewingPast = c.past;
        frame.solveResult = c.result;
        const QImage image = paint(frame);
        for (int row : {14, 38}) {
            EXPECT_EQ(countColour(image, row, amber) > 40, row == c.amberRow)
                << c.name << " row " << row;
            EXPECT_EQ(countColour(image, row, red) > 40, row == c.redRow)
                << c.name << " row " << row;
        }
        EXPECT_EQ(countColour(image, 8, amber) + countColour(image, 8, red), 0) << c.name;
    }
}

TEST(SolveBannerText, NamesTheSolversErrorOrAFallback) {
    SolveResult result;
    EXPECT_FALSE(solveBannerText(result).has_value());
    result.converged = false;
    EXPECT_EQ(solveBannerText(result), "⚠ Circuit could not be solved.");
    result.error = "Singular matrix.";
    EXPECT_EQ(solveBannerText(result), "⚠ Singular matrix.");
}

}  // namespace
}  // namespace voltaro
