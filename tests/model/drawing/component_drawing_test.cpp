/*
 * Tests the drawing of parts, wires and current by recording calls instead of comparing pixels. A
 * part built by placed() or withClosed() is painted by drawn() into a RecordingSurface, and small
 * filters then pick strokes, fills or terminal dots out of the record by shape and colour. A
 * call's args are the numbers as passed, in the frame current at that moment, while its points and
 * path points are device coordinates, so expectations use whichever suits. The filters return
 * pointers into the surface, which must therefore outlive them. The rules for flow speed, tone
 * labels and activity are checked as plain functions.
 */
#include "model/drawing/component_drawing.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "model/drawing/recording_surface.h"
#include "model/parts/catalog.h"
#include "model/parts/component_factory.h"
#include "model/parts/terminal_layout.h"

namespace voltaro {
namespace {

// Written out here instead of taken from the drawing code, so a changed palette shows up as a
// failure. PART and SELECTED are alternatives: a symbol is stroked in one or the other, depending
// on whether the part is selected.
constexpr Rgba PART = Rgba::hex("#1f2937");
constexpr Rgba SELECTED = Rgba::hex("#3b82f6");
constexpr Rgba RED_MARK = Rgba::hex("#dc2626");
constexpr Rgba GREEN_MARK = Rgba::hex("#059669");
constexpr Rgba LIT = Rgba::hex("#7dd3fc");
constexpr Rgba SCREEN = Rgba::hex("#0b1220");
constexpr Rgba ORANGE = Rgba::hex("#f97316");

// The tolerance takes up the rounding of sines and cosines in turned frames. A NaN coordinate
// makes the comparison false, so such a point is near nothing, not even itself.
bool near(Point a, Point b) {
    return std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9;
}

// The rotation is set after creation, so the terminals have to be worked out again to match it.
// The default centre (200, 120) is where the absolute coordinates in the tests below come from: a
// point (-16, 0) of the part is expected at (184, 120).
Component placed(const std::string& type, double x = 200, double y = 120, int rotation = 0) {
    Component part = createComponent("p", type, x, y);
    part.rotation = rotation;
    return withRecomputedTerminals(part);
}

// Overwrites the value that creation gave the part, so a test does not depend on whether that type
// starts open or closed.
Component withClosed(const std::string& type, bool closed) {
    Component part = placed(type);
    part.properties["closed"] = closed;
    return part;
}

// The surface is returned by value. A test that keeps pointers from the filters must store it in a
// variable first; handing the temporary straight to a filter works only where the same expression
// asks for a count, for emptiness or whether something was found.
RecordingSurface drawn(const Component& part, const DrawComponentOptions& options = {}) {
    RecordingSurface surface;
    drawComponent(surface, part, options);
    return surface;
}

// One straight piece of a stroked path. The paint call belongs to the recording and gives the
// colour, width, caps and dashes that the whole path was stroked with.
struct Segment {
    Point a;
    Point b;
    const RecordedCall* paint;
};

// Straight pieces of every stroked path, in device coordinates.
std::vector<Segment> strokedSegments(const RecordingSurface& surface) {
    std::vector<Segment> segments;
    for (const RecordedCall* call : surface.callsNamed("stroke")) {
        std::optional<Point> current;
        // A moveTo only sets the pen, and a lineTo adds a piece and moves the pen on, so moveTo A,
        // lineTo B, lineTo C gives AB and BC. Arcs and closePath add no piece, so the closing edge
        // of an outline cannot be found this way.
        for (const PathElement& element : call->path) {
            if (element.op == "lineTo" && current) {
                segments.push_back({*current, element.points[0], call});
            }
            if (element.op == "moveTo" || element.op == "lineTo") current = element.points[0];
        }
    }
    return segments;
}

// The stroked piece from a to b (either way round); its paint call points into `surface`.
std::optional<Segment> findSegment(const RecordingSurface& surface, Point a, Point b) {
    // Both ends must match one recorded piece. A longer line that merely covers a to b is not
    // found, nor are two pieces that meet in between.
    for (const Segment& s : strokedSegments(surface)) {
        if ((near(s.a, a) && near(s.b, b)) || (near(s.a, b) && near(s.b, a))) return s;
    }
    return std::nullopt;
}

// The terminal dots: fills of a single circle of radius 3.5.
std::vector<const RecordedCall*> terminalDots(const RecordingSurface& surface) {
    // The dots keep their drawing order, which lets a test pair dot 0 with terminal 0. The radius
    // is compared exactly: 3.5 has an exact binary form and args holds it as it was passed,
    // untouched by the transform.
    std::vector<const RecordedCall*> dots;
    for (const RecordedCall* call : surface.callsNamed("fill")) {
        if (call->path.size() == 1 && call->path[0].op == "arc" && call->path[0].args[2] == 3.5) {
            dots.push_back(call);
        }
    }
    return dots;
}

// Fills painted with a gradient are left out, because the plain colour in their state is not what
// was painted. Only path fills count; fillRect and fillText are calls of their own.
std::vector<const RecordedCall*> fillsIn(const RecordingSurface& surface, Rgba color) {
    std::vector<const RecordedCall*> found;
    for (const RecordedCall* call : surface.callsNamed("fill")) {
        if (!call->state.fillGradient && call->state.fillColor == color) found.push_back(call);
    }
    return found;
}

// The same rule for strokes. Selection and warning boxes are strokeRect calls and so do not appear
// here, which lets tests look at the symbol's colour and at the boxes separately.
std::vector<const RecordedCall*> strokesIn(const RecordingSurface& surface, Rgba color) {
    std::vector<const RecordedCall*> found;
    for (const RecordedCall* call : surface.callsNamed("stroke")) {
        if (!call->state.strokeGradient && call->state.strokeColor == color) found.push_back(call);
    }
    return found;
}

TEST(DrawComponent, EveryTypeDrawsItsSymbolAndMarksAndRestoresTheSurface) {
    // One byte per pixel, and the initialiser lights only the first; the rest are zero.
    const std::array<std::uint8_t, 128 * 64> pixels{1};
    const OledText texts[] = {{0, 0, "Hi", 1, true}};
    DrawComponentOptions busy;
    busy.selected = true;
    busy.broken = true;
    busy.activity = 1;
    busy.time = 2;
    busy.oledFramebuffer = OledPicture{pixels, texts};
    busy.rgbActivity = RgbLevels{1, 1, 1};

    for (const auto& category : COMPONENT_CATEGORIES) {
        for (const std::string& type : category.types) {
            // The plain pass checks the bare symbol. The busy one turns on selection, damage,
            // glow, motion and screen contents together, so whatever those change in the paint
            // state has to be undone before drawing returns.
            for (const DrawComponentOptions& options : {DrawComponentOptions{}, busy}) {
                RecordingSurface surface = drawn(placed(type, 200, 120, 90), options);
                EXPECT_EQ(surface.saveDepth(), 0) << type;
                const RecordedState& after = surface.state();
                // The point is off the origin on purpose: a leftover quarter turn leaves (0, 0) in
                // place but moves (3, 4), and a leftover shift to (200, 120) moves it as well.
                EXPECT_TRUE(near(after.transform.map(3, 4), {3, 4})) << type;
                EXPECT_EQ(after.fillColor, Rgba{}) << type;
                EXPECT_EQ(after.shadow.blur, 0) << type;
                EXPECT_EQ(after.globalAlpha, 1) << type;
                EXPECT_TRUE(after.lineDash.empty()) << type;

                EXPECT_EQ(terminalDots(surface).size(), terminalLayout(type).size()) << type;
                Rgba partColor = options.selected ? SELECTED : PART;
                // A body drawn as a rectangle is recorded as strokeRect, which strokesIn does not
                // see, so either kind of call counts as a symbol.
                bool symbolDrawn = !strokesIn(surface, partColor).empty() ||
                                   !surface.callsNamed("strokeRect").empty();
                EXPECT_TRUE(symbolDrawn) << type;
            }
        }
    }
}

// The type is swapped after the part was placed, so the part still carries the resistor's two
// terminals. They are expected to get their dots, and the selection its box, although no symbol is
// known for the type.
TEST(DrawComponent, AnUnknownTypeGetsOnlyItsMarksAndBox) {
    Component part = placed("resistor");
    part.type = "teleporter";
    RecordingSurface surface = drawn(part, {.selected = true});
    EXPECT_EQ(terminalDots(surface).size(), 2u);
    EXPECT_EQ(surface.callsNamed("strokeRect").size(), 1u);
    EXPECT_EQ(surface.saveDepth(), 0);
}

TEST(DrawComponent, FrameIsMovedToThePartAndTurnedByItsRotation) {
    RecordingSurface surface = drawn(placed("resistor", 200, 120, 90));
    const auto& calls = surface.calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].op, "save");
    // The shift has to come before the turn, so that the part turns about its own centre: (-40, 0)
    // becomes (0, -40) and lands at (200, 80). In the other order the shift itself would be
    // turned.
    EXPECT_EQ(calls[1].op, "translate");
    EXPECT_EQ(calls[1].args, (std::vector<double>{200, 120}));
    EXPECT_EQ(calls[2].op, "rotate");
    EXPECT_EQ(calls[2].args, (std::vector<double>{90}));

