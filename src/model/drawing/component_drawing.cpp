/*
 * Turns parts, wires and currents into calls on a Surface, working each picture out from its
 * arguments alone. A part is drawn in two stages: the symbol and terminal marks in a frame moved
 * to its centre and rotated, then, once that frame is restored, outlines and texts in canvas
 * coordinates so that they stay upright. The current dots and the box reported for them rest on
 * the same test of whether there is anything to draw, so the two agree.
 */
#include "model/drawing/component_drawing.h"

#include <algorithm>
#include <cmath>

#include "model/drawing/draw_pieces.h"
#include "model/drawing/hit_test.h"
#include "model/format.h"
#include "model/parts/catalog.h"
#include "model/parts/terminal_layout.h"

namespace voltaro {

using namespace drawing;

namespace {

constexpr double OUTLINE_DASH[] = {4, 3};
constexpr double PENDING_WIRE_DASH[] = {5, 4};
constexpr double FLOW_SPACING = 24;
constexpr double FLOW_DOT_RADIUS = 2.5;
constexpr double MIN_FLOW_CURRENT = 1e-6;
// A wire hundreds of screens long (a part dragged far off) still draws in bounded time.
constexpr int MAX_FLOW_DOTS = 10000;

// NaN and both infinities give 0, so an unusable reading looks idle. The check has to come first,
// because std::clamp would hand NaN through.
double clampedActivity(double activity) {
    return std::isfinite(activity) ? std::clamp(activity, 0.0, 1.0) : 0;
}

// A dot on each terminal of the layout; unlabelled ends also get their sign above the dot,
// the dot taking the sign's colour.
void drawTerminalMarks(Surface& s, const Component& component) {
    const auto& layout = terminalLayout(component.type);
    const std::size_t plus = static_cast<std::size_t>(positiveTerminal(component.type));
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const TerminalPlacement& pin = layout[i];
        // Only an unlabelled terminal 0 or 1 can be negative. With plus at 1, terminal 0 gets the
        // minus; labelled pins and any from index 2 on keep the positive colour and get no sign.
        bool negative = !pin.label && i < 2 && i != plus;
        Rgba color = negative ? NEGATIVE_MARK_COLOR : POSITIVE_MARK_COLOR;
        s.setFillColor(color);
        fillCircle(s, pin.x, pin.y, 3.5);
        if (!pin.label && i < 2) {
            text(s, negative ? "\u2212" : "+", pin.x, pin.y - 7, sans(10, true), TextAlign::Center,
                 TextBaseline::Alphabetic);
        }
    }
}

// The outline runs 4 pixels outside the box on each side, so an 80 x 40 box gets an 88 x 48
// outline. The save and restore keep the dash pattern out of later strokes.
void strokeGrownBox(Surface& s, const Bounds& box, Rgba color, double width) {
    s.save();
    s.setStrokeColor(color);
    s.setLineWidth(width);
    s.setLineDash(OUTLINE_DASH);
    s.strokeRect(box.left - 4, box.top - 4, box.width + 8, box.height + 8);
    s.restore();
}

void uprightText(Surface& s, std::string_view content, double x, double y, Font font, Rgba color) {
    s.save();
    s.setFillColor(color);
    text(s, content, x, y, font, TextAlign::Center, TextBaseline::Alphabetic);
    s.restore();
}

// The wire's length when drawCurrentFlow draws dots along it for this current; none when it
// draws none (too small a current, NaN included, or too short or endless a wire).
std::optional<double> flowLength(Point from, Point to, double current) {
    // Written as a negated >= because comparisons with NaN are false: a plain < would let NaN
    // through.
    if (!(std::fabs(current) >= MIN_FLOW_CURRENT)) return std::nullopt;
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    // The lower bound of 1 also keeps drawCurrentFlow from dividing by a zero length.
    if (!(length >= 1) || !std::isfinite(length)) return std::nullopt;
    return length;
}

}  // namespace

void drawComponent(Surface& surface, const Component& component,
                   const DrawComponentOptions& options) {
    Rgba partColor = options.selected ? SELECTED_COLOR : PART_COLOR;

    surface.save();
    surface.translate(component.x, component.y);
    surface.rotate(component.rotation);
    surface.setLineWidth(2);
    surface.setStrokeColor(partColor);
    surface.setFillColor(partColor);
    surface.setLineCap(LineCap::Round);
    surface.setLineJoin(LineJoin::Round);
    // The symbol goes first, while the fill is still the part's colour; the terminal marks change
    // it and lie on top.
    drawSymbol(SymbolContext{surface, component, options, clampedActivity(options.activity)});
    drawTerminalMarks(surface, component);
    surface.restore();

    // componentBounds already allows for the rotation, so this box is used only after the rotated
    // frame has been restored.
    Bounds box = componentBounds(component);
    if (options.selected) strokeGrownBox(surface, box, SELECTED_COLOR, 1);
    if (options.broken) {
        strokeGrownBox(surface, box, BROKEN_COLOR, 1.5);
        uprightText(surface, "\u26a0", component.x, box.top - 8, sans(12), BROKEN_COLOR);
    }
    std::string label = getValueLabel(component);
    if (!label.empty()) {
        uprightText(surface, label, component.x, box.bottom() + 14, sans(11), LABEL_COLOR);
    }
    if (options.toneHz) {
        std::string tone = formatToneLabel(*options.toneHz);
        if (!tone.empty())
            uprightText(surface, tone, component.x, box.top - 6, sans(11), LABEL_COLOR);
    }
}

