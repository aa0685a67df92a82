#pragma once
// Drawing parts, wires and current dots onto a Surface, and the activity level that makes
// LEDs glow, buzzers shine and motors turn. Stateless: every frame draws from scratch.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/circuit.h"
#include "model/drawing/hit_test.h"
#include "model/drawing/surface.h"

namespace voltaro {

// One text of an OLED picture, in display pixels (top-left of the text).
struct OledText {
    double x = 0;
    double y = 0;
    std::string_view text;
    double size = 1;  // a character cell is nominally 8 x size display pixels high
    bool on = true;   // lit colour, or the screen colour over what lies below
};

// What a display shows, borrowed from its owner for one call: 128 x 64 one-byte pixels row
// by row from the top (non-zero is lit) and the texts drawn over them in order. A shorter
// pixel list shows what it has.
struct OledPicture {
    std::span<const std::uint8_t> pixels;
    std::span<const OledText> texts;
};

// An RGB LED's channel levels, each 0 to 1.
struct RgbLevels {
    double r = 0;
    double g = 0;
    double b = 0;

    bool operator==(const RgbLevels&) const = default;
};

struct DrawComponentOptions {
    bool selected = false;
    bool broken = false;
    double activity = 0;  // 0 to 1, from computeActivity
    double time = 0;      // seconds since the canvas started drawing
    std::optional<OledPicture> oledFramebuffer = std::nullopt;  // only for a driven display
    std::optional<RgbLevels> rgbActivity = std::nullopt;        // absent reads as all 0
    double boardLed = 0;  // a board's on-board "L" LED, 0 (dark) to 1 (fully lit)
    std::optional<double> toneHz = std::nullopt;  // the tone a buzzer sounds, in hertz
    // Leaves out what moves with the clock (a turning motor's rotor): the still picture that
    // drawComponentMotion completes.
    bool withoutMotion = false;
};

struct WireOptions {
    bool dashed = false;  // the wire being drawn
};

inline constexpr int OLED_PICTURE_WIDTH = 128;
inline constexpr int OLED_PICTURE_HEIGHT = 64;

// The part's symbol and terminal marks in its rotated frame, then upright: the selection
// and broken outlines, the warning sign, the value label and a sounding buzzer's frequency
// above it. The surface's state is left as it was found.
void drawComponent(Surface& surface, const Component& component,
                   const DrawComponentOptions& options = {});

// What of the part moves with the clock, as drawComponent draws it: a turning motor's rotor;
// nothing for other parts. Nothing drawComponent draws after the rotor overlaps it, so drawn
// over the picture made with withoutMotion it gives the whole picture.
void drawComponentMotion(Surface& surface, const Component& component,
                         const DrawComponentOptions& options);

void drawWire(Surface& surface, Point from, Point to, const WireOptions& options = {});

// Dots 24 pixels apart drifting from `from` towards `to` for a positive current (and back
// for a negative one), faster for larger currents; nothing below 1 µA.
void drawCurrentFlow(Surface& surface, Point from, Point to, double current, double seconds);

// The box every dot drawCurrentFlow draws for this current lies in, antialiased edges
// aside; none when it draws no dots.
std::optional<Bounds> currentFlowBounds(Point from, Point to, double current);

// The dots' speed in pixels per second for a current in amperes.
double currentFlowSpeed(double current);

// 0 to 1 from the part's current: LEDs full at 20 mA, motors at 50 mA, buzzers at 30 mA;
// every other type 0. The sign of the current does not matter.
double computeActivity(std::string_view type, double current);

// A tone's frequency as the canvas writes it: whole hertz, "440 Hz"; empty for one that is
// not a positive finite number.
std::string formatToneLabel(double hz);

}  // namespace voltaro
