/*
 * Keeps a log of drawing calls and the drawing state that goes with them. Nearly every override
 * ends in record, which copies state_ into a new RecordedCall and builds its readable line;
 * setters then change state_ for the calls that follow. Path calls also add their element to
 * path_, with points already mapped through the current transform, and stroke and fill copy path_
 * into their own call. save and restore move whole states on and off stack_ but leave path_ alone.
 * The query methods only read the log.
 */
#include "model/drawing/recording_surface.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace voltaro {

namespace {

// %g keeps six significant digits, so 1234567 reads as 1.23457e+06. That is enough for the
// readable line; the unrounded numbers stay in the call's args.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string joined(const std::vector<double>& values, const char* separator) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) text += separator;
        text += number(values[i]);
    }
    return text;
}

// A red stop at 0 on a line from (0, 0) to (10, 0) gives "gradient(0,0->10,0 #ff0000@0)".
std::string gradientText(const LinearGradient& gradient) {
    std::string text = "gradient(" + number(gradient.x0) + "," + number(gradient.y0) + "->" +
                       number(gradient.x1) + "," + number(gradient.y1);
    for (const auto& stop : gradient.stops) {
        text += " " + stop.color.toHex() + "@" + number(stop.offset);
    }
    return text + ")";
}

// The switch has no default, so a compiler can warn when an enumerator is added without a name
// here; "?" is left for values outside the enum.
const char* alignText(TextAlign align) {
    switch (align) {
        case TextAlign::Left:
            return "left";
        case TextAlign::Center:
            return "center";
        case TextAlign::Right:
            return "right";
    }
    return "?";
}

const char* baselineText(TextBaseline baseline) {
    switch (baseline) {
        case TextBaseline::Top:
            return "top";
        case TextBaseline::Middle:
            return "middle";
        case TextBaseline::Alphabetic:
            return "alphabetic";
    }
    return "?";
}

// The parts of the state that matter to a paint call, e.g. "[fill #ef4444 shadow #ef4444/14]".
std::string paintText(const RecordedState& state, bool stroking, bool filling, bool text) {
    std::string out = "[";
    if (stroking) {
        // A gradient wins over the colour, because setting a gradient leaves the old colour in the
        // state.
        out += "stroke " + (state.strokeGradient ? gradientText(*state.strokeGradient)
                                                 : state.strokeColor.toHex());
        out += " width " + number(state.lineWidth);
        if (!state.lineDash.empty()) out += " dash " + joined(state.lineDash, ",");
    }
    if (filling) {
        // Only the fill part needs a space added conditionally; the font, shadow and alpha parts
        // bring their own leading space.
        if (stroking) out += " ";
        out += "fill " +
               (state.fillGradient ? gradientText(*state.fillGradient) : state.fillColor.toHex());
    }
    if (text) {
        out += " font " + state.font.css() + " " + alignText(state.textAlign) + " " +
               baselineText(state.textBaseline);
    }
    if (state.shadow.blur > 0) {
        out += " shadow " + state.shadow.color.toHex() + "/" + number(state.shadow.blur);
    }
    if (state.globalAlpha != 1) out += " alpha " + number(state.globalAlpha);
    return out + "]";
}

// Quarter turns give exact zeros and ones so recorded points stay whole numbers.
void exactSinCos(double degrees, double& s, double& c) {
    // Library sine and cosine of a rounded pi miss zero slightly (sin of 180 degrees comes out
    // near 1e-16), which would spoil exact comparisons of points, hence the table for multiples of
    // 90.
    double turns = degrees / 90;
    if (turns == std::round(turns)) {
        // fmod runs before the cast so that a large angle is reduced to -3 to 3 first. It keeps
        // the sign, so -90 degrees gives -1, becomes 3 and picks sine -1, cosine 0.
        long quarter = static_cast<long>(std::fmod(std::round(turns), 4.0));
        if (quarter < 0) quarter += 4;
        const double sines[4] = {0, 1, 0, -1};
        const double cosines[4] = {1, 0, -1, 0};
        s = sines[quarter];
        c = cosines[quarter];
        return;
    }
    double radians = degrees * std::numbers::pi / 180;
    s = std::sin(radians);
    c = std::cos(radians);
}

}  // namespace

// The offset is measured in the current frame, not in device axes: after rotate(90) the map has
// a=0, b=1, c=-1, d=0, so translate(10, 0) adds 10 to f and nothing to e.
void Transform::translate(double dx, double dy) {
    e += a * dx + c * dy;
    f += b * dx + d * dy;
}

