/*
 * Checks the text forms of colours and fonts, the default image blit and the transform
 * bookkeeping. The drawing tests issue calls on a recording surface, then read back what it kept
 * of each call: arguments, mapped points and the state at that moment.
 */
#include "model/drawing/surface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/drawing/recording_surface.h"

namespace voltaro {
namespace {

TEST(Rgba, ReadsAndWritesHexText) {
    struct Case {
        const char* text;
        Rgba color;
        const char* written;
    };
    const Case cases[] = {
        {"#1f2937", {0x1f, 0x29, 0x37, 255}, "#1f2937"},
        {"#7DD3FC", {0x7d, 0xd3, 0xfc, 255}, "#7dd3fc"},
        {"#ff000080", {255, 0, 0, 0x80}, "#ff000080"},
        {"1f2937", {0, 0, 0, 255}, "#000000"},
        {"#12345g", {0, 0, 0, 255}, "#000000"},
        {"#123", {0, 0, 0, 255}, "#000000"},
        {"", {0, 0, 0, 255}, "#000000"},
    };
    // Text other than a hash sign with six or eight hex digits becomes opaque black. Writing
    // leaves out an alpha of 255, so only #ff000080 keeps its last pair.
    for (const auto& c : cases) {
        EXPECT_EQ(Rgba::hex(c.text), c.color) << c.text;
        EXPECT_EQ(Rgba::hex(c.text).toHex(), c.written) << c.text;
    }
}

TEST(Font, WritesTheCssShorthand) {
    EXPECT_EQ((Font{10, true, FontFamily::SansSerif}).css(), "bold 10px sans-serif");
    EXPECT_EQ((Font{7.5, false, FontFamily::Monospace}).css(), "7.5px monospace");
}

TEST(Surface, DefaultImageBlitFillsOneSquarePerLitPixel) {
    // A 3 x 2 image: the two extra bytes past its size are not pixels.
    const std::vector<std::uint8_t> pixels = {1, 0, 2, 0, 1, 0, 1, 1};
    RecordingSurface surface(true);
    surface.drawMonochromeImage({pixels, 3, 2}, 10, 20, 0.5, Rgba::hex("#7dd3fc"));
    auto squares = surface.callsNamed("fillRect");
    // Any non-zero byte is lit, and the rows are 1 0 2 and 0 1 0. The last pixel of the first row
    // lands at x = 10 + 2 * 0.5 = 11, the middle one of the second at (10.5, 20.5).
    ASSERT_EQ(squares.size(), 3u);
    EXPECT_EQ(squares[0]->args, (std::vector<double>{10, 20, 0.5, 0.5}));
    EXPECT_EQ(squares[1]->args, (std::vector<double>{11, 20, 0.5, 0.5}));
    EXPECT_EQ(squares[2]->args, (std::vector<double>{10.5, 20.5, 0.5, 0.5}));
    for (const RecordedCall* square : squares) {
        EXPECT_EQ(square->state.fillColor, Rgba::hex("#7dd3fc"));
    }
    EXPECT_EQ(surface.state().fillColor, Rgba{});  // restored afterwards

    RecordingSurface empty(true);
    empty.drawMonochromeImage({pixels, 0, 2}, 0, 0, 1, Rgba{});
    // A size of 128 x 64 with no bytes behind it must draw nothing, not read past the data.
    empty.drawMonochromeImage({{}, 128, 64}, 0, 0, 1, Rgba{});
    EXPECT_TRUE(empty.callsNamed("fillRect").empty());
}

TEST(RecordingSurface, TracksTheTransformThroughSaveAndRestore) {
    RecordingSurface surface;
    surface.save();
    surface.translate(100, 50);
    surface.rotate(90);
    // After the quarter turn the local x axis points along growing y, so (10, 0) maps to (100, 50
    // + 10).
    surface.moveTo(10, 0);
    surface.rotate(-90);
    surface.lineTo(10, 0);
    surface.restore();
    surface.lineTo(10, 0);
    surface.restore();  // unmatched: ignored, as a canvas does

    auto moves = surface.callsNamed("moveTo");
    auto lines = surface.callsNamed("lineTo");
    ASSERT_EQ(moves.size(), 1u);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(moves[0]->points[0], (Point{100, 60}));  // quarter turns are exact
    EXPECT_EQ(lines[0]->points[0], (Point{110, 50}));
    EXPECT_EQ(lines[1]->points[0], (Point{10, 0}));
    EXPECT_EQ(surface.saveDepth(), 0);
}

}  // namespace
}  // namespace voltaro
