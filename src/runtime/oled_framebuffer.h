#pragma once
// The 128 x 64 monochrome picture of the OLED display part: pixels plus text commands.
// Text is not rasterised; the canvas draws the commands over the pixels.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace voltaro {

inline constexpr int OLED_WIDTH = 128;
inline constexpr int OLED_HEIGHT = 64;

struct OledTextCommand {
    double x = 0;      // left edge, the cursor at the time of printing (not rounded)
    double y = 0;      // top edge
    std::string text;  // UTF-8
    double size = 1;   // a character cell is nominally 6 size wide and 8 size high
    bool on = true;    // lit colour, or dark over whatever is below

    bool operator==(const OledTextCommand&) const = default;
};

struct OledFramebuffer {
    // Row by row from the top: pixel (x, y) is at index OLED_WIDTH * y + x; 1 is lit.
    std::array<std::uint8_t, OLED_WIDTH * OLED_HEIGHT> pixels{};
    // The texts printed since the last clear, oldest first.
    std::vector<OledTextCommand> textCommands;

    bool pixel(int x, int y) const { return pixels[OLED_WIDTH * y + x] != 0; }
    bool operator==(const OledFramebuffer&) const = default;
};

OledFramebuffer createOledFramebuffer();
void clearOledFramebuffer(OledFramebuffer& framebuffer);
// A plain copy: the framebuffer is a value, so later changes to either side stay apart.
OledFramebuffer cloneOledFramebuffer(const OledFramebuffer& framebuffer);

// Coordinates round to the nearest integer, halves toward plus infinity. Pixels off the
// screen, or at a coordinate that is not finite, are skipped. A primitive with a coordinate
// or size that is not finite draws nothing; far-off-screen ones are clipped before the
// walk, with exactly the on-screen pixels of the full walk, so that a call costs about a
// screen's worth of steps. Lines, rectangles and circles return an estimate of the
// nanoseconds spent beyond that on exact big-number arithmetic (coordinates past 2^60,
// circles larger than 1024 whose outline meets the screen), 0 when there was none.
void setOledPixel(OledFramebuffer& framebuffer, double x, double y, bool on);
double drawOledLine(OledFramebuffer& framebuffer, double x0, double y0, double x1, double y1,
                    bool on);
double drawOledRect(OledFramebuffer& framebuffer, double x, double y, double w, double h, bool on);
void fillOledRect(OledFramebuffer& framebuffer, double x, double y, double w, double h, bool on);
double drawOledCircle(OledFramebuffer& framebuffer, double cx, double cy, double r, bool on);

}  // namespace voltaro