    // The zigzag's first lead runs from terminal 0 inwards: (-40, 0) to (-24, 0) turned.
    auto lead = findSegment(surface, {200, 80}, {200, 96});
    ASSERT_TRUE(lead);
    EXPECT_EQ(lead->paint->state.strokeColor, PART);
    EXPECT_EQ(lead->paint->state.lineWidth, 2);
    EXPECT_EQ(lead->paint->state.lineCap, LineCap::Round);
    EXPECT_EQ(lead->paint->state.lineJoin, LineJoin::Round);
}

TEST(DrawComponent, UnlabelledTerminalsGetColouredDotsAndSigns) {
    for (int rotation : {0, 90, 180, 270}) {
        Component part = placed("battery", 200, 120, rotation);
        RecordingSurface surface = drawn(part);
        auto dots = terminalDots(surface);
        ASSERT_EQ(dots.size(), 2u);
        // The part's terminals are absolute and already turned, so they compare directly with the
        // recorded device points at each of the four rotations.
        EXPECT_TRUE(near(dots[0]->path[0].points[0], {part.terminals[0].x, part.terminals[0].y}));
        EXPECT_TRUE(near(dots[1]->path[0].points[0], {part.terminals[1].x, part.terminals[1].y}));
        EXPECT_EQ(dots[0]->state.fillColor, RED_MARK);
        EXPECT_EQ(dots[1]->state.fillColor, GREEN_MARK);

        // The signs sit 7 px above the dot in the part's frame.
        struct Sign {
            const char* text;
            double x;
            Rgba color;
        };
        for (const Sign& sign : {Sign{"\u2212", -40, RED_MARK}, Sign{"+", 40, GREEN_MARK}}) {
            const RecordedCall* mark = nullptr;
            // The sign is picked by its position as well as its text, since the symbol may draw
            // the same character elsewhere. Its args are in the part's frame, so (-40, -7) and
            // (40, -7) hold for every rotation.
            for (const RecordedCall* call : surface.textCalls(sign.text)) {
                if (call->args == std::vector<double>{sign.x, -7}) mark = call;
            }
            ASSERT_NE(mark, nullptr) << sign.text << " at " << rotation;
            EXPECT_EQ(mark->state.fillColor, sign.color);
            EXPECT_EQ(mark->state.font.css(), "bold 10px sans-serif");
            EXPECT_EQ(mark->state.textAlign, TextAlign::Center);
            EXPECT_EQ(mark->state.textBaseline, TextBaseline::Alphabetic);
        }
    }
}

