/*
 * Draws through QPainterSurface onto small in-memory images and reads single pixels back to check
 * that the drawing calls behave like those of an HTML canvas. Most tests pass a drawing function
 * to a shared helper, which supplies a white image, a painter and a cache; those that need another
 * pixel density, size or background set these up themselves. The probes are chosen so that a
 * likely wrong reading of a call would ink a blank point or miss an inked one. The last test
 * checks the blur of an alpha mask without any surface.
 */
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <numbers>
#include <vector>

#include "ui/canvas/glow_cache.h"
#include "ui/canvas/qpainter_surface.h"

namespace voltaro {
namespace {

const Rgba BLACK{0, 0, 0, 255};

// Draws onto a white 100 x 100 image through the surface.
QImage drawn(const std::function<void(Surface&)>& draw, SurfaceCache* cache = nullptr) {
    // The local cache is used unless the caller passes one to look into afterwards. The inner
    // scope ends the surface while its painter and cache still exist.
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    SurfaceCache local;
    QPainter painter(&image);
    {
        QPainterSurface surface(painter, cache ? *cache : local);
        draw(surface);
    }
    return image;
}

bool inked(const QImage& image, int x, int y) {
    // Black on white gives a grey level from 0 to 255. An edge pixel half covered comes out near
    // 128 and counts as inked; one covered by a quarter, near 191, does not.
    return qGray(image.pixel(x, y)) < 160;
}

TEST(QPainterSurface, TransformsPathsArcsAndDashesLikeACanvas) {
    struct Case {
        const char* name;
        std::function<void(Surface&)> draw;
        std::vector<std::array<int, 2>> inkedAt;
        std::vector<std::array<int, 2>> blankAt;
    };
    const std::vector<Case> cases = {
        {"rotate turns clockwise on screen",
         [](Surface& s) {
             // Turning by 90 degrees takes +x to +y, which points down on screen. The rectangle
             // from 10 to 30 along x therefore covers y 60 to 80 at x 48 to 52, around the probe
             // (50, 70).
             s.translate(50, 50);
             s.rotate(90);
             s.setFillColor(BLACK);
             s.fillRect(10, -2, 20, 4);  // along +x before the turn
         },
         {{50, 70}},
         {{70, 50}, {50, 30}}},
        {"a path keeps the frame of the moment each point was added",
         [](Surface& s) {
             s.setStrokeColor(BLACK);
             s.setLineWidth(3);
             s.beginPath();
             // The line runs from (10, 10) to (90, 70), so its middle is (50, 40). If the frame
             // were applied only at the stroke, both ends would lie at y = 10 and the blank probe
             // (50, 10) would be inked.
             s.moveTo(10, 10);
             s.translate(0, 60);
             s.lineTo(90, 10);  // lands at (90, 70)
             s.translate(0, -60);
             s.stroke();
         },
         {{50, 40}},
         {{50, 10}}},
        {"arcs run clockwise from the start angle",
         [](Surface& s) {
             s.setStrokeColor(BLACK);
             s.setLineWidth(4);
             s.beginPath();
             // The quarter circle's middle lies at 45 degrees: 50 + 30 * cos 45° is about 71, for
             // x and y alike. Run the other way, the arc would pass through (71, 29).
             s.arc(50, 50, 30, 0, std::numbers::pi / 2);
             s.stroke();
         },
         {{71, 71}},
         {{71, 29}, {29, 29}}},
        {"dashes of 4 on and 4 off",
         [](Surface& s) {
             s.setStrokeColor(BLACK);
             s.setLineWidth(2);
             // The lengths are in canvas pixels, whereas a QPen pattern counts in pen widths.
             // Passed on unchanged with a width of 2, the dashes would be 8 long and the gap at x
             // = 6 would be inked.
             const std::array<double, 2> dash{4, 4};
             s.setLineDash(dash);
             s.beginPath();
             s.moveTo(0, 50);
             s.lineTo(100, 50);
             s.stroke();
         },
         {{2, 50}, {10, 50}},
         {{6, 50}, {14, 50}}},
        {"fills use the non-zero rule",
         [](Surface& s) {
             // Two squares wound the same way: their overlap stays filled.
             s.setFillColor(BLACK);
             s.beginPath();
             // The squares span 20 to 60 and 40 to 80, so (50, 50) lies in both. The even-odd rule
             // would leave it blank.
             for (double o : {20.0, 40.0}) {
                 s.moveTo(o, o);
                 s.lineTo(o + 40, o);
                 s.lineTo(o + 40, o + 40);
                 s.lineTo(o, o + 40);
                 s.closePath();
             }
             s.fill();
         },
         {{50, 50}, {25, 25}, {75, 75}},
         {{75, 25}, {10, 10}}},
        {"discs land where their centres are, in the current frame",
         [](Surface& s) {
             s.setFillColor(BLACK);
             // The first centre lands at 20.5 + 30 = 50.5 and 20.5 + 20 = 40.5, the middle of
             // pixel (50, 40); the second lands in the middle of (70, 80).
             s.translate(30, 20);
             s.beginPath();
             s.ellipse(20.5, 20.5, 3.5, 3.5);
             s.ellipse(40.5, 60.5, 3.5, 3.5);
             s.fill();
         },
         {{50, 40}, {52, 42}, {48, 38}, {70, 80}},
         {{55, 40}, {50, 45}, {45, 40}, {70, 85}, {20, 20}}},
        // Whole circles join the path only when they cannot be blitted as discs; drawn any
        // other way they must come out as if they had been in it all along.
        {"a circle stroked is a ring",
         [](Surface& s) {
             s.setStrokeColor(BLACK);
             s.setLineWidth(3);
             s.beginPath();
             s.ellipse(50, 50, 20, 20);
             s.stroke();
         },
         {{70, 50}, {50, 30}},
         {{50, 50}, {62, 50}}},
        {"a line after circles starts where the last circle ends",
         [](Surface& s) {
             s.setStrokeColor(BLACK);
             s.setLineWidth(3);
             s.beginPath();
             // A full circle ends at angle 0, on its right side. The second one therefore leaves
             // the current point at (36, 30), and the line runs along y = 30 through (60, 30).
             s.ellipse(20, 80, 4, 4);
             s.ellipse(30, 30, 6, 6);
             s.lineTo(80, 30);
             s.stroke();
         },
         {{60, 30}, {24, 30}, {20, 76}},
         {{30, 30}, {50, 50}}},
        {"circles too large for discs, and a square after a closed circle, are filled",
         [](Surface& s) {
             s.setFillColor(BLACK);
             s.beginPath();
             s.ellipse(35, 35, 30, 30);
             s.closePath();
             // This starts a new subpath after the closed circle. The square is left open on
             // purpose of the probe (88, 88): a fill closes open subpaths by itself.
             s.moveTo(80, 80);
             s.lineTo(95, 80);
             s.lineTo(95, 95);
             s.lineTo(80, 95);
             s.fill();
         },
         {{35, 35}, {60, 35}, {88, 88}},
         {{75, 75}, {3, 3}, {88, 70}}},
        {"an arc without a current point starts at its own beginning",
         [](Surface& s) {
             s.setStrokeColor(BLACK);
             s.setLineWidth(3);
             s.beginPath();
             // The arc runs from (30, 50) over about (36, 36) to (50, 30), and the line goes on
             // from there to (90, 30).
             s.arc(50, 50, 20, std::numbers::pi, 1.5 * std::numbers::pi);
             s.lineTo(90, 30);
             s.stroke();
         },
         {{36, 36}, {80, 30}},
         {{10, 50}, {50, 70}}},
    };
    for (const Case& c : cases) {
        const QImage image = drawn(c.draw);
        for (const auto& [x, y] : c.inkedAt)
            EXPECT_TRUE(inked(image, x, y)) << c.name << " at " << x << "," << y;
        for (const auto& [x, y] : c.blankAt)
            EXPECT_FALSE(inked(image, x, y)) << c.name << " at " << x << "," << y;
    }
}

TEST(QPainterSurface, TextIsPlacedByAlignmentAndBaseline) {
    auto inkColumns = [](const QImage& image, int& left, int& right, int& top, int& bottom) {
        // The bounds start inside out, so the first inked pixel sets all four. Without any ink,
        // left stays at the image width and right at -1. The limit of 200 is looser than that of
        // inked(), to catch the faint edges of glyphs.
        left = image.width(), right = -1, top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 200) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
    };
    auto text = [](TextAlign align, TextBaseline baseline) {
        return drawn([=](Surface& s) {
            s.setFillColor(BLACK);
            s.setFont(Font{12, true, FontFamily::SansSerif});
            s.setTextAlign(align);
            s.setTextBaseline(baseline);
            // Capital H is flat at top and bottom and has no descender, so the bounds of its ink
            // show directly where the baseline lies.
            s.fillText("HHH", 50, 50);
        });
    };
    int l, r, t, b;
    inkColumns(text(TextAlign::Left, TextBaseline::Alphabetic), l, r, t, b);
    EXPECT_GE(l, 49);
    EXPECT_LE(b, 50) << "capitals sit on the alphabetic baseline";
    inkColumns(text(TextAlign::Right, TextBaseline::Alphabetic), l, r, t, b);
    EXPECT_LE(r, 51);
    EXPECT_GT(50 - l, 10);
    inkColumns(text(TextAlign::Center, TextBaseline::Middle), l, r, t, b);
    EXPECT_NEAR((l + r) / 2.0, 50, 2);
    EXPECT_NEAR((t + b) / 2.0, 50, 3);
    inkColumns(text(TextAlign::Left, TextBaseline::Top), l, r, t, b);
    EXPECT_GE(t, 50);
    EXPECT_LE(t, 54);
}

TEST(QPainterSurface, ShadowIsABlurredGlowAroundTheShape) {
    auto disc = [](bool withShadow) {
        return [withShadow](Surface& s) {
            s.setFillColor(Rgba{255, 0, 0, 255});
            if (withShadow) s.setShadow(Shadow{Rgba{255, 0, 0, 255}, 16});
            s.beginPath();
            s.ellipse(50, 50, 10, 10);
            s.fill();
        };
    };
    const QImage plain = drawn(disc(false));
    const QImage glowing = drawn(disc(true));
    EXPECT_EQ(glowing.pixelColor(50, 50), QColor(255, 0, 0));
    EXPECT_EQ(plain.pixelColor(50, 66), QColor(Qt::white));
    // Six pixels beyond the edge the glow shows, fading with distance.
    const QColor near = glowing.pixelColor(50, 66);
    const QColor far = glowing.pixelColor(50, 80);
    // On white, a red glow lowers green and blue and leaves red at 255, so a lower green level
    // means more glow.
    EXPECT_LT(near.green(), 235);
    EXPECT_GT(far.green(), near.green());
    EXPECT_EQ(near.red(), 255) << "the glow is a tint of red only";
    EXPECT_EQ(near.green(), near.blue());
}

TEST(QPainterSurface, TheSameGlowElsewhereReusesOneImage) {
    SurfaceCache cache;
    drawn(
        [](Surface& s) {
            s.setFillColor(BLACK);
            s.setShadow(Shadow{Rgba{0, 0, 255, 255}, 10});
            // The four discs differ only in position. The glow image must not depend on where it
            // is drawn, so one cache entry serves them all.
            for (int i = 0; i < 4; ++i) {
                s.beginPath();
                s.ellipse(20 + 20 * i, 50, 6, 6);
                s.fill();
            }
        },
        &cache);
    EXPECT_EQ(cache.glows.size(), 1);
}

TEST(QPainterSurface, HighDensityImagesGetSharpDiscsAndCentredGlows) {
    // 200 x 200 device pixels for 100 x 100 canvas pixels.
    auto image = [] {
        QImage i(200, 200, QImage::Format_ARGB32_Premultiplied);
        // The painter now works in 100 x 100 logical units, while pixel() still counts device
        // pixels. Canvas point (30, 50) is therefore read at device (60, 100).
        i.setDevicePixelRatio(2);
        i.fill(Qt::white);
        return i;
    };
    QImage viaSurface = image();
    {
        SurfaceCache cache;
        QPainter painter(&viaSurface);
        QPainterSurface surface(painter, cache);
        surface.setFillColor(BLACK);
        surface.beginPath();
        surface.ellipse(30, 50, 3.5, 3.5);
        surface.fill();
        // Set after the disc is filled, so that the disc stays without a glow and can be compared
        // with the plain reference.
        surface.setShadow(Shadow{Rgba{0, 0, 255, 255}, 12});
        surface.setFillColor(Rgba{0, 0, 255, 255});
        surface.fillRect(66, 46, 8, 8);
    }
    QImage reference = image();
    {
        QPainter painter(&reference);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QPointF(30, 50), 3.5, 3.5);
    }
    int worst = 0;
    // The square reaches 12 device pixels to each side of the centre (60, 100). The disc's radius
    // is 7 there, so its whole edge is compared.
    for (int y = 88; y < 112; ++y)
        for (int x = 48; x < 72; ++x)
            worst = std::max(
                worst, std::abs(qGray(viaSurface.pixel(x, y)) - qGray(reference.pixel(x, y))));
    EXPECT_LE(worst, 40) << "the disc differs from a directly drawn one";

