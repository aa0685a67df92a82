/*
 * Checks the drawing of pixels, lines, rectangles and circles on a 128 by 64 framebuffer. Small
 * shapes are compared with pixel sets written out by hand, larger or random ones with plain walks
 * that plot each point through setOledPixel and let it drop what falls off the screen. The oracles
 * therefore depend on setOledPixel's own rounding and clipping, which has a separate test.
 * litPixels turns a framebuffer into a set of coordinates, so drawing order and repeated plots do
 * not matter.
 */
#include "runtime/oled_framebuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace voltaro {
namespace {

using Pixel = std::pair<int, int>;
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

std::set<Pixel> litPixels(const OledFramebuffer& fb) {
    std::set<Pixel> lit;
    for (int y = 0; y < OLED_HEIGHT; ++y) {
        for (int x = 0; x < OLED_WIDTH; ++x) {
            if (fb.pixel(x, y)) lit.insert({x, y});
        }
    }
    return lit;
}

// The walks written out step by step, as oracles for the clipped versions.
void referenceLine(OledFramebuffer& fb, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                   std::int64_t y1) {
    // dy is held negative, so err = dx + dy weighs both axes in one number. From (0, 0) to (3, 1),
    // dx is 3, dy is -1 and err starts at 2; x steps at each move and y only at the second, giving
    // (0, 0), (1, 0), (2, 1), (3, 1).
    std::int64_t dx = std::llabs(x1 - x0), dy = -std::llabs(y1 - y0);
    std::int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
    while (true) {
        setOledPixel(fb, static_cast<double>(x0), static_cast<double>(y0), true);
        // The point is plotted before this check, so both ends are lit and a line whose ends
        // coincide lights one pixel.
        if (x0 == x1 && y0 == y1) return;
        std::int64_t e2 = 2 * err;
        // Both tests read the e2 taken before err changes, so one pass can step x and y together
        // for a diagonal move.
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
    }
}

// Walks one octant and mirrors it into the other seven. Only the centre is rounded, half up; the
// radius keeps its fraction, so setOledPixel rounds the plotted points. A negative radius fails x
// >= y at once and plots nothing. The radius must be finite and moderate, because the number of
// steps grows with it.
void referenceCircle(OledFramebuffer& fb, double cx, double cy, double r) {
    cx = std::floor(cx + 0.5);
    cy = std::floor(cy + 0.5);
    double x = r, y = 0, d = 1 - r;
    while (x >= y) {
        for (auto [px, py] : {std::pair{cx + x, cy + y},
                              {cx + y, cy + x},
                              {cx - y, cy + x},
                              {cx - x, cy + y},
                              {cx - x, cy - y},
                              {cx - y, cy - x},
                              {cx + y, cy - x},
                              {cx + x, cy - y}}) {
            setOledPixel(fb, px, py, true);
        }
        y += 1;
        // Below zero x stays, otherwise it moves in by one. y has already advanced, and the
        // updates rely on the new y and, in the second branch, the new x.
        if (d < 0) {
            d += 2 * y + 1;
        } else {
            x -= 1;
            d += 2 * (y - x) + 1;
        }
    }
}

TEST(OledFramebufferTest, CreatesDarkFramebufferWithoutText) {
    OledFramebuffer fb = createOledFramebuffer();
    EXPECT_EQ(fb.pixels.size(), 8192u);
    EXPECT_TRUE(litPixels(fb).empty());
    EXPECT_TRUE(fb.textCommands.empty());
}

// A coordinate goes to the nearest whole pixel, halves upward, and is dropped when the result is
// off the screen. Adding 0.5 to 0.49999999999999994 gives exactly 1 in double arithmetic, so
// floor(x + 0.5) would light column 1 instead of 0. NaN, infinities and 1e300 have no int value,
// so they must be ruled out before any conversion.
TEST(OledFramebufferTest, SetPixelRoundsHalvesUpwardAndClips) {
    struct Case {
        double x, y;
        std::set<Pixel> lit;
    };
    const std::vector<Case> cases = {
        {127.4, 63.4, {{127, 63}}},
        {127.5, 0, {}},  // x rounds to 128
        {2.5, 2.5, {{3, 3}}},
        {-0.5, -0.5, {{0, 0}}},  // -0.5 rounds up to 0
        {-0.51, 0, {}},
        {0.49999999999999994, 0, {{0, 0}}},  // must not round through x + 0.5
        {0, 63.5, {}},
        {NaN, 0, {}},
        {0, INF, {}},
        {-INF, 5, {}},
        {1e300, 1e300, {}},
    };
    for (const auto& c : cases) {
        OledFramebuffer fb = createOledFramebuffer();
        setOledPixel(fb, c.x, c.y, true);
        EXPECT_EQ(litPixels(fb), c.lit) << c.x << ", " << c.y;
    }
}

TEST(OledFramebufferTest, FalsyColourDarkensPixels) {
    OledFramebuffer fb = createOledFramebuffer();
    fillOledRect(fb, 0, 0, 128, 64, true);
    drawOledLine(fb, 0, 0, 127, 0, false);
    drawOledCircle(fb, 64, 32, 0, false);
    setOledPixel(fb, 5, 5, false);
    // The line darkens the 128 pixels of row 0, the circle of radius 0 darkens (64, 32) and the
    // last call (5, 5). None of them overlap, so the counts simply subtract, leaving 8062.
    EXPECT_EQ(litPixels(fb).size(), 8192u - 128 - 1 - 1);
    EXPECT_FALSE(fb.pixel(64, 32));
    EXPECT_FALSE(fb.pixel(5, 5));
    EXPECT_TRUE(fb.pixel(5, 6));
}

TEST(OledFramebufferTest, PrimitivesLightTheWalkedPixels) {
    struct Case {
        const char* what;
        void (*draw)(OledFramebuffer&);
        std::set<Pixel> lit;
    };
    // A fill runs from the rounded origin up to, but not including, origin plus size. At x = 10 a
    // width of 2.5 ends at 12.5, so columns 10, 11 and 12 light; y = 0.4 rounds to 0 and a height
    // of 1.2 lights rows 0 and 1. A line rounds both ends instead, so 0.5 to 2.4 runs from 1 to 2.
    const std::vector<Case> cases = {
        {"shallow line",
         [](OledFramebuffer& f) { drawOledLine(f, 0, 0, 3, 1, true); },
         {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"line back the other way",
         [](OledFramebuffer& f) { drawOledLine(f, 3, 1, 0, 0, true); },
         {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {"steep line",
         [](OledFramebuffer& f) { drawOledLine(f, 0, 0, 1, 3, true); },
         {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {"point line", [](OledFramebuffer& f) { drawOledLine(f, 5, 5, 5, 5, true); }, {{5, 5}}},
        {"line endpoints round",
         [](OledFramebuffer& f) { drawOledLine(f, 0.5, 0, 2.4, 0, true); },
         {{1, 0}, {2, 0}}},
        {"1x1 rect", [](OledFramebuffer& f) { drawOledRect(f, 7, 8, 1, 1, true); }, {{7, 8}}},
        {"3x2 rect",
         [](OledFramebuffer& f) { drawOledRect(f, 1, 1, 3, 2, true); },
         {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}}},
        {"fractional fill",
         [](OledFramebuffer& f) { fillOledRect(f, 10, 10, 2.5, 1, true); },
         {{10, 10}, {11, 10}, {12, 10}}},
        {"fill origin rounds, size does not",
         [](OledFramebuffer& f) { fillOledRect(f, 0.5, 0.4, 1, 1.2, true); },
         {{1, 0}, {1, 1}}},
        {"negative width", [](OledFramebuffer& f) { fillOledRect(f, 10, 10, -3, 5, true); }, {}},
        {"zero height", [](OledFramebuffer& f) { fillOledRect(f, 10, 10, 3, 0, true); }, {}},
        {"fill clipped at the corner",
         [](OledFramebuffer& f) { fillOledRect(f, -3, -2, 5, 3, true); },
         {{0, 0}, {1, 0}}},
        {"circle radius 0",
         [](OledFramebuffer& f) { drawOledCircle(f, 64, 32, 0, true); },
         {{64, 32}}},
        {"circle radius 1",
         [](OledFramebuffer& f) { drawOledCircle(f, 64, 32, 1, true); },
         {{65, 32}, {64, 33}, {63, 32}, {64, 31}}},
        {"negative radius", [](OledFramebuffer& f) { drawOledCircle(f, 64, 32, -1, true); }, {}},
        {"circle clipped at the corner",
         [](OledFramebuffer& f) { drawOledCircle(f, 0, 0, 1, true); },
         {{1, 0}, {0, 1}}},
    };
    for (const auto& c : cases) {
        OledFramebuffer fb = createOledFramebuffer();
        c.draw(fb);
        EXPECT_EQ(litPixels(fb), c.lit) << c.what;
    }
}

TEST(OledFramebufferTest, FullScreenRectLightsTheBorderOnly) {
    OledFramebuffer fb = createOledFramebuffer();
    drawOledRect(fb, 0, 0, 128, 64, true);
    auto lit = litPixels(fb);
    // Two rows of 128 and two columns of 64 share the four corners: 256 + 128 - 4 = 380.
    EXPECT_EQ(lit.size(), 380u);
    for (auto [x, y] : lit) {
        EXPECT_TRUE(x == 0 || x == 127 || y == 0 || y == 63) << x << ", " << y;
    }
}

TEST(OledFramebufferTest, CircleMatchesTheMidpointWalk) {
    OledFramebuffer fb = createOledFramebuffer();
    drawOledCircle(fb, 30, 30, 5, true);
    OledFramebuffer expected = createOledFramebuffer();
    referenceCircle(expected, 30, 30, 5);
    EXPECT_EQ(litPixels(fb), litPixels(expected));
    EXPECT_TRUE(fb.pixel(35, 30));
    EXPECT_TRUE(fb.pixel(30, 25));
    EXPECT_FALSE(fb.pixel(30, 30));
}

// Long lines are clipped before the walk; they must light exactly what the walk lights.
TEST(OledFramebufferTest, ClippedLinesMatchTheFullWalk) {
    std::mt19937_64 rng(7);
    auto coordinate = [&](std::int64_t spread) {
        return std::uniform_int_distribution<std::int64_t>(-spread, spread)(rng) + 64;
    };
    int casesWithPixels = 0;  // the comparison means little if nothing reaches the screen
    for (int i = 0; i < 300; ++i) {
        // The reference walks every step, up to about 800,000 for the last 100 lines, so a much
        // larger spread would make the test slow.
        std::int64_t spread = i < 200 ? 6000 : 400000;
        std::int64_t x0 = coordinate(spread), y0 = coordinate(spread);
        std::int64_t x1 = coordinate(spread), y1 = coordinate(spread);
        if (i % 3 == 0) {
            // Through the screen, so that something is lit.
            x1 = 128 - x0;
            // Mirrors the start through the screen, which puts the midpoint at x = 64 and y = 32 +
            // (i % 7) / 2, between 32 and 35. For i = 3 and a start of (1000, 500) the end is
            // (-872, -433) and the midpoint (64, 33.5).
            y1 = 64 - y0 + (i % 7);
        }
        OledFramebuffer fb = createOledFramebuffer();
        drawOledLine(fb, static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(x1),
                     static_cast<double>(y1), true);
        OledFramebuffer expected = createOledFramebuffer();
        referenceLine(expected, x0, y0, x1, y1);
        ASSERT_EQ(litPixels(fb), litPixels(expected))
            << "(" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1 << ")";
        casesWithPixels += litPixels(expected).empty() ? 0 : 1;
    }
    // Every third line is aimed through the screen, 100 of the 300, so more than 90 must light
    // something.
    EXPECT_GT(casesWithPixels, 90);
}

// A fill sets whole rows at once; it must light exactly what the walk over every position
// lights, fractions, negative sizes and unbounded values included.
TEST(OledFramebufferTest, FillMatchesTheWalkOverEveryPosition) {
    const double values[] = {-200, -3.5, -1,  -0.5,  0,   0.4, 0.5, 1,    2.5,
                             63.5, 64,   100, 127.5, 128, 1e9, INF, -INF, NaN};
    int casesWithPixels = 0;
    for (double x : values) {
        for (double w : values) {
            for (double y : {-1.0, 0.5, 30.0, 63.4, NaN}) {
                for (double h : {-1.0, 0.5, 1.0, 40.0, INF}) {
                    OledFramebuffer fb = createOledFramebuffer();
                    fillOledRect(fb, x, y, w, h, true);
                    OledFramebuffer expected = createOledFramebuffer();
                    double x0 = std::floor(x + 0.5), y0 = std::floor(y + 0.5);
                    // fmax starts the walk at the screen edge and returns 0 for NaN. The upper
                    // bound then settles the odd cases: a NaN origin, or -INF plus a width of INF,
                    // makes the bound NaN, so the comparison is false and nothing is lit. With x =
                    // -3.5 and w = 64, x0 is -3 and columns 0 to 60 light.
                    for (double r = std::fmax(y0, 0); r < y0 + h && r < OLED_HEIGHT; ++r) {
                        for (double c = std::fmax(x0, 0); c < x0 + w && c < OLED_WIDTH; ++c) {
                            setOledPixel(expected, c, r, true);
                        }
                    }
                    ASSERT_TRUE(fb.pixels == expected.pixels)
                        << x << " " << y << " " << w << " " << h;
                    casesWithPixels += expected == createOledFramebuffer() ? 0 : 1;
                }
            }
        }
    }
    EXPECT_GT(casesWithPixels, 200);
}

TEST(OledFramebufferTest, ClippedCirclesMatchTheFullWalk) {
    struct Case {
        double cx, cy, r;
    };
    std::vector<Case> cases = {
        {64, 32, 1100},                // wholly around the screen: nothing lit
        {64 - 1500, 32, 1500},         // right-hand arc at x = 64
        {64 + 2000.4, 10, 2000.25},    // left-hand arc, fractional radius
        {-99936, 32, 100000.5},        // x rounds half up on the right...
        {100064, 32, 100000.5},        // ...and half down on the left
        {64, 32 + 3000, 3000.75},      // top arc
        {40 - 1200, 50 + 1200, 1700},  // diagonal crossing, near the octant boundary
    };
    std::mt19937_64 rng(11);
    for (int i = 0; i < 40; ++i) {
        // The centre is placed at distance r from (64, 32) before rounding, so the arc runs
        // through or very near the middle of the screen. Odd i take a whole radius, even i a
        // fractional one.
        double r = std::uniform_real_distribution<double>(1025, 5000)(rng);
        double angle = std::uniform_real_distribution<double>(0, 6.283185307179586)(rng);
        cases.push_back({std::round(64 - r * std::cos(angle)), std::round(32 - r * std::sin(angle)),
                         i % 2 ? std::round(r) : r});
    }
    // Walked circles plot only the steps that can reach the screen and stop early: centres on,
    // near and far off the screen, whole and fractional radii, arcs through every edge.
    for (int i = 0; i < 400; ++i) {
        double r = std::uniform_real_distribution<double>(0, 1024)(rng);
        if (i % 3 == 0) r = std::round(r);
        double angle = std::uniform_real_distribution<double>(0, 6.283185307179586)(rng);
        // reach is the distance between the middle of the screen and the circle's centre. One
        // circle in four is centred on the screen; for the others reach is within 80 of r, so the
        // arc passes within about 80 pixels of the middle. The corners are about 72 pixels away,
        // so it can cross any part of the screen or just miss it.
        double reach = i % 4 == 0 ? 0 : r + std::uniform_real_distribution<double>(-80, 80)(rng);
        cases.push_back({std::round(64 + reach * std::cos(angle)),
                         std::round(32 + reach * std::sin(angle)), r});
    }
    int casesWithPixels = 0;
    for (const auto& c : cases) {
        OledFramebuffer fb = createOledFramebuffer();
        drawOledCircle(fb, c.cx, c.cy, c.r, true);
        OledFramebuffer expected = createOledFramebuffer();
        referenceCircle(expected, c.cx, c.cy, c.r);
        ASSERT_EQ(litPixels(fb), litPixels(expected)) << c.cx << ", " << c.cy << " r " << c.r;
        casesWithPixels += litPixels(expected).empty() ? 0 : 1;
    }
    EXPECT_GT(casesWithPixels, 200);
}

// A step-by-step walk would not finish in useful time at these sizes, so the expected sets are
// built from the geometry and not with the oracles.
TEST(OledFramebufferTest, AbsurdCoordinatesEndWithTheOnScreenPixels) {
    auto row = [](int y) {
        std::set<Pixel> s;
        for (int x = 0; x < OLED_WIDTH; ++x) s.insert({x, y});
        return s;
    };
    auto column = [](int x) {
        std::set<Pixel> s;
        for (int y = 0; y < OLED_HEIGHT; ++y) s.insert({x, y});
        return s;
    };
    auto leftEdge = [](int height) {
        std::set<Pixel> s;
        for (int y = 0; y < height; ++y) s.insert({0, y});
        return s;
    };
    std::set<Pixel> diagonal;
    for (int i = 0; i < OLED_HEIGHT; ++i) diagonal.insert({i, i});
    std::set<Pixel> all;
    for (int y = 0; y < OLED_HEIGHT; ++y) all.merge(row(y));

    struct Case {
        const char* what;
        void (*draw)(OledFramebuffer&);
        std::set<Pixel> lit;
    };
    // A line with an infinite or NaN end lights nothing. The infinite rectangle lights only its
    // left edge, rows 0 to 9, the one side with two finite ends. A fill from -INF with width INF
    // has a NaN right bound and stays dark. The circle of radius 1e9 bends away from column 0 by
    // only about 63 * 63 / 2e9 pixels at the bottom row, far below half a pixel, so the whole
    // column lights.
    const std::vector<Case> cases = {
        {"horizontal line",
         [](OledFramebuffer& f) { drawOledLine(f, -1e300, 10, 1e300, 10, true); }, row(10)},
        {"vertical line", [](OledFramebuffer& f) { drawOledLine(f, 3, 1e300, 3, -1e300, true); },
         column(3)},
        {"diagonal line", [](OledFramebuffer& f) { drawOledLine(f, -1e9, -1e9, 1e9, 1e9, true); },
         diagonal},
        {"huge diagonal",
         [](OledFramebuffer& f) { drawOledLine(f, 1e300, 1e300, -1e300, -1e300, true); }, diagonal},
        {"line off screen",
         [](OledFramebuffer& f) { drawOledLine(f, -1e300, -5, 1e300, -5, true); },
         {}},
        {"line to infinity", [](OledFramebuffer& f) { drawOledLine(f, 0, 0, INF, 0, true); }, {}},
        {"line from NaN", [](OledFramebuffer& f) { drawOledLine(f, NaN, 0, 5, 5, true); }, {}},
        {"huge rect", [](OledFramebuffer& f) { drawOledRect(f, -1e9, 5, 2e9, 1e9, true); }, row(5)},
        {"infinite rect", [](OledFramebuffer& f) { drawOledRect(f, 0, 0, INF, 10, true); },
         leftEdge(10)},
        {"huge fill",
         [](OledFramebuffer& f) { fillOledRect(f, -1e300, -1e300, 2e300, 2e300, true); }, all},
        {"infinite fill", [](OledFramebuffer& f) { fillOledRect(f, -INF, 0, INF, 10, true); }, {}},
        {"fill with NaN size",
         [](OledFramebuffer& f) { fillOledRect(f, 0, 0, NaN, 10, true); },
         {}},
        {"circle tangent to the left edge",
         [](OledFramebuffer& f) { drawOledCircle(f, -1e300, 32, 1e300, true); }, column(0)},
        {"circle around the screen",
         [](OledFramebuffer& f) { drawOledCircle(f, 64, 32, 1e300, true); },
         {}},
        {"circle of radius 1e9 through the corner",
         [](OledFramebuffer& f) { drawOledCircle(f, -1e9, 0, 1e9, true); }, column(0)},
        {"circle with infinite radius",
         [](OledFramebuffer& f) { drawOledCircle(f, 64, 32, INF, true); },
         {}},
        {"circle at NaN", [](OledFramebuffer& f) { drawOledCircle(f, NaN, 32, 5, true); }, {}},
    };
    for (const auto& c : cases) {
        OledFramebuffer fb = createOledFramebuffer();
        c.draw(fb);
        EXPECT_EQ(litPixels(fb), c.lit) << c.what;
    }
}

TEST(OledFramebufferTest, ClearEmptiesTextButDrawingNeverTouchesIt) {
    OledFramebuffer fb = createOledFramebuffer();
    fb.textCommands.push_back({0, 0, "Hi", 2, true});
    // Filling with false darkens every pixel yet must leave the text alone; clearOledFramebuffer
    // is what empties both.
    fillOledRect(fb, 0, 0, 128, 64, false);
    drawOledLine(fb, 0, 0, 10, 10, true);
    drawOledRect(fb, 0, 0, 10, 10, true);
    drawOledCircle(fb, 20, 20, 5, true);
    setOledPixel(fb, 1, 1, true);
    ASSERT_EQ(fb.textCommands.size(), 1u);
    EXPECT_EQ(fb.textCommands[0].text, "Hi");

    clearOledFramebuffer(fb);
    EXPECT_TRUE(fb.textCommands.empty());
    EXPECT_TRUE(litPixels(fb).empty());
}

TEST(OledFramebufferTest, CloneIsIndependentOfTheOriginal) {
    OledFramebuffer original = createOledFramebuffer();
    setOledPixel(original, 1, 1, true);
    original.textCommands.push_back({4, 5, "a", 1, false});

    // From here the two are changed separately: (2, 2) and "b" go to the original, (3, 3) to the
    // copy. Storage shared between them would show up as an extra pixel or command on the other
    // side.
    OledFramebuffer copy = cloneOledFramebuffer(original);
    setOledPixel(original, 2, 2, true);
    original.textCommands.push_back({0, 0, "b", 1, true});
    setOledPixel(copy, 3, 3, true);

    EXPECT_EQ(litPixels(copy), (std::set<Pixel>{{1, 1}, {3, 3}}));
    ASSERT_EQ(copy.textCommands.size(), 1u);
    EXPECT_EQ(copy.textCommands[0], (OledTextCommand{4, 5, "a", 1, false}));
    EXPECT_EQ(litPixels(original), (std::set<Pixel>{{1, 1}, {2, 2}}));
}

}  // namespace
}  // namespace voltaro