TEST(DrawComponent, LabelledPinsGetGreenDotsAndNoSigns) {
    RecordingSurface surface = drawn(placed("esp32", 400, 300));
    auto dots = terminalDots(surface);
    ASSERT_EQ(dots.size(), 30u);
    for (const RecordedCall* dot : dots) EXPECT_EQ(dot->state.fillColor, GREEN_MARK);
    EXPECT_TRUE(surface.textCalls("\u2212").empty());
    EXPECT_TRUE(surface.textCalls("+").empty());

    // Left-column labels end 6 px left of their pin, right-column ones start 6 px right.
    auto d13 = surface.textCalls("D13");
    auto gnd = surface.textCalls("GND");
    ASSERT_EQ(d13.size(), 1u);
    ASSERT_EQ(gnd.size(), 1u);
    // With the 6 px gap the pin columns stand 70 px either side of the centre: 400 - 70 - 6 = 324
    // on the left and 400 + 70 + 6 = 476 on the right.
    EXPECT_TRUE(near(d13[0]->points[0], {400 - 76, 300 + 110}));
    EXPECT_EQ(d13[0]->state.textAlign, TextAlign::Right);
    EXPECT_TRUE(near(gnd[0]->points[0], {400 + 76, 300 + 70}));
    EXPECT_EQ(gnd[0]->state.textAlign, TextAlign::Left);
    EXPECT_EQ(gnd[0]->state.textBaseline, TextBaseline::Middle);
    EXPECT_EQ(gnd[0]->state.font.css(), "8px sans-serif");
}

TEST(DrawComponent, SelectionColoursThePartAndAddsADashedBox) {
    RecordingSurface plain = drawn(placed("resistor"));
    EXPECT_TRUE(plain.callsNamed("strokeRect").empty());
    EXPECT_TRUE(strokesIn(plain, SELECTED).empty());

    RecordingSurface selected = drawn(placed("resistor", 200, 120, 90), {.selected = true});
    EXPECT_TRUE(strokesIn(selected, PART).empty());
    auto boxes = selected.callsNamed("strokeRect");
    ASSERT_EQ(boxes.size(), 1u);
    // A turned resistor's box is 40 x 80; the outline stands 4 px outside it.
    EXPECT_EQ(boxes[0]->args, (std::vector<double>{176, 76, 48, 88}));
    // The numbers are 200 - 20 - 4 = 176 and 120 - 40 - 4 = 76, with 8 px added to each side
    // length. Args and device point agree because the box is stroked outside the part's turned
    // frame.
    EXPECT_TRUE(near(boxes[0]->points[0], {176, 76}));
    EXPECT_EQ(boxes[0]->state.strokeColor, SELECTED);
    EXPECT_EQ(boxes[0]->state.lineWidth, 1);
    EXPECT_EQ(boxes[0]->state.lineDash, (std::vector<double>{4, 3}));
}

TEST(DrawComponent, BrokenPartsGetARedBoxAndAnUprightWarning) {
    for (int rotation : {0, 90}) {
        RecordingSurface surface = drawn(placed("resistor", 200, 120, rotation), {.broken = true});
        // The resistor's box is 80 x 40, so its top edge is 20 px above the centre at y = 120, and
        // 40 px above it after a quarter turn.
        double top = rotation == 0 ? 100 : 80;
        auto boxes = surface.callsNamed("strokeRect");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0]->state.strokeColor, RED_MARK);
        EXPECT_EQ(boxes[0]->state.lineWidth, 1.5);
        EXPECT_EQ(boxes[0]->state.lineDash, (std::vector<double>{4, 3}));
        EXPECT_EQ(boxes[0]->args[1], top - 4);

        auto warning = surface.textCalls("\u26a0");
        ASSERT_EQ(warning.size(), 1u);
        // The sign's baseline is 8 px above the box and so 4 px above the dashed outline, which
        // itself stands 4 px outside.
        EXPECT_TRUE(near(warning[0]->points[0], {200, top - 8}));
        EXPECT_TRUE(near(warning[0]->state.transform.map(1, 0), {1, 0}));  // not turned
        EXPECT_EQ(warning[0]->state.fillColor, RED_MARK);
        EXPECT_EQ(warning[0]->state.font.css(), "12px sans-serif");
        EXPECT_EQ(warning[0]->state.textAlign, TextAlign::Center);
    }
    EXPECT_TRUE(drawn(placed("resistor")).textCalls("\u26a0").empty());
}

TEST(DrawComponent, ValueLabelSitsUprightBelowTheBox) {
    struct Case {
        const char* type;
        int rotation;
        const char* label;
        double baselineY;
    };
    // The baseline is the centre's y plus half the box height plus 14. A resistor gives 120 + 20 +
    // 14 = 154 lying flat and 174 when turned, because its long side then counts as the height.
    const Case cases[] = {
        {"resistor", 0, "220 \u03a9", 120 + 20 + 14},
        {"resistor", 270, "220 \u03a9", 120 + 40 + 14},
        {"ultrasonic", 0, "20 cm", 120 + 20 + 14},
        {"battery", 90, "5 V", 120 + 40 + 14},
    };
    for (const auto& c : cases) {
        RecordingSurface surface = drawn(placed(c.type, 200, 120, c.rotation));
        auto label = surface.textCalls(c.label);
        ASSERT_EQ(label.size(), 1u) << c.type;
        EXPECT_TRUE(near(label[0]->points[0], {200, c.baselineY})) << c.type;
        // Mapping (1, 0) to itself rules out a shift as well as a turn, so the label is placed
        // with absolute coordinates and stays readable at any rotation.
        EXPECT_TRUE(near(label[0]->state.transform.map(1, 0), {1, 0})) << c.type;
        EXPECT_EQ(label[0]->state.fillColor, Rgba::hex("#6b7280"));
        EXPECT_EQ(label[0]->state.font.css(), "11px sans-serif");
    }
    // Parts without a value draw no label at all.
    for (const char* type : {"esp32", "oled96", "rgbled", "jumper", "ground"}) {
        RecordingSurface surface = drawn(placed(type));
        // Value labels are recognised by their 11 px font, because these parts may still draw
        // other text such as pin names.
        for (const RecordedCall* text : surface.callsNamed("fillText")) {
            EXPECT_NE(text->state.font.css(), "11px sans-serif") << type << " " << text->text;
        }
    }
}

