// Symbols of the two-terminal parts: sources, resistive parts, diodes, switches, outputs,
// meters and ground.

#include <cmath>
#include <numbers>
#include <string>

#include "model/drawing/draw_pieces.h"
#include "model/drawing/symbols.h"
#include "model/parts/properties.h"

namespace voltaro::drawing {

namespace {

constexpr double PI = std::numbers::pi;

struct LedLook {
    Rgba color;
    bool gradient = false;  // rgb: red to green to blue across the triangle
};

// Keys must match exactly, case included: "Blue" falls through to red.
LedLook ledLook(std::string_view colorKey) {
    if (colorKey == "yellow") return {Rgba::hex("#eab308")};
    if (colorKey == "green") return {Rgba::hex("#22c55e")};
    if (colorKey == "blue") return {Rgba::hex("#3b82f6")};
    if (colorKey == "white") return {Rgba::hex("#e5e7eb")};
    if (colorKey == "infrared") return {Rgba::hex("#7f1d1d")};
    if (colorKey == "rgb") return {Rgba::hex("#a855f7"), true};  // the colour is its glow
    return {Rgba::hex("#ef4444")};                               // red, and unknown keys
}

// Runs from x = -12 to 12, the width of the diode triangle, so red starts at its flat side and
// blue ends at its tip. The coordinates are in the part's frame.
LinearGradient rgbGradient() {
    return LinearGradient{
        -12,
        0,
        12,
        0,
        {{0, Rgba::hex("#ef4444")}, {0.5, Rgba::hex("#22c55e")}, {1, Rgba::hex("#3b82f6")}}};
}

void outlinedDiode(Surface& s) {
    diodeBase(s);
    diodeTrianglePath(s);
    s.stroke();
}

}  // namespace

namespace symbols {

void battery(const SymbolContext& c) {
    cell(c.surface);
}

void solarcell(const SymbolContext& c) {
    Surface& s = c.surface;
    cell(s);
    strokeCircle(s, 0, -16, 4);
    s.beginPath();
    // Six rays, 60 degrees apart, leave a gap around the circle of radius 4 by running from radius
    // 7 to 10. For k = 1 the ray goes from about (3.5, -9.9) to (5, -7.3).
    for (int k = 0; k < 6; ++k) {
        double angle = k * PI / 3;
        s.moveTo(7 * std::cos(angle), -16 + 7 * std::sin(angle));
        s.lineTo(10 * std::cos(angle), -16 + 10 * std::sin(angle));
    }
    s.stroke();
}

void currentsource(const SymbolContext& c) {
    Surface& s = c.surface;
    leads(s, 18);
    strokeCircle(s, 0, 0, 18);
    // The arrow's head is at (10, 0), so it points towards the plus sign on the right.
    s.beginPath();
    s.moveTo(-10, 0);
    s.lineTo(10, 0);
    s.moveTo(10, 0);
    s.lineTo(4, -6);
    s.moveTo(10, 0);
    s.lineTo(4, 6);
    s.stroke();
    polaritySigns(s);
}

void resistor(const SymbolContext& c) {
    zigzag(c.surface);
}

void potentiometer(const SymbolContext& c) {
    Surface& s = c.surface;
    zigzag(s);
    s.beginPath();
    s.moveTo(-20, 20);
    s.lineTo(20, -20);
    s.moveTo(20, -20);
    s.lineTo(13, -18);
    s.moveTo(20, -20);
    s.lineTo(18, -13);
    s.stroke();
}

void rheostat(const SymbolContext& c) {
    Surface& s = c.surface;
    zigzag(s);
    s.beginPath();
    s.moveTo(0, 22);
    s.lineTo(0, 6);
    s.moveTo(0, 6);
    s.lineTo(-4, 12);
    s.moveTo(0, 6);
    s.lineTo(4, 12);
    s.stroke();
}

void photoresistor(const SymbolContext& c) {
    Surface& s = c.surface;
    zigzag(s);
    s.beginPath();
    // With y growing downwards, angles between PI and 2 PI lie above the centre, so this arc
    // curves over the zigzag with its top at (0, -22).
    s.arc(0, 0, 22, 1.15 * PI, 1.85 * PI);
    s.stroke();
    lightArrows(s);
}

void thermistor(const SymbolContext& c) {
    zigzag(c.surface);
    text(c.surface, "t\u00b0", 0, -20, sans(11));
}

void forcesensor(const SymbolContext& c) {
    Surface& s = c.surface;
    zigzag(s);
    s.beginPath();
    s.moveTo(-10, -20);
    s.lineTo(0, -12);
    s.lineTo(10, -20);
    s.stroke();
}

void varistor(const SymbolContext& c) {
    Surface& s = c.surface;
    leads(s, 16);
    s.beginPath();
    // The horizontal radius equals the gap given to leads, so the ellipse meets both lead ends; a
    // change to one needs the same change to the other.
    s.ellipse(0, 0, 16, 12);
    s.stroke();
    line(s, -8, 8, 8, -8);
}

void soundsensor(const SymbolContext& c) {
    Surface& s = c.surface;
    zigzag(s);
    // Three arcs around one centre, open to the sides, with their tops at y = -24, -29 and -34.
    for (double radius : {6.0, 11.0, 16.0}) {
        s.beginPath();
        s.arc(0, -18, radius, 1.2 * PI, 1.8 * PI);
        s.stroke();
    }
}

void gassensor(const SymbolContext& c) {
    zigzag(c.surface);
    text(c.surface, "gas", 0, -18, sans(9));
}

void led(const SymbolContext& c) {
    Surface& s = c.surface;
    // Drawn before the LED's colour is set, so the leads and the bar keep the part's colour,
    // selected or not.
    diodeBase(s);
    std::string colorKey = textProperty(c.component.properties, "color").value_or("red");
    LedLook look = ledLook(colorKey);
    double a = c.activity;

    // This outer save confines the LED's colour or gradient to the triangle; the "IR" text and the
    // terminal marks come after its restore.
    s.save();
    if (look.gradient) {
        s.setStrokeGradient(rgbGradient());
        s.setFillGradient(rgbGradient());
    } else {
        s.setStrokeColor(look.color);
        s.setFillColor(look.color);
    }
    // The fill and the later stroke share this one path, so nothing between them may begin
    // another.
    diodeTrianglePath(s);
    // An idle LED is only an outline. The glow starts from a visible base, so even a faint current
    // shows: activity 0.5 gives a blur of 14 and an alpha of 0.7.
    if (a > 0) {
        s.save();
        s.setShadow(Shadow{look.color, 8 + 12 * a});
        s.setGlobalAlpha(0.4 + 0.6 * a);
        s.fill();
        // Drops the shadow and the alpha before the stroke, so the outline looks the same at any
        // brightness.
        s.restore();
    }
    s.stroke();
    s.restore();

    if (colorKey == "infrared") {
        s.save();
        s.setFillColor(LABEL_COLOR);
        text(s, "IR", 0, -18, sans(8));
        s.restore();
    }
}

void diode(const SymbolContext& c) {
    outlinedDiode(c.surface);
}

void zener(const SymbolContext& c) {
    Surface& s = c.surface;
    outlinedDiode(s);
    // The ends of the bar bend opposite ways, the upper one to the right and the lower one to the
    // left, which tells this symbol from the plain diode.
    s.beginPath();
    s.moveTo(12, -12);
    s.lineTo(16, -16);
    s.moveTo(12, 12);
    s.lineTo(8, 16);
    s.stroke();
}

void schottky(const SymbolContext& c) {
    Surface& s = c.surface;
    outlinedDiode(s);
    // Each end of the bar turns twice to form a squared hook, the upper one on the right and the
    // lower one on the left.
    s.beginPath();
    s.moveTo(12, -12);
    s.lineTo(16, -12);
    s.lineTo(16, -8);
    s.moveTo(12, 12);
    s.lineTo(8, 12);
    s.lineTo(8, 16);
    s.stroke();
}

void photodiode(const SymbolContext& c) {
    outlinedDiode(c.surface);
    lightArrows(c.surface);
}

void switchPart(const SymbolContext& c) {
    contacts(c.surface);
    if (isClosed(c.component)) {
        line(c.surface, -16, 0, 16, 0);
    } else {
        // The open lever stays on the left contact and its free end rises to (12, -14), clear of
        // the right one.
        line(c.surface, -16, 0, 12, -14);
    }
}

void toggle(const SymbolContext& c) {
    contacts(c.surface);
    // The lever and the knob share this end point, so the knob follows the lever in both states.
    double endX = 16;
    double endY = 0;
    if (!isClosed(c.component)) {
        endX = 10;
        endY = -16;
    }
    line(c.surface, -16, 0, endX, endY);
    fillCircle(c.surface, endX, endY, 3);
}

void rocker(const SymbolContext& c) {
    Surface& s = c.surface;
    leads(s, 16);
    s.strokeRect(-16, -10, 32, 20);
    // The bar lies on an edge of the box, thickening the top one when closed and the bottom one
    // when open. Both values must follow the box's half height of 10.
    double y = isClosed(c.component) ? -10 : 10;
    line(s, -10, y, 10, y);
}

void pushbutton(const SymbolContext& c) {
    Surface& s = c.surface;
    contacts(s);
    line(s, -6, -14, 6, -14);
    // The cap stays at y = -14 in both states; only the stem's reach towards the contacts changes,
    // from -8 open to -3 pressed.
    line(s, 0, -14, 0, isClosed(c.component) ? -3 : -8);
}

void limitswitch(const SymbolContext& c) {
    Surface& s = c.surface;
    contacts(s);
    bool closed = isClosed(c.component);
    double y = closed ? -2 : -14;
    // Closed, the lever lies level at y = -2; open, it slopes from (-16, -14) down to (16, 0). The
    // small circle moves with its left end.
    line(s, -16, y, 16, closed ? -2 : 0);
    strokeCircle(s, -16, y, 3);
}

void fuse(const SymbolContext& c) {
    Surface& s = c.surface;
    leads(s, 16);
    s.strokeRect(-16, -8, 32, 16);
    if (isClosed(c.component)) {
        line(s, -16, 0, 16, 0);
    } else {
        // A blown fuse leaves a gap from x = -4 to 4, and its right piece hangs down to y = 6 so
        // the break stands out.
        line(s, -16, 0, -4, 0);
        line(s, 4, 6, 16, 0);
    }
}

void breaker(const SymbolContext& c) {
    Surface& s = c.surface;
    leads(s, 16);
    s.strokeRect(-16, -10, 32, 20);
    if (isClosed(c.component)) {
        line(s, -16, 0, 16, 0);
    } else {
        line(s, -16, 0, 6, -8);
    }
}

void reedswitch(const SymbolContext& c) {
    Surface& s = c.surface;
    contacts(s);
    bool closed = isClosed(c.component);
    if (closed) {
        line(s, -16, 0, 16, 0);
    } else {
        line(s, -16, 0, 12, -10);
    }
    // The open lever rises to y = -10, so the text moves up by 8 to keep clear of it.
    text(s, "N S", 0, closed ? -14 : -22, sans(9));
}

void tiltswitch(const SymbolContext& c) {
    Surface& s = c.surface;
    contacts(s);
    s.strokeRect(-14, -12, 28, 24);
    // The ball has radius 4, and both positions keep it within the 28 x 24 housing.
    if (isClosed(c.component)) {
        fillCircle(s, 0, 4, 4);
    } else {
        fillCircle(s, 8, -2, 4);
    }
}

void jumper(const SymbolContext& c) {
    Surface& s = c.surface;
    s.beginPath();
    s.moveTo(-40, 0);
    s.lineTo(-10, 0);
    // The curve reaches only half way to its control point, so the bridge peaks at y = -7. The
    // path is the same whatever the part's state.
    s.quadraticCurveTo(0, -14, 10, 0);
    s.lineTo(40, 0);
    s.stroke();
}

void buzzer(const SymbolContext& c) {
    Surface& s = c.surface;
    double a = c.activity;
    if (a > 0) {
        s.save();
        // The shadow set here applies to all that roundBody draws: leads, circle and note.
        // Activity 0.5 gives a blur of 11.
        s.setShadow(Shadow{BUZZER_GLOW_COLOR, 6 + 10 * a});
    }
    roundBody(s, "\u266a");
    // Uses the same condition as the save above, so that saves and restores stay paired.
    if (a > 0) s.restore();
}

void motor(const SymbolContext& c) {
    roundBody(c.surface, "M");
    // The rotor comes last, over the letter, so adding it later through drawComponentMotion keeps
    // the same order.
    if (!c.options.withoutMotion) motorRotor(c.surface, c.activity, c.options.time);
}

void lightbulb(const SymbolContext& c) {
    Surface& s = c.surface;
    // No letter, which leaves the circle free for the cross; its ends are about 12.7 from the
    // centre, inside the radius of 18.
    roundBody(s, "");
    s.beginPath();
    s.moveTo(-9, -9);
    s.lineTo(9, 9);
    s.moveTo(9, -9);
    s.lineTo(-9, 9);
    s.stroke();
}

void ammeter(const SymbolContext& c) {
    roundBody(c.surface, "A");
}
void voltmeter(const SymbolContext& c) {
    roundBody(c.surface, "V");
}

void ground(const SymbolContext& c) {
    Surface& s = c.surface;
    s.beginPath();
    // One unbroken line joins both lead ends, so either side shows as grounded; the bars below it
    // narrow from 32 to 22 to 12.
    s.moveTo(-40, 0);
    s.lineTo(40, 0);
    s.moveTo(0, 0);
    s.lineTo(0, 12);
    s.moveTo(-16, 12);
    s.lineTo(16, 12);
    s.moveTo(-11, 18);
    s.lineTo(11, 18);
    s.moveTo(-6, 24);
    s.lineTo(6, 24);
    s.stroke();
}

}  // namespace symbols

}  // namespace voltaro::drawing