std::string formatToneLabel(double hz) {
    // The negated test also turns NaN away. A positive tone below half a hertz passes and reads "0
    // Hz"; 439.6 reads "440 Hz".
    if (!(hz > 0) || !std::isfinite(hz)) return {};
    // Past this the figure would only be noise; the clamp also keeps llround defined.
    const double shown = std::min(hz, 1e15);
    return std::to_string(std::llround(shown)) + " Hz";
}

void drawComponentMotion(Surface& surface, const Component& component,
                         const DrawComponentOptions& options) {
    if (component.type != "motor") return;
    surface.save();
    surface.translate(component.x, component.y);
    surface.rotate(component.rotation);
    surface.setLineCap(LineCap::Round);
    surface.setLineJoin(LineJoin::Round);
    // Takes the same clamped activity and clock as the motor symbol, so the rotor lands at the
    // angle drawComponent would give it. Its colour and line width are set inside motorRotor.
    motorRotor(surface, clampedActivity(options.activity), options.time);
    surface.restore();
}

void drawWire(Surface& surface, Point from, Point to, const WireOptions& options) {
    surface.save();
    surface.setStrokeColor(WIRE_COLOR);
    surface.setLineWidth(2);
    surface.setLineCap(LineCap::Round);
    if (options.dashed) surface.setLineDash(PENDING_WIRE_DASH);
    line(surface, from.x, from.y, to.x, to.y);
    surface.restore();
}

std::optional<Bounds> currentFlowBounds(Point from, Point to, double current) {
    if (!flowLength(from, to, current)) return std::nullopt;
    // Dot centres lie on the wire, so one radius of margin on each side is enough: from (0, 0) to
    // (100, 0) the box starts at (-2.5, -2.5) and measures 105 x 5.
    const double left = std::min(from.x, to.x) - FLOW_DOT_RADIUS;
    const double top = std::min(from.y, to.y) - FLOW_DOT_RADIUS;
    return Bounds{left, top, std::fabs(to.x - from.x) + 2 * FLOW_DOT_RADIUS,
                  std::fabs(to.y - from.y) + 2 * FLOW_DOT_RADIUS};
}

double currentFlowSpeed(double current) {
    // 10 mA gives 60 pixels per second; the cap of 220 is reached at 50 mA.
    return std::min(220.0, 20 + 4000 * std::fabs(current));
}

void drawCurrentFlow(Surface& surface, Point from, Point to, double current, double seconds) {
    const auto flow = flowLength(from, to, current);
    if (!flow) return;
    const double length = *flow;
    double dx = to.x - from.x;
    double dy = to.y - from.y;

    double direction = current >= 0 ? 1 : -1;
    // fmod keeps the sign of its first argument, so a negative current leaves an offset between
    // -24 and 0; the second fmod brings it into 0 up to 24. For -10 mA at 0.5 s, -30 becomes -6
    // and then 18.
    double offset = std::fmod(seconds * currentFlowSpeed(current) * direction, FLOW_SPACING);
    offset = std::fmod(offset + FLOW_SPACING, FLOW_SPACING);
    if (!std::isfinite(offset)) offset = 0;  // a clock that is not finite shows dots at rest

    surface.save();
    surface.setFillColor(FLOW_COLOR);
    surface.beginPath();
    for (int dot = 0; dot < MAX_FLOW_DOTS; ++dot) {
        double distance = offset + FLOW_SPACING * dot;
        // Dots sit at the offset and every 24 pixels after it, short of the far end: a 100 pixel
        // wire with offset 18 has them at 18, 42, 66 and 90.
        if (distance >= length) break;
        double t = distance / length;
        surface.ellipse(from.x + dx * t, from.y + dy * t, FLOW_DOT_RADIUS, FLOW_DOT_RADIUS);
    }
    surface.fill();
    surface.restore();
}

double computeActivity(std::string_view type, double current) {
    double fullAt = 0;
    if (type == "led") {
        fullAt = 0.02;
    } else if (type == "motor") {
        fullAt = 0.05;
    } else if (type == "buzzer") {
        fullAt = 0.03;
    } else {
        // Leaving here for other types also means fullAt is never zero in the division below.
        return 0;
    }
    double magnitude = std::fabs(current);
    // Without this NaN would read as full activity, since std::min(1.0, NaN) returns its first
    // argument.
    if (!(magnitude == magnitude)) return 0;  // NaN
    return std::min(1.0, magnitude / fullAt);
}

}  // namespace voltaro