void Transform::rotate(double degrees) {
    double s = 0;
    double co = 1;
    exactSinCos(degrees, s, co);
    // All four results are computed before any is stored, since each pair reads the old a, b, c
    // and d. e and f stay as they are because the turn is about the current origin.
    double na = a * co + c * s;
    double nb = b * co + d * s;
    double nc = c * co - a * s;
    double nd = d * co - b * s;
    a = na;
    b = nb;
    c = nc;
    d = nd;
}

// The pointers lead into calls_, so they end with clear() and may dangle once another call is
// recorded and the vector grows.
std::vector<const RecordedCall*> RecordingSurface::callsNamed(std::string_view op) const {
    std::vector<const RecordedCall*> found;
    for (const auto& call : calls_) {
        if (call.op == op) found.push_back(&call);
    }
    return found;
}

// Matches the bare text field rather than the line, and its pointers have the same lifetime as
// those from callsNamed.
std::vector<const RecordedCall*> RecordingSurface::textCalls(std::string_view text) const {
    std::vector<const RecordedCall*> found;
    for (const auto& call : calls_) {
        if (call.op == "fillText" && call.text == text) found.push_back(&call);
    }
    return found;
}

std::string RecordingSurface::dump() const {
    std::string text;
    for (const auto& call : calls_) text += call.line + "\n";
    return text;
}

// Also empties the save stack, so saveDepth() is 0 again; expandImages_ keeps its value.
void RecordingSurface::clear() {
    calls_.clear();
    path_.clear();
    stack_.clear();
    state_ = RecordedState{};
}

// The returned reference lets the caller fill in points, path or text, and must be used before the
// next record, which may move the vector's storage.
RecordedCall& RecordingSurface::record(std::string op, std::vector<double> args,
                                       std::string detail) {
    RecordedCall call;
    // The line is built before op and args are moved from. record("moveTo", {3, 4}) gives "moveTo
    // 3 4".
    call.line = op;
    if (!args.empty()) call.line += " " + joined(args, " ");
    if (!detail.empty()) call.line += " " + detail;
    call.op = std::move(op);
    call.args = std::move(args);
    call.state = state_;
    calls_.push_back(std::move(call));
    return calls_.back();
}

void RecordingSurface::addPathElement(std::string op, std::vector<double> args,
                                      std::vector<Point> points) {
    // record takes copies, so the originals can still be moved into the path element below.
    RecordedCall& call = record(op, args);
    call.points = points;
    path_.push_back(PathElement{std::move(op), std::move(args), std::move(points)});
}

void RecordingSurface::save() {
    record("save", {});
    stack_.push_back(state_);
}

void RecordingSurface::restore() {
    record("restore", {});
    // An unmatched restore is ignored, as a canvas does.
    if (stack_.empty()) return;
    // The entry just recorded holds the state before this step; the transform comes back along
    // with the colours and the rest.
    state_ = std::move(stack_.back());
    stack_.pop_back();
}

void RecordingSurface::translate(double dx, double dy) {
    // Recorded first, so the entry shows the transform as it was before the move.
    record("translate", {dx, dy});
    state_.transform.translate(dx, dy);
}

void RecordingSurface::rotate(double degrees) {
    record("rotate", {degrees});
    state_.transform.rotate(degrees);
}

void RecordingSurface::setStrokeColor(Rgba color) {
    record("setStrokeColor", {}, color.toHex());
    state_.strokeColor = color;
    // Without the reset an earlier gradient would still win over the new colour in paintText.
    state_.strokeGradient.reset();
}

void RecordingSurface::setStrokeGradient(const LinearGradient& gradient) {
    record("setStrokeGradient", {}, gradientText(gradient));
    state_.strokeGradient = gradient;
}

void RecordingSurface::setFillColor(Rgba color) {
    record("setFillColor", {}, color.toHex());
    state_.fillColor = color;
    state_.fillGradient.reset();
}

void RecordingSurface::setFillGradient(const LinearGradient& gradient) {
    record("setFillGradient", {}, gradientText(gradient));
    state_.fillGradient = gradient;
}

void RecordingSurface::setLineWidth(double width) {
    record("setLineWidth", {width});
    state_.lineWidth = width;
}

void RecordingSurface::setLineCap(LineCap cap) {
    // The cap is logged as its enum number: Butt 0, Round 1, Square 2. Reordering the enum would
    // change recorded args and lines.
    record("setLineCap", {static_cast<double>(cap)});
    state_.lineCap = cap;
}

void RecordingSurface::setLineJoin(LineJoin join) {
    record("setLineJoin", {static_cast<double>(join)});
    state_.lineJoin = join;
}

void RecordingSurface::setLineDash(std::span<const double> pattern) {
    // The span does not own its numbers, so they are copied into the state first and the args are
    // taken from that copy. This entry's state therefore already holds the new pattern, unlike the
    // other setters.
    state_.lineDash.assign(pattern.begin(), pattern.end());
    record("setLineDash", state_.lineDash);
}