TEST(DrawComponent, LedIsAnOutlineWhenOffAndFilledWithGlowWhenOn) {
    constexpr Rgba RED_LED = Rgba::hex("#ef4444");
    RecordingSurface off = drawn(placed("led"));
    EXPECT_TRUE(fillsIn(off, RED_LED).empty());
    auto outline = strokesIn(off, RED_LED);
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0]->path.back().op, "closePath");
    EXPECT_EQ(outline[0]->state.shadow.blur, 0);

    // The value 0.01 shows that a faint current already counts as lit, and 3.0 that the level is
    // capped at 1. At 0.5 the blur is 8 + 6 = 14 and the opacity 0.4 + 0.3 = 0.7.
    for (double activity : {0.01, 0.5, 1.0, 3.0}) {
        RecordingSurface on = drawn(placed("led"), {.activity = activity});
        double a = std::min(activity, 1.0);
        auto fills = fillsIn(on, RED_LED);
        ASSERT_EQ(fills.size(), 1u) << activity;
        EXPECT_EQ(fills[0]->state.shadow.color, RED_LED);
        EXPECT_DOUBLE_EQ(fills[0]->state.shadow.blur, 8 + 12 * a);
        EXPECT_DOUBLE_EQ(fills[0]->state.globalAlpha, 0.4 + 0.6 * a);
        // The base (leads and bar) stays in the part colour.
        auto bar = findSegment(on, {212, 108}, {212, 132});
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->paint->state.strokeColor, PART);
    }
}

TEST(DrawComponent, LedColourFollowsItsColourKey) {
    auto led = [](const char* color) {
        Component part = placed("led");
        part.properties["color"] = color;
        return part;
    };
    struct Case {
        const char* color;
        Rgba fill;
    };
    // The last entry is not a known colour key and falls back to the red of an ordinary LED.
    const Case cases[] = {{"yellow", Rgba::hex("#eab308")},
                          {"green", Rgba::hex("#22c55e")},
                          {"white", Rgba::hex("#e5e7eb")},
                          {"infrared", Rgba::hex("#7f1d1d")},
                          {"purple", Rgba::hex("#ef4444")}};
    for (const auto& c : cases) {
        EXPECT_EQ(fillsIn(drawn(led(c.color), {.activity = 1}), c.fill).size(), 1u) << c.color;
    }

    RecordingSurface infrared = drawn(led("infrared"));
    auto ir = infrared.textCalls("IR");
    ASSERT_EQ(ir.size(), 1u);
    EXPECT_EQ(ir[0]->state.fillColor, Rgba::hex("#6b7280"));
    EXPECT_EQ(ir[0]->state.font.css(), "8px sans-serif");
    EXPECT_TRUE(drawn(led("red")).textCalls("IR").empty());

    // rgb: a red-green-blue gradient across the triangle, glowing purple.
    RecordingSurface rgb = drawn(led("rgb"), {.activity = 1});
    const RecordedCall* gradientFill = nullptr;
    // Searched by hand because fillsIn skips gradient fills.
    for (const RecordedCall* call : rgb.callsNamed("fill")) {
        if (call->state.fillGradient) gradientFill = call;
    }
    ASSERT_NE(gradientFill, nullptr);
    const LinearGradient& gradient = *gradientFill->state.fillGradient;
    // The gradient's ends are in the part's frame, 12 px either side of the centre. Equal y values
    // make it run along the part, so it turns with it.
    EXPECT_EQ(gradient.x0, -12);
    EXPECT_EQ(gradient.x1, 12);
    EXPECT_EQ(gradient.y0, gradient.y1);
    EXPECT_EQ(gradient.stops, (std::vector<GradientStop>{{0, Rgba::hex("#ef4444")},
                                                         {0.5, Rgba::hex("#22c55e")},
                                                         {1, Rgba::hex("#3b82f6")}}));
    EXPECT_EQ(gradientFill->state.shadow.color, Rgba::hex("#a855f7"));
}

