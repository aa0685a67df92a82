#include "runtime/oled_framebuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "runtime/big_integer.h"

namespace voltaro {

namespace {

// Lines no longer than this are walked as written (a longer one only on the screen's
// columns or rows); circles up to this radius walk every step, plotting only where a step
// can reach the screen; larger ones are clipped exactly.
constexpr double MAX_DIRECT_LINE_SPAN = 256;
constexpr double MAX_DIRECT_CIRCLE_RADIUS = 1024;
// Endpoints within this range keep the direct walk in 64-bit integers, and the clipped walk
// in 128-bit ones (its products stay below 2^125).
constexpr double MAX_DIRECT_COORDINATE = 2147483648.0;
constexpr double MAX_WIDE_COORDINATE = 1152921504606846976.0;  // 2^60

__extension__ typedef __int128 Wide;

// The clipped line walk's arithmetic, for Wide and for BigInteger alike.
Wide absOf(Wide v) {
    return v < 0 ? -v : v;
}
BigInteger absOf(const BigInteger& v) {
    return abs(v);
}
template <typename N>
N lesser(const N& a, const N& b) {
    return b < a ? b : a;
}
template <typename N>
N greater(const N& a, const N& b) {
    return a < b ? b : a;
}
std::pair<Wide, Wide> floorDivModOf(Wide a, Wide b) {  // b > 0
    Wide q = a / b;
    Wide r = a % b;
    if (r < 0) {
        --q;
        r += b;
    }
    return {q, r};
}
std::pair<BigInteger, BigInteger> floorDivModOf(const BigInteger& a, const BigInteger& b) {
    auto [q, r] = BigInteger::floorDivMod(a, b);
    return {std::move(q), std::move(r)};
}
std::optional<std::int64_t> int64Of(Wide v) {
    if (v < INT64_MIN || v > INT64_MAX) return std::nullopt;
    return static_cast<std::int64_t>(v);
}
std::optional<std::int64_t> int64Of(const BigInteger& v) {
    return v.toInt64();
}

// Nearest integer, halves toward plus infinity (2.5 -> 3, -2.5 -> -2).
double roundCoordinate(double v) {
    double floor = std::floor(v);
    return v - floor >= 0.5 ? floor + 1 : floor;  // exact: v - floor(v) never rounds
}

void setPixelAt(OledFramebuffer& fb, std::int64_t x, std::int64_t y, bool on) {
    if (x >= 0 && x < OLED_WIDTH && y >= 0 && y < OLED_HEIGHT) {
        fb.pixels[static_cast<std::size_t>(OLED_WIDTH * y + x)] = on ? 1 : 0;
    }
}

template <typename N>
void setPixelAt(OledFramebuffer& fb, const N& x, const N& y, bool on) {
    auto xi = int64Of(x);
    auto yi = int64Of(y);
    if (xi && yi) setPixelAt(fb, *xi, *yi, on);
}

void walkLine(OledFramebuffer& fb, std::int64_t x0, std::int64_t y0, std::int64_t x1,
              std::int64_t y1, bool on) {
    std::int64_t dx = std::llabs(x1 - x0);
    std::int64_t dy = -std::llabs(y1 - y0);
    std::int64_t sx = x0 < x1 ? 1 : -1;
    std::int64_t sy = y0 < y1 ? 1 : -1;
    std::int64_t err = dx + dy;
    while (true) {
        setPixelAt(fb, x0, y0, on);
        if (x0 == x1 && y0 == y1) return;
        std::int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// The same pixels as walkLine, visiting only the screen's columns (or rows). Along the
// major axis the walk sets one pixel per step; at major offset i the minor offset is
// floor((2 i minor + major) / (2 major)), so one division finds the first visible pixel
// and the walk's own error term carries on from there.
template <typename N>
void clipLine(OledFramebuffer& fb, const N& x0, const N& y0, const N& x1, const N& y1, bool on) {
    N a = absOf(x1 - x0);
    N b = absOf(y1 - y0);
    bool xMajor = !(a < b);
    // Name everything along the major axis p and along the minor one q.
    const N& p0 = xMajor ? x0 : y0;
    const N& q0 = xMajor ? y0 : x0;
    const N& major = xMajor ? a : b;
    const N& minor = xMajor ? b : a;
    int sp = (xMajor ? x0 < x1 : y0 < y1) ? 1 : -1;
    int sq = (xMajor ? y0 < y1 : x0 < x1) ? 1 : -1;
    std::int64_t majorLimit = (xMajor ? OLED_WIDTH : OLED_HEIGHT) - 1;
    std::int64_t minorLimit = (xMajor ? OLED_HEIGHT : OLED_WIDTH) - 1;

    const N zero(0);
    if (!(zero < major)) {
        setPixelAt(fb, x0, y0, on);
        return;
    }
    N lo = sp > 0 ? greater(zero, -p0) : greater(zero, p0 - N(majorLimit));
    N hi = sp > 0 ? lesser(major, N(majorLimit) - p0) : lesser(major, p0);
    if (hi < lo) return;
    std::int64_t count = *int64Of(hi - lo);  // at most the screen's size

    N twoMajor = major + major;
    N twoMinor = minor + minor;
    auto [offset, error] = floorDivModOf(twoMinor * lo + major, twoMajor);
    std::int64_t p = *int64Of(p0 + (sp > 0 ? lo : -lo));  // on screen by construction
    N q = q0 + (sq > 0 ? offset : -offset);
    for (std::int64_t k = 0; k <= count; ++k) {
        if (auto qi = int64Of(q); qi && *qi >= 0 && *qi <= minorLimit) {
            if (xMajor) {
                setPixelAt(fb, p, *qi, on);
            } else {
                setPixelAt(fb, *qi, p, on);
            }
        }
        p += sp;
        error += twoMinor;
        if (!(error < twoMajor)) {
            error -= twoMajor;
            q += N(sq);
        }
    }
}

bool lineMissesScreen(double x0, double y0, double x1, double y1) {
    return (x0 < 0 && x1 < 0) || (x0 >= OLED_WIDTH && x1 >= OLED_WIDTH) || (y0 < 0 && y1 < 0) ||
           (y0 >= OLED_HEIGHT && y1 >= OLED_HEIGHT);
}

// Whether a point at centre ± offset can land in [0, size) on one axis, for an offset that
// is a whole number (exact) or not (rounded: one pixel of slack).
bool offsetCanShow(double centre, double offset, int size) {
    return (centre + offset > -1 && centre + offset < size) ||
           (centre - offset > -1 && centre - offset < size);
}

// The midpoint walk, plotting only the steps whose points can reach the screen, and ending
// once no later step can: y only grows and x only shrinks, and y never passes x.
void walkCircle(OledFramebuffer& fb, double cx, double cy, double r, bool on) {
    double x = r;
    double y = 0;
    double d = 1 - r;
    // The rows cy ± y of the points (cx ± x, cy ± y) are on the screen only for y from
    // rowStart to rowReach; the columns cx ± y of (cx ± y, cy ± x) likewise.
    const double rowReach = std::max(cy, OLED_HEIGHT - 1 - cy);
    const double rowStart = std::max({0.0, -cy, cy - (OLED_HEIGHT - 1)});
    const double columnReach = std::max(cx, OLED_WIDTH - 1 - cx);
    const double columnStart = std::max({0.0, -cx, cx - (OLED_WIDTH - 1)});
    while (x >= y) {
        // (cx ± x, cy ± y) and (cx ± y, cy ± x): each pair of families dies for good once its
        // y passes the reach, or y can no longer get as far as it must (y <= x).
        const bool rowsLive = y <= rowReach && rowStart <= x;
        const bool columnsLive = y <= columnReach && columnStart <= x;
        if (!rowsLive && !columnsLive) return;
        if (rowsLive && offsetCanShow(cy, y, OLED_HEIGHT) && offsetCanShow(cx, x, OLED_WIDTH)) {
            setOledPixel(fb, cx + x, cy + y, on);
            setOledPixel(fb, cx - x, cy + y, on);
            setOledPixel(fb, cx - x, cy - y, on);
            setOledPixel(fb, cx + x, cy - y, on);
        }
        if (columnsLive && offsetCanShow(cx, y, OLED_WIDTH) && offsetCanShow(cy, x, OLED_HEIGHT)) {
            setOledPixel(fb, cx + y, cy + x, on);
            setOledPixel(fb, cx - y, cy + x, on);
            setOledPixel(fb, cx - y, cy - x, on);
            setOledPixel(fb, cx + y, cy - x, on);
        }
        y += 1;
        if (d < 0) {
            d += 2 * y + 1;
        } else {
            x -= 1;
            d += 2 * (y - x) + 1;
        }
    }
}

// The midpoint walk of a large circle, only at the steps whose pixels can reach the screen.
// With x = r - m after m inward steps, the walk's decision variable before the step to y is
// (m^2 + m + y^2 - r (2m + 1)), so m at any y is the smallest m making it negative; the
// radius is kept exact as rn / 2^s.
class CircleClipper {
  public:
    CircleClipper(OledFramebuffer& fb, double cx, double cy, double r, bool on)
        : fb_(fb),
          cx_(BigInteger::fromIntegralDouble(cx)),
          cy_(BigInteger::fromIntegralDouble(cy)),
          roundUp_(BigInteger::fromIntegralDouble(roundCoordinate(r))),
          roundDown_(BigInteger::fromIntegralDouble(-roundCoordinate(-r))),
          radius_(r),
          on_(on) {
        int exponent = 0;
        double fraction = std::frexp(r, &exponent);
        int shift = exponent - 53;
        rn_ = BigInteger::fromIntegralDouble(std::ldexp(fraction, 53));
        if (shift >= 0) {
            rn_ = BigInteger::shiftedLeft(rn_, static_cast<unsigned>(shift));
            scaleBits_ = 0;
        } else {
            scaleBits_ = static_cast<unsigned>(-shift);
        }
        scale_ = BigInteger::shiftedLeft(BigInteger(1), scaleBits_);
    }

    void run() {
        // Rows cy + y and cy - y, columns cx + y and cx - y: the y of every visible step.
        walkRange(-cy_, BigInteger(OLED_HEIGHT - 1) - cy_);
        walkRange(cy_ - BigInteger(OLED_HEIGHT - 1), cy_);
        walkRange(-cx_, BigInteger(OLED_WIDTH - 1) - cx_);
        walkRange(cx_ - BigInteger(OLED_WIDTH - 1), cx_);
    }

  private:
    bool stepsInward(const BigInteger& m, const BigInteger& y) const {
        return !((m * m + m + y * y) * scale_ < rn_ * (m + m + 1));
    }
    bool inOctant(const BigInteger& m, const BigInteger& y) const {
        return !(rn_ < (m + y) * scale_);
    }

    // Moves m to the smallest count whose decision is negative, when it is within a few
    // steps; false when it is not.
    bool settle(BigInteger& m, const BigInteger& y) const {
        for (int i = 0; i < 8; ++i) {
            if (!m.isZero() && !stepsInward(m - 1, y)) {
                m -= 1;
            } else if (stepsInward(m, y)) {
                m += 1;
            } else {
                return true;
            }
        }
        return false;
    }

    std::optional<BigInteger> inwardStepsAt(const BigInteger& y) const {
        // Smaller root of m^2 + m (1 - 2r) + y^2 - r, written without cancellation; long
        // double pins it to the unit while it is small, as it is near the axes.
        long double yl = y.toLongDouble();
        long double rl = radius_;
        long double discriminant = rl * rl + 0.25L - yl * yl;
        if (discriminant >= 0) {
            long double root = (yl * yl - rl) / (rl - 0.5L + std::sqrt(discriminant));
            long double estimate = std::max(0.0L, std::floor(root) + 1);
            if (estimate < 0x1p60L) {
                BigInteger m(static_cast<std::int64_t>(estimate));
                if (settle(m, y)) return m;
            }
        }
        // Exactly, scaled by 2^s: m = floor((2 rn - 2^s - sqrt(q)) / 2^(s+1)) + 1.
        BigInteger q =
            BigInteger(4) * rn_ * rn_ + scale_ * scale_ - BigInteger(4) * y * y * scale_ * scale_;
        if (q.isNegative()) return std::nullopt;
        BigInteger root = BigInteger::isqrt(q);
        BigInteger twoScale = scale_ + scale_;
        BigInteger m =
            BigInteger::floorDivMod(rn_ + rn_ - scale_ - root - 1, twoScale).quotient + 1;
        if (m.isNegative()) m = BigInteger(0);
        settle(m, y);
        return m;
    }

    void walkRange(BigInteger lo, const BigInteger& hi) {
        if (lo.isNegative()) lo = BigInteger(0);
        if (hi < lo) return;
        std::int64_t count = *(hi - lo).toInt64();  // at most the screen's size
        auto steps = inwardStepsAt(lo);
        if (!steps) return;
        BigInteger m = *steps;
        BigInteger y = lo;
        for (std::int64_t k = 0; k <= count; ++k) {
            if (!inOctant(m, y)) return;
            plotEight(roundUp_ - m, roundDown_ - m, y);
            y += 1;
            if (stepsInward(m, y)) m += 1;
        }
    }

    // xUp and xDown are x rounded half up and half down, for the points at cx + x and cx - x.
    void plotEight(const BigInteger& xUp, const BigInteger& xDown, const BigInteger& y) {
        setPixelAt(fb_, cx_ + xUp, cy_ + y, on_);
        setPixelAt(fb_, cx_ + y, cy_ + xUp, on_);
        setPixelAt(fb_, cx_ - y, cy_ + xUp, on_);
        setPixelAt(fb_, cx_ - xDown, cy_ + y, on_);
        setPixelAt(fb_, cx_ - xDown, cy_ - y, on_);
        setPixelAt(fb_, cx_ - y, cy_ - xDown, on_);
        setPixelAt(fb_, cx_ + y, cy_ - xDown, on_);
        setPixelAt(fb_, cx_ + xUp, cy_ - y, on_);
    }

    OledFramebuffer& fb_;
    BigInteger cx_;
    BigInteger cy_;
    BigInteger roundUp_;
    BigInteger roundDown_;
    BigInteger rn_;
    BigInteger scale_;
    unsigned scaleBits_ = 0;
    double radius_;
    bool on_;
};

}  // namespace

OledFramebuffer createOledFramebuffer() {
    return OledFramebuffer{};
}

void clearOledFramebuffer(OledFramebuffer& framebuffer) {
    framebuffer.pixels.fill(0);
    framebuffer.textCommands = {};
}

OledFramebuffer cloneOledFramebuffer(const OledFramebuffer& framebuffer) {
    return framebuffer;
}

void setOledPixel(OledFramebuffer& framebuffer, double x, double y, bool on) {
    double rx = roundCoordinate(x);
    double ry = roundCoordinate(y);
    if (rx >= 0 && rx < OLED_WIDTH && ry >= 0 && ry < OLED_HEIGHT) {
        setPixelAt(framebuffer, static_cast<std::int64_t>(rx), static_cast<std::int64_t>(ry), on);
    }
}

double drawOledLine(OledFramebuffer& framebuffer, double x0, double y0, double x1, double y1,
                    bool on) {
    x0 = roundCoordinate(x0);
    y0 = roundCoordinate(y0);
    x1 = roundCoordinate(x1);
    y1 = roundCoordinate(y1);
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) {
        return 0;
    }
    if (lineMissesScreen(x0, y0, x1, y1)) return 0;
    bool small = std::fabs(x0) <= MAX_DIRECT_COORDINATE && std::fabs(y0) <= MAX_DIRECT_COORDINATE &&
                 std::fabs(x1) <= MAX_DIRECT_COORDINATE && std::fabs(y1) <= MAX_DIRECT_COORDINATE;
    if (small && std::fabs(x1 - x0) <= MAX_DIRECT_LINE_SPAN &&
        std::fabs(y1 - y0) <= MAX_DIRECT_LINE_SPAN) {
        walkLine(framebuffer, static_cast<std::int64_t>(x0), static_cast<std::int64_t>(y0),
                 static_cast<std::int64_t>(x1), static_cast<std::int64_t>(y1), on);
        return 0;
    }
    bool wide = std::fabs(x0) <= MAX_WIDE_COORDINATE && std::fabs(y0) <= MAX_WIDE_COORDINATE &&
                std::fabs(x1) <= MAX_WIDE_COORDINATE && std::fabs(y1) <= MAX_WIDE_COORDINATE;
    if (wide) {
        clipLine<Wide>(framebuffer, static_cast<Wide>(x0), static_cast<Wide>(y0),
                       static_cast<Wide>(x1), static_cast<Wide>(y1), on);
        return 0;
    }
    clipLine(framebuffer, BigInteger::fromIntegralDouble(x0), BigInteger::fromIntegralDouble(y0),
             BigInteger::fromIntegralDouble(x1), BigInteger::fromIntegralDouble(y1), on);
    // Measured: about 9 µs, and 16 ns more per bit of the largest coordinate.
    const double largest = std::max({std::fabs(x0), std::fabs(y0), std::fabs(x1), std::fabs(y1)});
    return 9000 + 16.0 * std::ilogb(largest);
}

double drawOledRect(OledFramebuffer& framebuffer, double x, double y, double w, double h, bool on) {
    double right = x + w - 1;
    double bottom = y + h - 1;
    return drawOledLine(framebuffer, x, y, right, y, on) +
           drawOledLine(framebuffer, x, bottom, right, bottom, on) +
           drawOledLine(framebuffer, x, y, x, bottom, on) +
           drawOledLine(framebuffer, right, y, right, bottom, on);
}

void fillOledRect(OledFramebuffer& framebuffer, double x, double y, double w, double h, bool on) {
    double x0 = roundCoordinate(x);
    double y0 = roundCoordinate(y);
    // The whole numbers c with start <= c < end on the screen: the walk's columns (or rows)
    // that set a pixel. Those before the screen would be skipped one by one, and the rest
    // of a row is set at once, so a fill costs what it covers on the screen.
    auto span = [](double start, double end, int size) -> std::pair<int, int> {
        double first = std::fmax(start, 0);
        if (!(first < end) || !(first < size)) return {0, 0};  // NaN ends included
        double limit = end < size ? end : size;
        return {static_cast<int>(first), static_cast<int>(std::ceil(limit))};
    };
    auto [c0, c1] = span(x0, x0 + w, OLED_WIDTH);
    auto [r0, r1] = span(y0, y0 + h, OLED_HEIGHT);
    if (c0 >= c1) return;
    for (int row = r0; row < r1; ++row) {
        std::memset(framebuffer.pixels.data() + OLED_WIDTH * row + c0, on ? 1 : 0,
                    static_cast<std::size_t>(c1 - c0));
    }
}

double drawOledCircle(OledFramebuffer& framebuffer, double cx, double cy, double r, bool on) {
    cx = roundCoordinate(cx);
    cy = roundCoordinate(cy);
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r) || r < 0) return 0;
    if (r <= MAX_DIRECT_CIRCLE_RADIUS) {
        walkCircle(framebuffer, cx, cy, r, on);
        return 0;
    }
    // An outline far from the screen, or wholly around it, cannot reach it: every pixel of
    // the walk lies within about one pixel of the true circle.
    long double x = cx;
    long double y = cy;
    long double nearX = x - std::clamp<long double>(x, -1, OLED_WIDTH);
    long double nearY = y - std::clamp<long double>(y, -1, OLED_HEIGHT);
    long double farX = std::max<long double>(std::fabs(x + 1), std::fabs(x - OLED_WIDTH));
    long double farY = std::max<long double>(std::fabs(y + 1), std::fabs(y - OLED_HEIGHT));
    long double slack = 2 + r * 1e-12L;
    if (std::hypot(nearX, nearY) > r + slack || std::hypot(farX, farY) < r - slack) {
        return 0;
    }
    CircleClipper(framebuffer, cx, cy, r, on).run();
    // Measured: about 80 µs while the numbers fit in 32 bits; past that about 150 µs, and
    // 160 ns more per bit of the largest of centre and radius.
    const int bits = std::ilogb(std::max({std::fabs(cx), std::fabs(cy), r}));
    return bits < 31 ? 80000 : 150000 + 160.0 * bits;
}

}  // namespace voltaro
