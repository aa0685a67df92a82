#pragma once
// The 2-D vector surface that parts, wires and current dots are drawn onto. It follows the
// model of an HTML canvas context so that a QPainter (ui/), a recorder (tests) or a null
// surface (benchmarks) can stand behind it.
//
// Coordinates are canvas pixels, x right and y down. Angles are radians for arcs and
// degrees for rotate(); both turn clockwise on screen (positive angles turn +x towards +y).
// Colours are 8-bit RGBA values; Rgba::hex reads the "#rrggbb" form used everywhere in the
// drawing code.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace voltaro {

struct Point {
    double x = 0;
    double y = 0;

    bool operator==(const Point&) const = default;
};

struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;

    // "#rrggbb" (or "#rrggbbaa"); anything unreadable gives opaque black.
    static constexpr Rgba hex(std::string_view text) {
        auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return Rgba{};
        int bytes[4] = {0, 0, 0, 255};
        for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
            int high = digit(text[i + 1]);
            int low = digit(text[i + 2]);
            if (high < 0 || low < 0) return Rgba{};
            bytes[i / 2] = high * 16 + low;
        }
        return Rgba{static_cast<std::uint8_t>(bytes[0]), static_cast<std::uint8_t>(bytes[1]),
                    static_cast<std::uint8_t>(bytes[2]), static_cast<std::uint8_t>(bytes[3])};
    }

    // "#rrggbb", with "aa" appended when not opaque.
    std::string toHex() const;

    bool operator==(const Rgba&) const = default;
};

struct GradientStop {
    double offset = 0;  // 0 to 1 along the gradient line
    Rgba color;

    bool operator==(const GradientStop&) const = default;
};

// A linear gradient from (x0, y0) to (x1, y1) in the frame current when it is used.
struct LinearGradient {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    std::vector<GradientStop> stops;

    bool operator==(const LinearGradient&) const = default;
};

enum class FontFamily { SansSerif, Monospace };

struct Font {
    double pixelSize = 10;
    bool bold = false;
    FontFamily family = FontFamily::SansSerif;

    // The CSS shorthand, e.g. "bold 10px sans-serif".
    std::string css() const;

    bool operator==(const Font&) const = default;
};

enum class TextAlign { Left, Center, Right };
// Top: the text hangs below y; Middle: y is the middle of the em box; Alphabetic: y is the
// baseline letters sit on.
enum class TextBaseline { Top, Middle, Alphabetic };
enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

// A soft shadow under everything filled or stroked while it is set; blur 0 means none.
struct Shadow {
    Rgba color{0, 0, 0, 0};
    double blur = 0;

    bool operator==(const Shadow&) const = default;
};

// A width x height grid of one-byte pixels, row by row from the top; non-zero is lit.
struct MonochromeImage {
    std::span<const std::uint8_t> pixels;
    int width = 0;
    int height = 0;
};

// The drawing state saved by save() and brought back by restore() is everything set through
// a setter below plus the transform. The current path is not part of it. Initial state:
// black stroke and fill, width 1, butt caps, miter joins, no dashes, no shadow, opacity 1,
// "10px sans-serif", left-aligned, alphabetic baseline, identity transform.
class Surface {
  public:
    virtual ~Surface() = default;

    virtual void save() = 0;
    virtual void restore() = 0;

    virtual void translate(double dx, double dy) = 0;
    virtual void rotate(double degrees) = 0;

    virtual void setStrokeColor(Rgba color) = 0;
    virtual void setStrokeGradient(const LinearGradient& gradient) = 0;
    virtual void setFillColor(Rgba color) = 0;
    virtual void setFillGradient(const LinearGradient& gradient) = 0;
    virtual void setLineWidth(double width) = 0;
    virtual void setLineCap(LineCap cap) = 0;
    virtual void setLineJoin(LineJoin join) = 0;
    // Alternating on and off lengths; empty means solid.
    virtual void setLineDash(std::span<const double> pattern) = 0;
    virtual void setShadow(Shadow shadow) = 0;
    // Multiplies the alpha of everything drawn; 0 to 1.
    virtual void setGlobalAlpha(double alpha) = 0;
    virtual void setFont(const Font& font) = 0;
    virtual void setTextAlign(TextAlign align) = 0;
    virtual void setTextBaseline(TextBaseline baseline) = 0;

    // Path building. moveTo starts a subpath; lineTo and quadraticCurveTo extend it (from
    // (x, y) itself when there is no current point). arc joins the current point, if any,
    // to its start with a straight line, then runs clockwise from startAngle to endAngle;
    // ellipse adds a closed subpath of its own.
    virtual void beginPath() = 0;
    virtual void moveTo(double x, double y) = 0;
    virtual void lineTo(double x, double y) = 0;
    virtual void quadraticCurveTo(double cpx, double cpy, double x, double y) = 0;
    virtual void arc(double cx, double cy, double radius, double startAngle, double endAngle) = 0;
    virtual void ellipse(double cx, double cy, double radiusX, double radiusY) = 0;
    virtual void closePath() = 0;
    virtual void stroke() = 0;
    virtual void fill() = 0;

    // Rectangles leave the current path alone.
    virtual void strokeRect(double x, double y, double width, double height) = 0;
    virtual void fillRect(double x, double y, double width, double height) = 0;

    // UTF-8 text in the current font, placed by the current alignment and baseline.
    virtual void fillText(std::string_view text, double x, double y) = 0;

    // Every lit pixel of the image as a filled cellSize x cellSize square in `lit`, the
    // pixel at column c and row r at (x + cellSize c, y + cellSize r). The default does
    // exactly that with fillRect; a surface may blit a scaled image instead as long as the
    // squares land in the same places.
    virtual void drawMonochromeImage(const MonochromeImage& image, double x, double y,
                                     double cellSize, Rgba lit);
};

}  // namespace voltaro
