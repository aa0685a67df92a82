#pragma once
// Numbers from outside (files, the store, the backend) are doubles; a cast of a double that
// the integer type cannot hold is undefined behaviour, so every such conversion goes here.

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>

namespace voltaro {

// The number with its fraction dropped, when it is finite and Int holds it; none otherwise.
template <std::integral Int>
std::optional<Int> wholeNumberIn(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double whole = std::trunc(value);
    // Both bounds are powers of two, so they are exact as doubles.
    const double below = static_cast<double>(std::numeric_limits<Int>::min());
    const double above = std::ldexp(1.0, std::numeric_limits<Int>::digits);
    if (whole < below || whole >= above) return std::nullopt;
    return static_cast<Int>(whole);
}

// A rotation read from outside as whole degrees in 0..359: the fraction is dropped and the
// angle taken modulo 360, which every finite number allows (1e300 is 1e300 mod 360); a value
// that is not finite is 0. Later arithmetic on the rotation then never overflows.
inline int wholeDegrees(double value) {
    if (!std::isfinite(value)) return 0;
    double turned = std::fmod(std::trunc(value), 360.0);
    if (turned < 0) turned += 360.0;
    return wholeNumberIn<int>(turned).value_or(0);
}

}  // namespace voltaro