    // The glow sits around the square's centre at device (140, 100), the same on each side.
    const int left = qBlue(viaSurface.pixel(140 - 14, 100)) - qRed(viaSurface.pixel(140 - 14, 100));
    const int right =
        qBlue(viaSurface.pixel(140 + 13, 100)) - qRed(viaSurface.pixel(140 + 13, 100));
    EXPECT_GT(left, 20);
    EXPECT_NEAR(left, right, 12);
}

TEST(QPainterSurface, MonochromeImageLightsEveryPixelItCovers) {
    std::vector<std::uint8_t> pixels(128 * 64, 0);
    const std::array<std::array<int, 2>, 4> lit{{{0, 0}, {1, 1}, {2, 2}, {127, 63}}};
    // Pixels are stored row by row, so (127, 63) is index 128 * 63 + 127 = 8191, the last one.
    for (const auto& [c, r] : lit) pixels[128 * r + c] = 1;
    const MonochromeImage image{pixels, 128, 64};

    // Enlarged: exact squares.
    QImage big(260, 130, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::black);
    {
        SurfaceCache cache;
        QPainter painter(&big);
        QPainterSurface surface(painter, cache);
        surface.drawMonochromeImage(image, 0, 0, 2, Rgba{255, 255, 255, 255});
    }
    // At scale 2, source pixel (1, 1) covers 2 to 3 in both directions. (4, 2) belongs to source
    // pixel (2, 1), which is dark.
    EXPECT_EQ(big.pixelColor(2, 2), QColor(Qt::white));
    EXPECT_EQ(big.pixelColor(3, 3), QColor(Qt::white));
    EXPECT_EQ(big.pixelColor(4, 2), QColor(Qt::black));
    EXPECT_EQ(big.pixelColor(255, 127), QColor(Qt::white));

    // Shrunk to 0.75: no lit pixel vanishes, each tints the screen pixel at its square.
    QImage small(96, 48, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::black);
    {
        SurfaceCache cache;
        QPainter painter(&small);
        QPainterSurface surface(painter, cache);
        surface.drawMonochromeImage(image, 0, 0, 0.75, Rgba{255, 255, 255, 255});
    }
    for (const auto& [c, r] : lit) {
        // 0.375 is half a shrunk pixel, so this finds the screen pixel under the square's centre.
        // Column 127 gives 95.625, hence 95, the last column. Source pixels (1, 1) and (2, 2) both
        // fall on screen pixel (1, 1).
        const int x = static_cast<int>(0.75 * c + 0.375);
        const int y = static_cast<int>(0.75 * r + 0.375);
        EXPECT_GT(qGray(small.pixel(x, y)), 40) << c << "," << r;
    }
    EXPECT_EQ(small.pixelColor(60, 20), QColor(Qt::black));
}

