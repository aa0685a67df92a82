/*
 * Paints canvas frames into images and checks their pixels, along with the wire currents and
 * banner text that go into them. A frame gathers pointers to parts, wires, a solve result and view
 * settings; paintCanvasFrame draws it with the help of a SurfaceCache that keeps part images and
 * layers. Revision 0 paints without kept layers, another value lets them be reused while it stays
 * the same. The cache tests therefore paint one frame in two ways, with a used cache and with a
 * fresh one or straight onto the image, and compare the results.
 */
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "analysis/netlist.h"
#include "analysis/solver.h"
#include "model/drawing/component_drawing.h"
#include "model/drawing/hit_test.h"
#include "model/parts/catalog.h"
#include "model/parts/component_factory.h"
#include "runtime/oled_framebuffer.h"
#include "ui/canvas/canvas_frame.h"
#include "ui/canvas/qpainter_surface.h"

namespace voltaro {
namespace {

// Paints at scale 1 with no offset, so an image pixel is a canvas pixel. The cache is new on each
// call, so nothing carries over from an earlier frame.
QImage paint(const CanvasFrame& frame) {
    QImage image(CANVAS_WIDTH, CANVAS_HEIGHT, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    SurfaceCache cache;
    QPainter painter(&image);
    paintCanvasFrame(painter, cache, frame);
    return image;
}

// Counts exact matches in one row; blended pixels at the edge of a letter or stroke don't count.
int countColour(const QImage& image, int row, QColor colour) {
    int count = 0;
    for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, row) == colour;
    return count;
}

// A positive branch current leaves its part at terminal 1, and a positive wire current runs from
// the wire's from end to its to end. The from part decides if it has a current, otherwise the to
// part does.
TEST(WireCurrent, SignFollowsTheEndThatCarriesACurrent) {
    const std::vector<Component> parts = {createComponent("a", "resistor", 100, 100),
                                          createComponent("b", "resistor", 300, 100),
                                          createComponent("c", "ground", 500, 100)};
    auto t = [&](int part, int index) { return parts[part].terminals.at(index).id; };
    SolveResult result;
    // The ground c has no entry, which makes the cases fall back to the other end.
    result.branchCurrents = {{"a", 0.01}, {"b", 0.02}};

    struct Case {
        const char* name;
        Wire wire;
        double expected;
    };
    // With 0.02 through b, a wire from the ground into terminal 0 feeds b and gets 0.02, while one
    // ending at terminal 1 runs against the current and gets -0.02. Ids that belong to no terminal
    // give 0 and no error.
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

// The frames' currents for a whole list of wires, found once by walking the parts and the
// result in id order, are wireCurrent's: ids out of order, repeated and absent.
TEST(WireCurrent, EveryWireOfAListHasTheCurrentWireCurrentGives) {
    // The ids are out of order and b is used twice, for a resistor and an LED, so a walk in id
    // order must neither skip a part nor move past b's current after the first one.
    const std::vector<Component> parts = {
        createComponent("m", "resistor", 100, 100), createComponent("b", "resistor", 300, 100),
        createComponent("z", "ground", 500, 100), createComponent("b", "led", 700, 100),
        createComponent("a9", "resistor", 900, 100)};
    auto t = [&](int part, int index) { return parts[part].terminals.at(index).id; };
    SolveResult result;
    // "0" and "zz" belong to no part and stand before and after the real ids, while the ground z
    // has no entry. The walk has to step over gaps on both sides.
    result.branchCurrents = {{"0", 1.0}, {"a9", -0.004}, {"b", 0.02}, {"m", 0.01}, {"zz", 2.0}};
    const std::vector<Wire> wires = {
        Wire{"w0", t(0, 1), t(1, 0)}, Wire{"w1", t(2, 0), t(1, 1)}, Wire{"w2", t(2, 0), t(3, 1)},
        Wire{"w3", t(3, 0), t(4, 1)}, Wire{"w4", t(4, 0), t(0, 0)}, Wire{"w5", t(2, 0), t(2, 1)},
        Wire{"w6", "gone", t(4, 0)},  Wire{"w7", t(1, 1), "gone"},  Wire{"w8", "gone", "gone"}};
    // The ends depend on the parts and wires but not on the result, so they can serve for several
    // results over the same lists.
    const WireEnds ends(parts, wires);
    const std::vector<double> currents = wireCurrents(ends, result);
    ASSERT_EQ(currents.size(), wires.size());
    for (std::size_t i = 0; i < wires.size(); ++i)
        EXPECT_DOUBLE_EQ(currents[i], wireCurrent(parts, wires[i], result)) << wires[i].id;
    // w3 starts at terminal 0 of the second b, where the current goes in, hence the minus sign.
    EXPECT_DOUBLE_EQ(currents[3], -0.02) << "both parts named b carry b's current";
}

// Wire ends and currents kept for other lists are not used: the frame finds its own.
TEST(CanvasFrame, KeptWireEndsOfOtherListsAreFoundAgain) {
    const std::vector<Component> parts = {createComponent("a", "resistor", 200, 200),
                                          createComponent("b", "resistor", 600, 400)};
    auto t = [&](int part, int index) { return parts[part].terminals.at(index).id; };
    const std::vector<Wire> drawn = {Wire{"w", t(0, 1), t(1, 0)}};
    // Both of these wires start at a terminal 0 and so carry -0.02, while the drawn one starts at
    // terminal 1 and carries 0.02. There are also two of them against one, so using them for the
    // drawn list would mix up both ends and direction.
    const std::vector<Wire> other = {Wire{"x", t(0, 0), t(1, 1)}, Wire{"y", t(1, 0), t(0, 0)}};
    SolveResult result;
    result.branchCurrents = {{"a", 0.02}, {"b", 0.02}};
    CanvasFrame frame;
    frame.components = &parts;
    frame.wires = &drawn;
    frame.solveResult = &result;
    const QImage own = paint(frame);
    const WireEnds otherEnds(parts, other);
    const std::vector<double> otherCurrents = wireCurrents(otherEnds, result);
    frame.wireEnds = &otherEnds;
    frame.wireCurrents = &otherCurrents;
    // The kept ends and currents may save work but must not change a pixel.
    EXPECT_EQ(paint(frame), own);
}

// Only what reaches into the view is drawn, but a wire crossing it is, whatever its ends.
TEST(CanvasFrame, AWireAcrossTheViewIsDrawnThoughBothEndsLieOutside) {
    const std::vector<Component> parts = {createComponent("a", "resistor", -3000, 300),
                                          createComponent("b", "resistor", 4000, 300)};
    const std::vector<Wire> wires = {
        Wire{"w", parts[0].terminals.at(1).id, parts[1].terminals.at(0).id}};
    // Painted without kept layers and with them, since both ways have to decide what reaches into
    // the view.
    for (const std::uint64_t revision : {std::uint64_t(0), std::uint64_t(3)}) {
        CanvasFrame frame;
        frame.components = &parts;
        frame.wires = &wires;
        frame.revision = revision;
        // The area runs from x -3200 to 4200 and holds both parts; the view is the canvas-sized
        // piece between them.
        frame.area = QRectF(-3200, 0, 7400, 640);
        frame.view = QRectF(0, 0, CANVAS_WIDTH, CANVAS_HEIGHT);
        QImage image(CANVAS_WIDTH, CANVAS_HEIGHT, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        SurfaceCache cache;
        QPainter painter(&image);
        paintCanvasFrame(painter, cache, frame);
        painter.end();
        // Neither 470 nor 300 is a multiple of 40, so no grid line passes here and the colour must
        // come from the wire.
        EXPECT_EQ(image.pixelColor(470, 300), QColor(0x37, 0x41, 0x51)) << revision;  // the wire's
    }
}

TEST(CanvasFrame, BackgroundAndGridFollowTheThemeAndTheSetting) {
    struct Case {
        const char* name;
        CanvasColors colors;
        bool grid;
        QColor background;
        QColor line;
    };
    // Empty colours fall back to a white background and light grey lines. With the grid hidden the
    // expected line colour is the background, so the same pixel checks serve all the cases.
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
        // Column 40 has the pure line colour and columns 39 and 41 the pure background: the line
        // is one pixel wide and not smeared over two by smoothing. Row 600 is 15 * 40.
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
    // A single banner takes the first place, sampled at row 14, whichever colour it has. With
    // both, amber stays there and red moves down by 24 to row 38.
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
        // Both rows are checked for both colours, so a banner in the wrong place fails as well as
        // a missing one. A row of -1 equals neither 14 nor 38 and so demands that the colour be
        // absent. More than 40 pixels means a filled strip and not a few stray ones.
        for (int row : {14, 38}) {
            EXPECT_EQ(countColour(image, row, amber) > 40, row == c.amberRow)
                << c.name << " row " << row;
            EXPECT_EQ(countColour(image, row, red) > 40, row == c.redRow)
                << c.name << " row " << row;
        }
        // Row 8 lies above the first banner, which keeps a gap to the canvas edge.
        EXPECT_EQ(countColour(image, 8, amber) + countColour(image, 8, red), 0) << c.name;
    }
}

// The largest difference of any channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b) {
    // Both images must have the same size, as the loops run over the first one's.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest =
                std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

// Still parts of every kind of picture: lit and dark, selected, broken, a driven display, a
// coloured LED, a turned part and a long label, none of them moving.
struct PartsFixture {
    std::vector<Component> components;
    std::vector<Wire> wires;
    SolveResult result;
    OledFramebufferMap oleds;
    RgbActivityMap rgb;

    PartsFixture() {
        const char* types[] = {"resistor", "led",    "led",   "battery", "diode",
                               "buzzer",   "rgbled", "esp32", "oled96"};
        for (int i = 0; i < 9; ++i) {
            // Five parts to a row. The 0.3 * i puts parts at different fractions of a pixel: part
            // 7 lands at x 90 + 360 + 2.1 = 452.1 and y 320. Kept images have to cope with such
            // offsets.
            Component part = createComponent("p" + std::to_string(i), types[i],
                                             90 + 180 * (i % 5) + 0.3 * i, 120 + 200 * (i / 5));
            if (i == 4) part.rotation = 90;
            components.push_back(part);
        }
        components[0].properties["resistance"] = 123456789.0;
        wires.push_back(Wire{"w0", components[0].terminals[1].id, components[1].terminals[0].id});
        wires.push_back(Wire{"w1", components[3].terminals[1].id, components[4].terminals[0].id});
        // Of the two LEDs p1 is lit and p2, without an entry, stays dark; p5 is the buzzer. None
        // of these currents belongs to p0, p3 or p4, the parts the wires join, so no dots move.
        result.branchCurrents = {{"p1", 0.015}, {"p5", 0.02}};
        result.brokenComponentIds.insert("p3");
        rgb["p6"] = RgbLevel{1, 0.4, 0.1};
        auto fb = std::make_shared<OledFramebuffer>(createOledFramebuffer());
        drawOledCircle(*fb, 60, 30, 20, true);
        fb->textCommands.push_back(OledTextCommand{4, 4, "Hi", 1, true});
        oleds["p8"] = fb;
    }

    // p2 is selected at first; the other selection is there for a test that switches to p0.
    Selection selected = Selection::ofComponent("p2");
    Selection other = Selection::ofComponent("p0");

    // The frame points into this fixture and copies none of the lists, so the fixture must outlive
    // it. In return, later edits to the fixture show in the next painting without building a new
    // frame.
    CanvasFrame frame() const {
        CanvasFrame f;
        f.components = &components;
        f.wires = &wires;
        f.solveResult = &result;
        f.oledFramebuffers = &oleds;
        f.rgbActivity = &rgb;
        f.selection = &selected;
        f.gridVisible = false;
        f.colors.background = QColor(0x11, 0x18, 0x27);
        f.colors.substitutions = {{qRgb(0x37, 0x41, 0x51), QColor(0xd1, 0xd5, 0xdb)}};
        return f;
    }
};

// The caller passes the cache, which decides what is tested: the same one again reuses kept
// images, a new one forces everything to be drawn.
QImage paintScaled(SurfaceCache& cache, const CanvasFrame& frame, const QTransform& transform) {
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setTransform(transform);
    paintCanvasFrame(painter, cache, frame);
    return image;
}

// The parts drawn straight onto the canvas, as a frame looked before parts kept images.
QImage paintStraight(const PartsFixture& parts, const CanvasFrame& frame,
                     const QTransform& transform) {
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setTransform(transform);
    // Only the canvas rectangle gets the background; the rest of the image stays black, as in
    // paintScaled.
    painter.fillRect(QRectF(0, 0, CANVAS_WIDTH, CANVAS_HEIGHT), frame.colors.background);
    SurfaceCache cache;
    QPainterSurface surface(painter, cache, &frame.colors.substitutions);
    // Declared outside the loop, so it outlives the options handed to drawComponent. The fixture
    // has one display, so it holds that display's text alone.
    std::vector<OledText> texts;
    for (const Component& part : parts.components) {
        DrawComponentOptions options;
        options.selected = frame.selection && frame.selection->holdsComponent(part.id);
        options.broken = parts.result.brokenComponentIds.count(part.id) > 0;
        // A part with no entry in the result is drawn as carrying no current.
        const auto current = parts.result.branchCurrents.find(part.id);
        options.activity = computeActivity(
            part.type, current == parts.result.branchCurrents.end() ? 0.0 : current->second);
        if (const auto fb = parts.oleds.find(part.id); fb != parts.oleds.end()) {
            for (const OledTextCommand& command : fb->second->textCommands)
                texts.push_back(
                    OledText{command.x, command.y, command.text, command.size, command.on});
            options.oledFramebuffer = OledPicture{fb->second->pixels, texts};
        }
        if (const auto levels = parts.rgb.find(part.id); levels != parts.rgb.end())
            options.rgbActivity = RgbLevels{levels->second.r, levels->second.g, levels->second.b};
        drawComponent(surface, part, options);
    }
    return image;
}

TEST(CanvasFrame, KeptPartImagesLookLikeTheStraightDrawing) {
    const PartsFixture parts;
    struct Case {
        const char* name;
        QTransform transform;
        std::uint64_t revision;
    };
    // The fractional shifts and scales put part edges between pixels, where a blitted image would
    // differ most from a drawing. Revision 5 in the last case turns on the kept layers.
    const Case cases[] = {
        {"unscaled", QTransform(), 0},
        {"scaled with a sub-pixel offset",
         QTransform::fromTranslate(100.5, 20.25).scale(1.25, 1.25), 0},
        {"scaled, kept in layers", QTransform::fromTranslate(60.3, 7).scale(1.3, 1.3), 5},
    };
    for (const Case& c : cases) {
        CanvasFrame frame = parts.frame();
        frame.wires = nullptr;  // the straight drawing has the parts only
        frame.revision = c.revision;
        SurfaceCache cache;
        const QImage straight = paintStraight(parts, frame, c.transform);
        // The first frame draws the images, the second only blits them.
        EXPECT_LE(largestDifference(paintScaled(cache, frame, c.transform), straight), 2) << c.name;
        EXPECT_LE(largestDifference(paintScaled(cache, frame, c.transform), straight), 2) << c.name;
    }
}

TEST(CanvasFrame, WhatChangedIsDrawnAgainWhatDidNotIsKept) {
    // Without layers the revision stays 0 and the cache has to notice changes by itself; with
    // layers each change comes with a higher revision.
    for (const bool layered : {false, true}) {
        PartsFixture parts;
        const QTransform transform = QTransform::fromTranslate(10.5, 0).scale(1.25, 1.25);
        SurfaceCache cache;
        CanvasFrame frame = parts.frame();
        std::uint64_t revision = layered ? 1 : 0;
        frame.revision = revision;
        // Fills the cache with the unchanged picture, so the first change already meets kept
        // images.
        paintScaled(cache, frame, transform);

        struct Change {
            const char* name;
            void (*apply)(PartsFixture&, CanvasFrame&);
        };
        // The changes add up, so their order matters: the LED must go dark before it is lit again,
        // and removing the last wire leaves w0, which a later entry marks as unpowered.
        const Change changes[] = {
            {"LED goes dark",
             [](PartsFixture& p, CanvasFrame&) { p.result.branchCurrents["p1"] = 0; }},
            {"LED lit again",
             [](PartsFixture& p, CanvasFrame&) { p.result.branchCurrents["p1"] = 0.015; }},
            {"another part selected",
             [](PartsFixture& p, CanvasFrame& f) { f.selection = &p.other; }},
            {"part no longer broken",
             [](PartsFixture& p, CanvasFrame&) { p.result.brokenComponentIds.clear(); }},
            {"display shows a new picture",
             [](PartsFixture& p, CanvasFrame&) {
                 // The new picture goes into a copy and the map then points to it, so the
                 // framebuffer that the previous frame used stays as it was.
                 auto fb = std::make_shared<OledFramebuffer>(*p.oleds["p8"]);
                 fillOledRect(*fb, 0, 0, 40, 40, true);
                 p.oleds["p8"] = fb;
             }},
            {"coloured LED turns blue",
             [](PartsFixture& p, CanvasFrame&) {
                 p.rgb["p6"] = RgbLevel{0, 0, 1};
             }},
            {"value edited", [](PartsFixture& p,
                                CanvasFrame&) { p.components[0].properties["resistance"] = 47.0; }},
            {"part turned", [](PartsFixture& p, CanvasFrame&) { p.components[1].rotation = 180; }},
            {"moved by a whole pixel and by a fraction",
             [](PartsFixture& p, CanvasFrame&) {
                 // Both parts are created anew, which moves their terminals with them. p3 goes
                 // from x 630.9 to 400.4 and p4 from 811.2 to 620, and the quarter turn that the
                 // fixture gave p4 is not carried over.
                 p.components[3] = createComponent("p3", "battery", 400.4, 330);
                 p.components[4] = createComponent("p4", "diode", 620, 330);
             }},
            {"dark theme swapped out",
             [](PartsFixture&, CanvasFrame& f) {
                 f.colors.background = Qt::white;
                 f.colors.substitutions.clear();
             }},
            {"grid shown", [](PartsFixture&, CanvasFrame& f) { f.gridVisible = true; }},
            {"wire removed", [](PartsFixture& p, CanvasFrame&) { p.wires.pop_back(); }},
            {"wire drawn from a terminal",
             [](PartsFixture& p, CanvasFrame& f) {
                 // Static because the frame keeps a pointer to it after the lambda has returned.
                 // It is assigned on each call, so the second round takes its terminal from that
                 // round's parts.
                 static PendingWire pending;
                 pending = PendingWire{p.components[2].terminals[0].id, QPointF(700, 500)};
                 f.pendingWire = &pending;
             }},
            {"a part and a wire no longer powered",
             [](PartsFixture&, CanvasFrame& f) {
                 static const UnpoweredIds unpowered{{"p0"}, {"w0"}};
                 f.unpowered = &unpowered;
             }},
            {"part removed", [](PartsFixture& p, CanvasFrame&) { p.components.pop_back(); }},
        };
        for (const Change& change : changes) {
            change.apply(parts, frame);
            frame.components = &parts.components;
            // Raised after the change and before painting; with an unchanged revision the old
            // layers could be used again.
            if (layered) frame.revision = ++revision;
            SurfaceCache fresh;
            // Compared for exact equality, not within 2: both sides take the same drawing path and
            // differ just in what the cache held before.
            EXPECT_EQ(paintScaled(cache, frame, transform), paintScaled(fresh, frame, transform))
                << change.name << (layered ? " (layered)" : "");
        }
        // The last change removed one of the nine parts, so eight images remain: the cache drops
        // those of parts that are gone.
        EXPECT_EQ(cache.parts.size(), parts.components.size());
    }
}

// The pixels within `box` (canvas pixels, grown by 8) in the dark greys of strokes and wires:
// every level below 140, no two more than 30 apart.
int darkGreyPixels(const QImage& image, const Bounds& box) {
    // The box is clipped to the image, so parts near an edge are counted without reading outside
    // it.
    int count = 0;
    for (int y = std::max(0, static_cast<int>(box.top) - 8);
         y < std::min(image.height(), static_cast<int>(box.bottom()) + 8); ++y)
        for (int x = std::max(0, static_cast<int>(box.left) - 8);
             x < std::min(image.width(), static_cast<int>(box.right()) + 8); ++x) {
            const QRgb p = image.pixel(x, y);
            // The stroke colour 0x37, 0x41, 0x51 is 55, 65, 81: the highest level is below 140 and
            // the spread is 26, so it counts. White fails the first test and a strong red the
            // second.
            const auto [low, high] = std::minmax({qRed(p), qGreen(p), qBlue(p)});
            count += high < 140 && high - low <= 30;
        }
    return count;
}

TEST(CanvasFrame, PartsAndWiresThatNothingPowersAreDrawnMuted) {
    // A battery and a resistor in a loop, and a resistor and an LED wired only to each other.
    std::vector<Component> parts = {
        createComponent("bat", "battery", 100, 120), createComponent("r", "resistor", 300, 120),
        createComponent("r2", "resistor", 200, 400), createComponent("led2", "led", 420, 400)};
    auto t = [&](int part, int index) { return parts[part].terminals.at(index).id; };
    const std::vector<Wire> wires = {Wire{"w1", t(0, 1), t(1, 0)}, Wire{"w2", t(1, 1), t(0, 0)},
                                     Wire{"w3", t(2, 1), t(3, 0)}};
    // The real solver gives the result, so the test covers the whole way from circuit to muted
    // drawing.
    const SolveResult result = solveCircuit(Circuit{makeComponentList(parts), makeWireList(wires)});
    ASSERT_TRUE(result.converged);
    const UnpoweredIds unpowered = unpoweredIds(parts, wires, assignNodes(parts, wires), result);
    // r2 and led2 are wired to each other, but neither they nor w3 have a path to the battery.
    EXPECT_EQ(unpowered.components, (std::unordered_set<std::string>{"r2", "led2"}));
    EXPECT_EQ(unpowered.wires, (std::unordered_set<std::string>{"w3"}));
    // An empty result reports no part as unpowered, so nothing turns pale on account of a missing
    // solution.
    EXPECT_TRUE(
        unpoweredIds(parts, wires, assignNodes(parts, wires), SolveResult{}).components.empty());

    CanvasFrame frame;
    frame.components = &parts;
    frame.wires = &wires;
    frame.solveResult = &result;
    frame.gridVisible = false;
    const Terminal& w3From = parts[2].terminals[1];
    const Terminal& w3To = parts[3].terminals[0];
    // Parts from their kept images, and drawn straight on a turned canvas.
    for (const QTransform& transform : {QTransform(), QTransform().rotate(1)}) {
        SCOPED_TRACE(transform.isRotating() ? "turned" : "kept images");
        // A cache for each variant, so the muted frame can't pick up images kept from the plain
        // one.
        SurfaceCache plainCache, mutedCache;
        frame.unpowered = nullptr;
        const QImage plain = paintScaled(plainCache, frame, transform);
        frame.unpowered = &unpowered;
        const QImage muted = paintScaled(mutedCache, frame, transform);
        // Dark strokes on white come out pale (a stroke over another stays a little darker on
        // a turned canvas); the powered loop looks as it did.
        const Bounds w3Box{std::min(w3From.x, w3To.x), w3From.y, std::fabs(w3To.x - w3From.x), 0};
        std::vector<Bounds> boxes = {componentBounds(parts[2]), componentBounds(parts[3]), w3Box};
        for (const Bounds& box : boxes) {
            // The plain drawing must have enough dark pixels for the comparison below to mean
            // something. After that at most a tenth may remain: 60 dark pixels allow 6.
            EXPECT_GT(darkGreyPixels(plain, box), 20) << box.left;
            EXPECT_LE(10 * darkGreyPixels(muted, box), darkGreyPixels(plain, box)) << box.left;
        }
        for (int part : {0, 1}) {
            const Bounds box = componentBounds(parts[part]);
            // Equal counts, with no tolerance, as muting must leave powered parts alone.
            EXPECT_EQ(darkGreyPixels(muted, box), darkGreyPixels(plain, box)) << parts[part].id;
        }
    }
}

// Between two ticks only the dots and a turning motor's rotor are drawn anew over the kept
// layers; the frames must look as if drawn whole, at any clock reading and scale.
TEST(CanvasFrame, FramesBetweenTicksLookLikeFramesDrawnWhole) {
    std::vector<Component> parts = {
        createComponent("b", "battery", 120, 200), createComponent("m", "motor", 300, 200),
        createComponent("l", "led", 480, 330), createComponent("r", "resistor", 300, 460.3)};
    auto end = [&](int part, int index) { return parts[part].terminals.at(index).id; };
    // A straight wire, two slanting ones and one running back under the parts.
    const std::vector<Wire> wires = {
        Wire{"w0", end(0, 1), end(1, 0)}, Wire{"w1", end(1, 1), end(2, 0)},
        Wire{"w2", end(2, 1), end(3, 0)}, Wire{"w3", end(3, 1), end(0, 0)}};
    SolveResult result;
    // The resistor's current is negative, so the wire leaving its terminal 1 gets -0.03 and its
    // dots run against the wire's direction, while those of the other three run along it.
    result.branchCurrents = {{"b", 0.03}, {"m", 0.03}, {"l", 0.03}, {"r", -0.03}};
    const Selection selected = Selection::ofComponent("m");
    CanvasFrame frame;
    frame.components = &parts;
    frame.wires = &wires;
    frame.solveResult = &result;
    frame.selection = &selected;
    // If nothing in the frame moved, the comparisons below would pass without testing anything.
    ASSERT_TRUE(frameMoves(frame));

    struct Case {
        const char* name;
        QTransform transform;
    };
    const Case cases[] = {
        {"100 %", QTransform()},
        {"scaled with a sub-pixel offset",
         QTransform::fromTranslate(37.3, -12.6).scale(1.25, 1.25)},
        {"200 %, the canvas past every edge", QTransform::fromTranslate(-100, -50).scale(2, 2)},
    };
    for (const Case& c : cases) {
        // One cache serves all clock readings of a case, and its revision stays at 7, so from the
        // second reading on the layers are reused and just the moving things are painted over
        // them.
        SurfaceCache kept;
        std::optional<QImage> first;
        for (const double seconds : {0.0, 0.05, 0.4, 1.3}) {
            frame.seconds = seconds;
            frame.revision = 7;
            const QImage layered = paintScaled(kept, frame, c.transform);
            // Revision 0 and an empty cache give the reference, drawn whole at the same clock
            // reading.
            frame.revision = 0;
            SurfaceCache fresh;
            EXPECT_LE(largestDifference(layered, paintScaled(fresh, frame, c.transform)), 2)
                << c.name << " at " << seconds << " s";
            if (!first) first = layered;
        }
        // The dots did move.
        EXPECT_GT(largestDifference(*first, paintScaled(kept, frame, c.transform)), 100) << c.name;
    }
}

// A converged result gives no text at all. A failed one gives the solver's message after the
// warning sign, or the general sentence when the message is empty.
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