TEST(DrawComponent, RgbLedFillsWithTheMixedColourOfItsLevels) {
    auto bodyFills = [](const RecordingSurface& surface) {
        std::vector<const RecordedCall*> found;
        for (const RecordedCall* call : surface.callsNamed("fill")) {
            // The body is a circle of radius 16. The terminal dots are single circles too, so the
            // radius is what tells them apart.
            if (call->path.size() == 1 && call->path[0].args[2] == 16) found.push_back(call);
        }
        return found;
    };
    // No levels, all levels at zero and a negative level all leave the body unfilled, so a dark
    // LED shows just its outline.
    EXPECT_TRUE(bodyFills(drawn(placed("rgbled"))).empty());
    EXPECT_TRUE(bodyFills(drawn(placed("rgbled"), {.rgbActivity = RgbLevels{}})).empty());
    EXPECT_TRUE(bodyFills(drawn(placed("rgbled"), {.rgbActivity = RgbLevels{-1, 0, 0}})).empty());

    struct Case {
        RgbLevels levels;
        Rgba color;
    };
    // Each level is clamped to 0 to 1 and scaled to 255 with rounding: 0.5 gives 127.5 and so 128,
    // and 0.2 gives 51. In the last row 7 counts as 1, while -3 and NaN count as 0.
    const Case cases[] = {
        {{1, 0.5, 0}, Rgba{255, 128, 0, 255}},
        {{0, 0, 0.2}, Rgba{0, 0, 51, 255}},
        {{7, -3, std::nan("")}, Rgba{255, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        RecordingSurface surface = drawn(placed("rgbled"), {.rgbActivity = c.levels});
        auto fills = bodyFills(surface);
        ASSERT_EQ(fills.size(), 1u) << c.color.toHex();
        EXPECT_EQ(fills[0]->state.fillColor, c.color);
        EXPECT_EQ(fills[0]->state.shadow, (Shadow{c.color, 10}));
    }
    // The outline follows the fill, in the part colour and without the glow.
    RecordingSurface lit = drawn(placed("rgbled"), {.rgbActivity = RgbLevels{1, 0, 0}});
    bool outlined = false;
    for (const RecordedCall* call : strokesIn(lit, PART)) {
        if (call->path.size() == 1 && call->path[0].args[2] == 16) {
            // The blur must be back at 0 by the time the outline is stroked, or the ring would
            // glow along with the fill.
            outlined = call->state.shadow.blur == 0;
        }
    }
    EXPECT_TRUE(outlined);
}

TEST(DrawComponent, BuzzerGlowsAndMotorPointerTurnsWithActivity) {
    constexpr Rgba AMBER = Rgba::hex("#f59e0b");
    RecordingSurface quiet = drawn(placed("buzzer"));
    for (const RecordedCall* call : quiet.callsNamed("stroke")) {
        EXPECT_EQ(call->state.shadow.blur, 0);
    }
    RecordingSurface buzzing = drawn(placed("buzzer"), {.activity = 0.5});
    auto body = buzzing.textCalls("\u266a");
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body[0]->state.shadow, (Shadow{AMBER, 11}));

    // Without activity there is no pointer at all, however far the clock has run.
    EXPECT_TRUE(strokesIn(drawn(placed("motor"), {.activity = 0, .time = 5}), ORANGE).empty());
    RecordingSurface turning = drawn(placed("motor"), {.activity = 0.5, .time = 1});
    auto pointer = strokesIn(turning, ORANGE);
    ASSERT_EQ(pointer.size(), 1u);
    // The pointer turns 6 radians per second at full activity, so one second at half activity
    // brings it to 3 radians.
    double angle = 6 * 1 * 0.5;
    EXPECT_TRUE(
        findSegment(turning, {200, 120}, {200 + 14 * std::cos(angle), 120 + 14 * std::sin(angle)}));
    EXPECT_EQ(pointer[0]->state.lineWidth, 2);

    // The still picture leaves the rotor out and the motion draws just the rotor, turned with
    // the part and at the same angle.
    const Component turned = placed("motor", 200, 120, 90);
    const DrawComponentOptions running{.activity = 0.5, .time = 1};
    DrawComponentOptions still = running;
    still.withoutMotion = true;
    RecordingSurface stillBody = drawn(turned, still);
    EXPECT_TRUE(strokesIn(stillBody, ORANGE).empty());
    // Exactly one stroke fewer than the full picture: the pointer is left out and nothing else is.
    // Together with the motion picture below, which holds that one stroke, the two add up to the
    // whole drawing.
    EXPECT_EQ(stillBody.callsNamed("stroke").size() + 1,
              drawn(turned, running).callsNamed("stroke").size());
    RecordingSurface motion;
    drawComponentMotion(motion, turned, running);
    ASSERT_EQ(strokesIn(motion, ORANGE).size(), 1u);
    EXPECT_EQ(motion.callsNamed("stroke").size(), 1u);
    // A quarter turn takes (x, y) to (-y, x), so the tip at (14 cos, 14 sin) in the part's frame
    // is expected at (-14 sin, 14 cos) from the centre.
    EXPECT_TRUE(
        findSegment(motion, {200, 120}, {200 - 14 * std::sin(angle), 120 + 14 * std::cos(angle)}));
    EXPECT_EQ(motion.saveDepth(), 0);
    // Parts without moving pieces record no call whatever, not even a save and restore.
    for (const char* other : {"led", "resistor", "oled96"}) {
        RecordingSurface none;
        drawComponentMotion(none, placed(other), running);
        EXPECT_TRUE(none.calls().empty()) << other;
    }
}

TEST(DrawComponent, BoardsLLedShinesWithItsLevel) {
    constexpr Rgba LED_ORANGE = Rgba::hex("#fb923c");
    // The mark is there whether lit or not.
    for (double level : {0.0, 1.0}) {
        RecordingSurface surface = drawn(placed("esp32", 400, 300), {.boardLed = level});
        ASSERT_EQ(surface.textCalls("L").size(), 1u) << level;
    }
    struct Case {
        double level;
        std::optional<double> alpha;  // none: dark
    };
    // A lit level gives the opacity 0.35 + 0.65 x level, so 0.5 gives 0.675, and 7 is capped at 1.
    // Zero, negative and NaN levels paint no orange rectangle at all, instead of one at the lowest
    // opacity.
    const Case cases[] = {
        {0, std::nullopt},   {-2, std::nullopt}, {std::nan(""), std::nullopt},
        {0.5, 0.35 + 0.325}, {1, 1.0},           {7, 1.0},
    };
    for (const Case& c : cases) {
        RecordingSurface surface = drawn(placed("esp32", 400, 300), {.boardLed = c.level});
        std::vector<const RecordedCall*> lit;
        for (const RecordedCall* call : surface.callsNamed("fillRect")) {
            if (call->state.fillColor == LED_ORANGE) lit.push_back(call);
        }
        if (!c.alpha) {
            EXPECT_TRUE(lit.empty()) << c.level;
            continue;
        }
        ASSERT_EQ(lit.size(), 1u) << c.level;
        EXPECT_NEAR(lit[0]->state.globalAlpha, *c.alpha, 1e-12) << c.level;
        // Inside the board's outline, between the two columns of pin labels.
        const Point corner = lit[0]->points[0];
        EXPECT_GT(corner.x, 400 - 40);
        EXPECT_LT(corner.x, 400 + 40);
        EXPECT_GT(corner.y, 300 - 160);
    }
}

TEST(DrawComponent, ASoundingBuzzerShowsItsFrequencyUprightAboveIt) {
    EXPECT_TRUE(drawn(placed("buzzer")).textCalls("440 Hz").empty());
    for (int rotation : {0, 90}) {
        RecordingSurface surface = drawn(placed("buzzer", 200, 120, rotation), {.toneHz = 440});
        auto label = surface.textCalls("440 Hz");
        ASSERT_EQ(label.size(), 1u) << rotation;
        // The label's baseline is 6 px above the box: 94 for the flat buzzer, and 74 once its
        // longer side stands upright.
        const double top = rotation == 0 ? 100 : 80;
        EXPECT_TRUE(near(label[0]->points[0], {200, top - 6})) << rotation;
        EXPECT_TRUE(near(label[0]->state.transform.map(1, 0), {1, 0})) << rotation;  // not turned
    }
    struct Case {
        double hz;
        const char* label;
    };
    // Frequencies are rounded to whole hertz, so 261.63 becomes 262. The cap at 1e15 keeps the
    // text short for absurd input, and a value that is zero, negative or not finite gives an empty
    // label.
    const Case cases[] = {
        {440, "440 Hz"}, {261.63, "262 Hz"}, {31, "31 Hz"},      {1e300, "1000000000000000 Hz"},
        {0, ""},         {-5, ""},           {std::nan(""), ""}, {INFINITY, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(formatToneLabel(c.hz), c.label) << c.hz;
}

TEST(DrawComponent, SwitchesShowTheirState) {
    struct Case {
        Component part;
        Point from;  // in the part's frame, centred at the origin
        Point to;
    };
    // Each row names one line that appears in that state. For the open switch the arm from (-16,
    // 0) to (12, -14) is expected at (184, 120) to (212, 106). Rows built with placed() also pin
    // down the state in which that type is created.
    const Case cases[] = {
        {withClosed("switch", true), {-16, 0}, {16, 0}},
        {withClosed("switch", false), {-16, 0}, {12, -14}},
        {withClosed("toggle", false), {-16, 0}, {10, -16}},
        {withClosed("rocker", false), {-10, 10}, {10, 10}},
        {placed("pushbutton"), {0, -14}, {0, -8}},
        {withClosed("pushbutton", true), {0, -14}, {0, -3}},
        {placed("limitswitch"), {-16, -14}, {16, 0}},
        {withClosed("limitswitch", true), {-16, -2}, {16, -2}},
        {placed("fuse"), {-16, 0}, {16, 0}},
        {withClosed("fuse", false), {4, 6}, {16, 0}},
        {withClosed("breaker", false), {-16, 0}, {6, -8}},
        {placed("reedswitch"), {-16, 0}, {12, -10}},
    };
    for (const auto& c : cases) {
        RecordingSurface surface = drawn(c.part);
        Point a{200 + c.from.x, 120 + c.from.y};
        Point b{200 + c.to.x, 120 + c.to.y};
        EXPECT_TRUE(findSegment(surface, a, b)) << c.part.type << " " << c.part.properties << "\n"
                                                << surface.dump();
    }
    // A part without its `closed` value is drawn in its fallback state.
    Component bare = placed("switch");
    // With no properties left, the switch is expected to show the same straight line as the closed
    // one in the first row.
    bare.properties = PropertyRecord::object();
    EXPECT_TRUE(findSegment(drawn(bare), {184, 120}, {216, 120}));

    RecordingSurface reed = drawn(placed("reedswitch"));
    auto reedOpen = reed.textCalls("N S");
    ASSERT_EQ(reedOpen.size(), 1u);
    EXPECT_TRUE(near(reedOpen[0]->points[0], {200, 120 - 22}));
}

TEST(DrawComponent, OledShowsLitPixelsAndTextOverItsScreen) {
    std::array<std::uint8_t, 128 * 64> pixels{};
    // The index is row x 128 + column. The first and last pixels are lit to catch a picture that
    // is off by one at either corner.
    pixels[0] = 1;               // column 0, row 0
    pixels[128 * 10 + 20] = 1;   // column 20, row 10
    pixels[128 * 63 + 127] = 1;  // the last pixel
    const OledText texts[] = {{8, 16, "Hello", 1, true}, {0, 0, "X", 2, false}};
    Component oled = placed("oled96", 400, 200);
    DrawComponentOptions options{.oledFramebuffer = OledPicture{pixels, texts}};

    RecordingSurface blitted;
    drawComponent(blitted, oled, options);
    auto images = blitted.callsNamed("drawMonochromeImage");
    ASSERT_EQ(images.size(), 1u);
    // A display pixel is 0.75 px wide, so 128 x 64 pixels cover 96 x 48, and centring that puts
    // the corner at (-48, -24).
    EXPECT_EQ(images[0]->args, (std::vector<double>{-48, -24, 0.75, 3}));

    // A surface made this way records the picture as one filled square for each lit pixel, which
    // shows where the pixels land and not just that a picture was drawn.
    RecordingSurface squares(true);
    drawComponent(squares, oled, options);
    std::vector<Point> lit;
    for (const RecordedCall* rect : squares.callsNamed("fillRect")) {
        if (rect->state.fillColor != LIT) continue;
        EXPECT_EQ(rect->args[2], 0.75);
        EXPECT_EQ(rect->args[3], 0.75);
        lit.push_back(rect->points[0]);
    }
    ASSERT_EQ(lit.size(), 3u);
    // The screen's corner is (400 - 48, 200 - 24) = (352, 176). Column 20 and row 10 add 15 and
    // 7.5, and the last pixel adds 127 x 0.75 = 95.25 and 63 x 0.75 = 47.25.
    EXPECT_TRUE(near(lit[0], {352, 176}));
    EXPECT_TRUE(near(lit[1], {352 + 15, 176 + 7.5}));
    EXPECT_TRUE(near(lit[2], {352 + 95.25, 176 + 47.25}));

    // The screen is painted before the pixels.
    const auto& calls = squares.calls();
    auto screen = std::find_if(calls.begin(), calls.end(), [](const RecordedCall& call) {
        return call.op == "fillRect" && call.state.fillColor == SCREEN;
    });
    ASSERT_NE(screen, calls.end());
    EXPECT_EQ(screen->args, (std::vector<double>{-48, -24, 96, 48}));

    auto hello = squares.textCalls("Hello");
    ASSERT_EQ(hello.size(), 1u);
    // Text positions are display pixels too, so (8, 16) becomes (6, 12) from the corner. Size 1
    // gives a 6 px font and size 2 a 12 px one.
    EXPECT_TRUE(near(hello[0]->points[0], {352 + 6, 176 + 12}));
    EXPECT_EQ(hello[0]->state.font.css(), "6px monospace");
    EXPECT_EQ(hello[0]->state.fillColor, LIT);
    EXPECT_EQ(hello[0]->state.textAlign, TextAlign::Left);
    EXPECT_EQ(hello[0]->state.textBaseline, TextBaseline::Top);
    auto dark = squares.textCalls("X");
    ASSERT_EQ(dark.size(), 1u);
    EXPECT_EQ(dark[0]->state.font.css(), "12px monospace");
    // Text whose last flag is false is painted in the screen's own dark colour, so it cuts letters
    // out of lit pixels beneath it.
    EXPECT_EQ(dark[0]->state.fillColor, SCREEN);

    // An undriven display shows only its dark screen.
    RecordingSurface idle = drawn(oled);
    EXPECT_TRUE(idle.callsNamed("drawMonochromeImage").empty());
    EXPECT_EQ(fillsIn(idle, LIT).size(), 0u);
}

TEST(DrawComponent, OledSurvivesShortPixelListsAndWildTexts) {
    // Four entries instead of 8192: those given are drawn, three of them lit, and the missing ones
    // count as dark.
    const std::uint8_t few[] = {1, 1, 0, 1};
    const OledText texts[] = {
        {std::nan(""), 0, "lost", 1, true}, {0, 0, "huge", 1e12, true}, {0, 0, "tiny", 0, true}};
    RecordingSurface surface(true);
    drawComponent(surface, placed("oled96"), {.oledFramebuffer = OledPicture{few, texts}});
    int litSquares = 0;
    for (const RecordedCall* rect : surface.callsNamed("fillRect")) {
        litSquares += rect->state.fillColor == LIT;
    }
    EXPECT_EQ(litSquares, 3);
    EXPECT_TRUE(surface.textCalls("lost").empty());
    ASSERT_EQ(surface.textCalls("huge").size(), 1u);
    // A huge size is limited to at most 200 px, and size 0 is drawn like size 1. Text at a NaN
    // position is dropped altogether.
    EXPECT_LE(surface.textCalls("huge")[0]->state.font.pixelSize, 200);
    EXPECT_EQ(surface.textCalls("tiny")[0]->state.font.css(), "6px monospace");
}

TEST(DrawWire, StrokesAStraightLineSolidOrDashed) {
    RecordingSurface surface;
    drawWire(surface, {10, 20}, {110, 20});
    drawWire(surface, {0, 0}, {0, 50}, {.dashed = true});
    // The segments come in drawing order, so the first belongs to the solid wire and the second to
    // the dashed one.
    auto segments = strokedSegments(surface);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_TRUE(near(segments[0].a, {10, 20}) && near(segments[0].b, {110, 20}));
    for (const Segment& s : segments) {
        EXPECT_EQ(s.paint->state.strokeColor, Rgba::hex("#374151"));
        EXPECT_EQ(s.paint->state.lineWidth, 2);
        EXPECT_EQ(s.paint->state.lineCap, LineCap::Round);
    }
    EXPECT_TRUE(segments[0].paint->state.lineDash.empty());
    EXPECT_EQ(segments[1].paint->state.lineDash, (std::vector<double>{5, 4}));
    EXPECT_EQ(surface.saveDepth(), 0);
}

// Returns the centres of the dots in drawing order. It goes through every element of a path
// because several dots may share one fill, and it checks colour and radius on the way, so each
// test that calls it covers those too.
std::vector<Point> flowDots(Point from, Point to, double current, double seconds) {
    RecordingSurface surface;
    drawCurrentFlow(surface, from, to, current, seconds);
    std::vector<Point> dots;
    for (const RecordedCall* fill : surface.callsNamed("fill")) {
        EXPECT_EQ(fill->state.fillColor, ORANGE);
        for (const PathElement& element : fill->path) {
            EXPECT_EQ(element.args[2], 2.5);
            dots.push_back(element.points[0]);
        }
    }
    return dots;
}

TEST(DrawCurrentFlow, DotsStand24PixelsApartAndDriftWithTheCurrent) {
    // 1 mA moves at 24 px/s, so half a second shifts the dots by 12 px.
    EXPECT_DOUBLE_EQ(currentFlowSpeed(0.001), 24);
    // The dots stand at 12, 36, 60 and 84; the next would be at 108, past the end of the wire.
    auto forward = flowDots({0, 0}, {100, 0}, 0.001, 0.5);
    ASSERT_EQ(forward.size(), 4u);
    for (std::size_t i = 0; i < forward.size(); ++i) {
        EXPECT_TRUE(near(forward[i], {12.0 + 24 * i, 0})) << i;
    }
    // A negative current drifts back: offset -12 becomes 12 as well, and -6 becomes 18.
    auto backward = flowDots({0, 0}, {100, 0}, -0.001, 0.25);
    // A quarter of a second backwards is -6, which wraps by one spacing of 24 to 18, so the dots
    // are at 18, 42, 66 and 90.
    ASSERT_EQ(backward.size(), 4u);
    EXPECT_TRUE(near(backward[0], {18, 0}));
    EXPECT_TRUE(near(forward[0], {12, 0}));

    // Along a vertical wire, starting at `from`.
    auto down = flowDots({50, 50}, {50, 98}, 0.001, 0);
    // The wire is 48 px long, and the dot due exactly at its far end is left out, so only those at
    // 0 and 24 remain.
    ASSERT_EQ(down.size(), 2u);
    EXPECT_TRUE(near(down[0], {50, 50}));
    EXPECT_TRUE(near(down[1], {50, 74}));
}

TEST(DrawCurrentFlow, BoundsHoldEveryDot) {
    struct Case {
        Point from;
        Point to;
        double current;
    };
    const Case cases[] = {
        {{0, 0}, {100, 0}, 0.001}, {{300, 40}, {20, 250}, -0.02}, {{50, 98}, {50, 50}, 1e-6}};
    for (const Case& c : cases) {
        // The box is worked out without a time, so it has to hold the dots at whatever moment they
        // are drawn, including their radius of 2.5. The wires run forwards, diagonally and
        // upwards, so left and top must be the smaller coordinates and not simply those of the
        // start.
        const auto box = currentFlowBounds(c.from, c.to, c.current);
        ASSERT_TRUE(box);
        for (const double seconds : {0.0, 0.37, 1.9, 25.0})
            for (const Point dot : flowDots(c.from, c.to, c.current, seconds)) {
                EXPECT_GE(dot.x - 2.5, box->left - 1e-9);
                EXPECT_LE(dot.x + 2.5, box->right() + 1e-9);
                EXPECT_GE(dot.y - 2.5, box->top - 1e-9);
                EXPECT_LE(dot.y + 2.5, box->bottom() + 1e-9);
            }
    }
    // No dots, no box.
    EXPECT_FALSE(currentFlowBounds({0, 0}, {100, 0}, 0.5e-6));
    EXPECT_FALSE(currentFlowBounds({0, 0}, {0.5, 0}, 0.01));
    EXPECT_FALSE(currentFlowBounds({0, 0}, {100, 0}, std::nan("")));
}

TEST(DrawCurrentFlow, SpeedRule) {
    struct Case {
        double current;
        double speed;
    };
    // The speed is 20 + 4000 x |current| in px per second, capped at 220: 0.0139 A gives 20 + 55.6
    // = 75.6, and 0.05 A just reaches the cap. The sign affects only the direction, not the speed.
    const Case cases[] = {{1e-6, 20.004}, {0.0139, 75.6}, {-0.0139, 75.6}, {0.05, 220}, {3, 220}};
    for (const auto& c : cases) EXPECT_NEAR(currentFlowSpeed(c.current), c.speed, 1e-9);
}

TEST(DrawCurrentFlow, DrawsNothingForTricklesShortSegmentsOrBadNumbers) {
    EXPECT_TRUE(flowDots({0, 0}, {100, 0}, 0.5e-6, 1).empty());
    // The threshold applies to the size of the current, whichever way it flows.
    EXPECT_TRUE(flowDots({0, 0}, {100, 0}, -0.9e-6, 1).empty());
    EXPECT_TRUE(flowDots({0, 0}, {0.5, 0}, 0.01, 1).empty());
    EXPECT_TRUE(flowDots({0, 0}, {100, 0}, std::nan(""), 1).empty());
    // Exactly 1 microampere still counts as flowing. At time 0 the dots are at 0, 24, 48, 72 and
    // 96.
    EXPECT_EQ(flowDots({0, 0}, {100, 0}, 1e-6, 0).size(), 5u);
    // A clock that is not finite leaves the dots at rest rather than losing them.
    EXPECT_EQ(flowDots({0, 0}, {100, 0}, 0.01, INFINITY).size(), 5u);
    // An absurdly long wire is bounded.
    EXPECT_LE(flowDots({0, 0}, {1e12, 0}, 0.01, 0).size(), 10000u);
}

TEST(ComputeActivity, ScalesLedsMotorsAndBuzzersOnly) {
    struct Case {
        const char* type;
        double current;
        double activity;
    };
    // Activity is the size of the current over a full scale for the type, capped at 1: 20 mA for
    // an LED, 50 mA for a motor and 30 mA for a buzzer. So 0.0139130434 / 0.02 gives 0.69565217.
    // Other types stay at 0 whatever flows, NaN counts as no activity, and an infinite current as
    // full.
    const Case cases[] = {
        {"led", 0.0139130434, 0.69565217},
        {"led", 0.02, 1},
        {"led", -0.05, 1},
        {"led", -0.01, 0.5},
        {"led", 0, 0},
        {"motor", 0.025, 0.5},
        {"motor", 0.05, 1},
        {"buzzer", 0.015, 0.5},
        {"buzzer", -0.3, 1},
        {"lightbulb", 0.5, 0},
        {"resistor", 1, 0},
        {"diode", 0.02, 0},
        {"led", std::nan(""), 0},
        {"motor", INFINITY, 1},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(computeActivity(c.type, c.current), c.activity, 1e-6)
            << c.type << " " << c.current;
    }
}

}  // namespace
}  // namespace voltaro
