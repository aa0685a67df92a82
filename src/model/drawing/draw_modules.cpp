// Symbols of the multi-pin parts: the board, the OLED display, the ultrasonic sensor and the
// RGB LED.

#include <algorithm>
#include <cmath>

#include "model/drawing/draw_pieces.h"
#include "model/drawing/symbols.h"
#include "model/parts/terminal_layout.h"

namespace voltaro::drawing {

namespace {

// Past this a text is far larger than the whole screen; the cap keeps a wild size from a
// sketch from reaching the renderer.
constexpr double MAX_OLED_FONT_PIXELS = 200;

// The on-board "L" LED: a small box near the board's top edge, between the pin labels.
constexpr double BOARD_LED_X = -6;
constexpr double BOARD_LED_Y = -132;
constexpr double BOARD_LED_WIDTH = 12;
constexpr double BOARD_LED_HEIGHT = 7;

double level(double value) {
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0;
}

// Right-aligned `gap` pixels left of each pin, as the display, sensor and RGB LED show them.
void pinLabelsOnLeft(Surface& s, std::string_view type, double gap) {
    s.setFont(sans(8));
    s.setTextAlign(TextAlign::Right);
    s.setTextBaseline(TextBaseline::Middle);
    for (const TerminalPlacement& pin : terminalLayout(type)) {
        if (pin.label) s.fillText(*pin.label, pin.x - gap, pin.y);
    }
}

void oledContents(Surface& s, const OledPicture& picture) {
    constexpr double scale = 0.75;  // 128 x 64 display pixels onto the 96 x 48 screen
    s.drawMonochromeImage(MonochromeImage{picture.pixels, OLED_PICTURE_WIDTH, OLED_PICTURE_HEIGHT},
                          -48, -24, scale, LIT_PIXEL_COLOR);
    if (picture.texts.empty()) return;
    s.save();
    s.setTextAlign(TextAlign::Left);
    s.setTextBaseline(TextBaseline::Top);
    for (const OledText& command : picture.texts) {
        if (!std::isfinite(command.x) || !std::isfinite(command.y)) continue;
        double size = std::isfinite(command.size) ? command.size : 1;
        double pixels = std::min(MAX_OLED_FONT_PIXELS, std::max(6.0, 8 * size * scale));
        s.setFont(Font{pixels, false, FontFamily::Monospace});
        s.setFillColor(command.on ? LIT_PIXEL_COLOR : SCREEN_COLOR);
        s.fillText(command.text, -48 + scale * command.x, -24 + scale * command.y);
    }
    s.restore();
}

std::uint8_t channel(double value) {
    return static_cast<std::uint8_t>(std::round(255 * level(value)));
}

}  // namespace

namespace symbols {

void esp32(const SymbolContext& c) {
    Surface& s = c.surface;
    s.strokeRect(-70, -160, 140, 320);
    text(s, "ESP32", 0, 4, sans(11, true));
    // The on-board LED on D13, marked "L" as on the real boards.
    const double lit = level(c.options.boardLed);
    if (lit > 0) {
        s.save();
        s.setGlobalAlpha(0.35 + 0.65 * lit);
        s.setFillColor(BOARD_LED_COLOR);
        s.setShadow(Shadow{BOARD_LED_COLOR, 4 + 6 * lit});
        s.fillRect(BOARD_LED_X, BOARD_LED_Y, BOARD_LED_WIDTH, BOARD_LED_HEIGHT);
        s.restore();
    }
    s.save();
    s.setLineWidth(1);
    s.strokeRect(BOARD_LED_X, BOARD_LED_Y, BOARD_LED_WIDTH, BOARD_LED_HEIGHT);
    s.restore();
    text(s, "L", BOARD_LED_X - 7, BOARD_LED_Y + BOARD_LED_HEIGHT / 2, sans(9, true));
    s.setFont(sans(8));
    s.setTextBaseline(TextBaseline::Middle);
    for (const TerminalPlacement& pin : terminalLayout("esp32")) {
        if (!pin.label) continue;
        bool leftColumn = pin.x < 0;
        s.setTextAlign(leftColumn ? TextAlign::Right : TextAlign::Left);
        s.fillText(*pin.label, leftColumn ? pin.x - 6 : pin.x + 6, pin.y);
    }
}

void oled96(const SymbolContext& c) {
    Surface& s = c.surface;
    s.strokeRect(-52, -28, 104, 56);
    s.save();
    s.setFillColor(SCREEN_COLOR);
    s.fillRect(-48, -24, 96, 48);
    s.restore();
    if (c.options.oledFramebuffer) oledContents(s, *c.options.oledFramebuffer);
    pinLabelsOnLeft(s, "oled96", 6);
}

void ultrasonic(const SymbolContext& c) {
    Surface& s = c.surface;
    s.strokeRect(-30, -21, 60, 42);
    strokeCircle(s, -10, 0, 8);
    strokeCircle(s, 10, 0, 8);
    pinLabelsOnLeft(s, "ultrasonic", 6);
}

void rgbled(const SymbolContext& c) {
    Surface& s = c.surface;
    RgbLevels levels = c.options.rgbActivity.value_or(RgbLevels{});
    if (level(levels.r) > 0 || level(levels.g) > 0 || level(levels.b) > 0) {
        Rgba mixed{channel(levels.r), channel(levels.g), channel(levels.b), 255};
        s.save();
        s.setFillColor(mixed);
        s.setShadow(Shadow{mixed, 10});
        fillCircle(s, 0, 0, 16);
        s.restore();
    }
    strokeCircle(s, 0, 0, 16);
    pinLabelsOnLeft(s, "rgbled", 20);
}

}  // namespace symbols

}  // namespace voltaro::drawing