void RecordingSurface::setShadow(Shadow shadow) {
    record("setShadow", {shadow.blur}, shadow.color.toHex());
    state_.shadow = shadow;
}

void RecordingSurface::setGlobalAlpha(double alpha) {
    record("setGlobalAlpha", {alpha});
    state_.globalAlpha = alpha;
}

void RecordingSurface::setFont(const Font& font) {
    record("setFont", {}, font.css());
    state_.font = font;
}

void RecordingSurface::setTextAlign(TextAlign align) {
    record("setTextAlign", {}, alignText(align));
    state_.textAlign = align;
}

void RecordingSurface::setTextBaseline(TextBaseline baseline) {
    record("setTextBaseline", {}, baselineText(baseline));
    state_.textBaseline = baseline;
}

void RecordingSurface::beginPath() {
    record("beginPath", {});
    // Earlier stroke and fill entries hold their own copies of the path and are not affected.
    path_.clear();
}

void RecordingSurface::moveTo(double x, double y) {
    // Mapped now, so a later translate or rotate does not move points already in the path.
    addPathElement("moveTo", {x, y}, {state_.transform.map(x, y)});
}

void RecordingSurface::lineTo(double x, double y) {
    addPathElement("lineTo", {x, y}, {state_.transform.map(x, y)});
}

void RecordingSurface::quadraticCurveTo(double cpx, double cpy, double x, double y) {
    addPathElement("quadraticCurveTo", {cpx, cpy, x, y},
                   {state_.transform.map(cpx, cpy), state_.transform.map(x, y)});
}

void RecordingSurface::arc(double cx, double cy, double radius, double startAngle,
                           double endAngle) {
    // Only the centre is mapped; radius and angles stay in args as given, and any rotation has to
    // be read from the recorded state's transform.
    addPathElement("arc", {cx, cy, radius, startAngle, endAngle}, {state_.transform.map(cx, cy)});
}

void RecordingSurface::ellipse(double cx, double cy, double radiusX, double radiusY) {
    addPathElement("ellipse", {cx, cy, radiusX, radiusY}, {state_.transform.map(cx, cy)});
}

void RecordingSurface::closePath() {
    addPathElement("closePath", {}, {});
}

void RecordingSurface::stroke() {
    RecordedCall& call = record("stroke", {}, paintText(state_, true, false, false));
    // path_ is copied, not cleared, so a fill followed by a stroke paints the same path twice.
    call.path = path_;
}

void RecordingSurface::fill() {
    RecordedCall& call = record("fill", {}, paintText(state_, false, true, false));
    call.path = path_;
}

void RecordingSurface::strokeRect(double x, double y, double width, double height) {
    RecordedCall& call =
        record("strokeRect", {x, y, width, height}, paintText(state_, true, false, false));
    const Transform& t = state_.transform;
    // Corners run from (x, y) along the width, then the height, each mapped by itself so that
    // rotation shows. After rotate(90) a 10 x 4 rectangle at the origin gives (0, 0), (0, 10),
    // (-4, 10), (-4, 0).
    call.points = {t.map(x, y), t.map(x + width, y), t.map(x + width, y + height),
                   t.map(x, y + height)};
}

void RecordingSurface::fillRect(double x, double y, double width, double height) {
    RecordedCall& call =
        record("fillRect", {x, y, width, height}, paintText(state_, false, true, false));
    const Transform& t = state_.transform;
    call.points = {t.map(x, y), t.map(x + width, y), t.map(x + width, y + height),
                   t.map(x, y + height)};
}

// In the initial state, "R1" at (5, 6) gives the line: fillText 5 6 "R1" [fill #000000 font 10px
// sans-serif left alphabetic].
void RecordingSurface::fillText(std::string_view text, double x, double y) {
    RecordedCall& call =
        record("fillText", {x, y},
               "\"" + std::string(text) + "\" " + paintText(state_, false, true, true));
    call.text = text;
    call.points = {state_.transform.map(x, y)};
}

void RecordingSurface::drawMonochromeImage(const MonochromeImage& image, double x, double y,
                                           double cellSize, Rgba lit) {
    if (expandImages_) {
        // The base version calls back into this object's save, setFillColor, fillRect and restore,
        // so those are recorded and no drawMonochromeImage entry appears.
        Surface::drawMonochromeImage(image, x, y, cellSize, lit);
        return;
    }
    double litCount = 0;
    for (std::uint8_t pixel : image.pixels) litCount += pixel != 0;
    RecordedCall& call = record(
        "drawMonochromeImage", {x, y, cellSize, litCount},
        std::to_string(image.width) + "x" + std::to_string(image.height) + " " + lit.toHex());
    call.points = {state_.transform.map(x, y)};
}

}  // namespace voltaro