TEST(QPainterSurface, OpacityAndGradientsApply) {
    const QImage half = drawn([](Surface& s) {
        s.setGlobalAlpha(0.5);
        s.setFillColor(BLACK);
        s.fillRect(0, 0, 100, 100);
    });
    EXPECT_NEAR(qGray(half.pixel(50, 50)), 128, 3);

    // The gradient lives in the frame current at the fill: after translating, x -12 to 12
    // spans the middle of the image.
    const QImage ramp = drawn([](Surface& s) {
        s.translate(50, 50);
        s.setFillGradient(LinearGradient{
            -12,
            0,
            12,
            0,
            {{0, Rgba{255, 0, 0, 255}}, {0.5, Rgba{0, 255, 0, 255}}, {1, Rgba{0, 0, 255, 255}}}});
        s.fillRect(-12, -5, 24, 10);
    });
    // The gradient covers x 38 to 62 of the image. The middle of pixel 39 is 1.5 / 24 of the way
    // along, so red has dropped only to about 223; the probes near the centre and the right end
    // are as close to their pure colours.
    const QColor left = ramp.pixelColor(39, 50);
    const QColor middle = ramp.pixelColor(50, 50);
    const QColor right = ramp.pixelColor(61, 50);
    EXPECT_GT(left.red(), 200);
    EXPECT_GT(middle.green(), 200);
    EXPECT_GT(right.blue(), 200);
}

TEST(BlurAlphaMask, SpreadsAPointKeepingItsWeight) {
    QImage mask(41, 41, QImage::Format_Alpha8);
    mask.fill(0);
    // A 5 x 5 block in the middle, with 18 empty pixels on each side, so that the blur has room
    // and loses hardly any weight at the border.
    for (int y = 18; y <= 22; ++y)
        for (int x = 18; x <= 22; ++x) mask.scanLine(y)[x] = 255;
    blurAlphaMask(mask, 3);
    long total = 0;
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x) total += mask.constScanLine(y)[x];
    // Blurring spreads the weight but should keep its sum, here 25 * 255 = 6375. The 3 %
    // allowance, about 191, leaves room for rounding.
    EXPECT_NEAR(total, 25 * 255, 25 * 255 * 0.03);
    EXPECT_LT(mask.constScanLine(20)[20], 255);
    EXPECT_GT(mask.constScanLine(20)[26], 0) << "spread six pixels out";
    EXPECT_EQ(mask.constScanLine(20)[26], mask.constScanLine(20)[14]) << "symmetric";
    EXPECT_EQ(mask.constScanLine(0)[0], 0);
}

}  // namespace
}  // namespace voltaro
