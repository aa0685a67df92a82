/*
 * Gives the text forms of colours and fonts, and the default way to draw a one-colour image as
 * squares using only the surface's own virtual calls.
 */
#include "model/drawing/surface.h"

#include <algorithm>
#include <cstdio>

namespace voltaro {

std::string Rgba::toHex() const {
    // Room for '#', eight hex digits and the terminating zero.
    char text[10];
    if (a == 255) {
        std::snprintf(text, sizeof text, "#%02x%02x%02x", r, g, b);
    } else {
        std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", r, g, b, a);
    }
    return text;
}

std::string Font::css() const {
    char size[32];
    std::snprintf(size, sizeof size, "%gpx", pixelSize);
    std::string text = bold ? "bold " : "";
    text += size;
    text += family == FontFamily::Monospace ? " monospace" : " sans-serif";
    return text;
}

void Surface::drawMonochromeImage(const MonochromeImage& image, double x, double y, double cellSize,
                                  Rgba lit) {
    if (image.width <= 0 || image.height <= 0) return;
    const std::size_t width = static_cast<std::size_t>(image.width);
    // The smaller count wins, so a short pixel span is not read past its end and surplus pixels
    // are ignored.
    const std::size_t count =
        std::min(image.pixels.size(), width * static_cast<std::size_t>(image.height));
    // Paired with restore() below so the caller's fill survives.
    save();
    setFillColor(lit);
    for (std::size_t i = 0; i < count; ++i) {
        if (image.pixels[i] == 0) continue;
        fillRect(x + cellSize * static_cast<double>(i % width),
                 y + cellSize * static_cast<double>(i / width), cellSize, cellSize);
    }
    restore();
}

}  // namespace voltaro
