/*
 * Draws the lines, circles and texts that part symbols are put together from, and finds a part's
 * own symbol through its catalogue entry. The pieces work in the part's frame, where the leads end
 * at x = -40 and x = 40. Those that stroke or fill begin a new path, which drops any path the
 * caller had under way, and apart from the rotor they use the colours already set on the surface.
 */
#include "model/drawing/draw_pieces.h"

#include <cmath>
#include <numbers>

#include "model/parts/catalog.h"
#include "model/parts/part_specs.h"
#include "model/parts/properties.h"

namespace voltaro::drawing {

bool isClosed(const Component& component) {
    // A stored false counts as a value and is kept; the type's starting state is used only when
    // there is no value.
    return boolProperty(component.properties, "closed").value_or(!startsOpen(component.type));
}

void line(Surface& s, double x0, double y0, double x1, double y1) {
    s.beginPath();
    s.moveTo(x0, y0);
    s.lineTo(x1, y1);
    s.stroke();
}

void strokeCircle(Surface& s, double cx, double cy, double r) {
    s.beginPath();
    s.arc(cx, cy, r, 0, 2 * std::numbers::pi);
    s.stroke();
}

void fillCircle(Surface& s, double cx, double cy, double r) {
    s.beginPath();
    s.arc(cx, cy, r, 0, 2 * std::numbers::pi);
    s.fill();
}

Font sans(double pixelSize, bool bold) {
    return Font{pixelSize, bold, FontFamily::SansSerif};
}

void text(Surface& s, std::string_view content, double x, double y, Font font, TextAlign align,
          TextBaseline baseline) {
    // The font, alignment and baseline stay set on the surface afterwards, so a caller that needs
    // the old ones must save and restore around the call.
    s.setFont(font);
    s.setTextAlign(align);
    s.setTextBaseline(baseline);
    s.fillText(content, x, y);
}

// The gap is half the width left for the body: 12 leaves x = -12 to 12 open between the two leads.
void leads(Surface& s, double gap) {
    s.beginPath();
    s.moveTo(-40, 0);
    s.lineTo(-gap, 0);
    s.moveTo(gap, 0);
    s.lineTo(40, 0);
    s.stroke();
}

void zigzag(Surface& s) {
    static constexpr double points[][2] = {{-24, 0}, {-24, -12}, {-16, 12}, {-8, -12}, {0, 12},
                                           {8, -12}, {16, 12},   {24, -12}, {24, 0},   {40, 0}};
    s.beginPath();
    s.moveTo(-40, 0);
    for (const auto& p : points) s.lineTo(p[0], p[1]);
    s.stroke();
}

void diodeBase(Surface& s) {
    leads(s, 12);
    line(s, 12, -12, 12, 12);
}

void diodeTrianglePath(Surface& s) {
    // Only builds the path. The caller strokes it, and may fill it first, without building it
    // again.
    s.beginPath();
    s.moveTo(-12, -12);
    s.lineTo(-12, 12);
    s.lineTo(12, 0);
    s.closePath();
}

void contacts(Surface& s) {
    leads(s, 16);
    fillCircle(s, -16, 0, 3);
    fillCircle(s, 16, 0, 3);
}

void roundBody(Surface& s, std::string_view letter) {
    leads(s, 18);
    strokeCircle(s, 0, 0, 18);
    if (!letter.empty()) text(s, letter, 0, 1, sans(13, true));
}

void motorRotor(Surface& s, double activity, double seconds) {
    // The angle is in radians and follows from the clock alone, with no state kept between frames:
    // full activity turns at 6 radians per second, a little under one turn.
    const double angle = 6 * seconds * activity;
    if (!(activity > 0) || !std::isfinite(angle)) return;
    s.save();
    s.setStrokeColor(FLOW_COLOR);
    s.setLineWidth(2);
    line(s, 0, 0, 14 * std::cos(angle), 14 * std::sin(angle));
    s.restore();
}

void polaritySigns(Surface& s) {
    text(s, "\u2212", -32, -24, sans(12, true));
    text(s, "+", 32, -24, sans(12, true));
}

void cell(Surface& s) {
    // The short bar on the left is the minus side and the long bar on the right the plus side,
    // matching the signs.
    leads(s, 12);
    line(s, -12, -8, -12, 8);
    line(s, 12, -16, 12, 16);
    polaritySigns(s);
}

void lightArrows(Surface& s) {
    for (double x0 : {-6.0, 6.0}) {
        s.beginPath();
        s.moveTo(x0 - 8, -26);
        s.lineTo(x0, -18);
        s.moveTo(x0 - 3, -20);
        s.lineTo(x0, -18);
        s.moveTo(x0 - 6, -21);
        s.lineTo(x0, -18);
        s.stroke();
    }
}

void drawSymbol(const SymbolContext& context) {
    // A type without a catalogue entry and an entry without a drawer both draw nothing.
    const PartSpec* spec = findPartSpec(context.component.type);
    if (spec != nullptr && spec->draw != nullptr) spec->draw(context);
}

}  // namespace voltaro::drawing
