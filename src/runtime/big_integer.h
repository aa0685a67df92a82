#pragma once
// A small arbitrary-precision signed integer. The OLED primitives use it to clip lines and
// circles whose coordinates are far off screen: any finite double is an integer of up to
// 1024 bits once rounded, and the clipping formulas multiply two of them, so neither
// doubles nor 128-bit integers would give the exact pixels of the full walk.

#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

namespace voltaro {

class BigInteger {
  public:
    BigInteger() = default;
    BigInteger(std::int64_t value);  // NOLINT(google-explicit-constructor): reads like a literal

    // value must be finite and integral.
    static BigInteger fromIntegralDouble(double value);

    bool isZero() const noexcept { return magnitude_.empty(); }
    bool isNegative() const noexcept { return negative_; }
    // The value when it fits in an int64_t.
    std::optional<std::int64_t> toInt64() const noexcept;
    // The nearest long double, or about it: for estimates only.
    long double toLongDouble() const noexcept;

    BigInteger operator-() const;
    friend BigInteger operator+(const BigInteger& a, const BigInteger& b);
    friend BigInteger operator-(const BigInteger& a, const BigInteger& b);
    friend BigInteger operator*(const BigInteger& a, const BigInteger& b);
    BigInteger& operator+=(const BigInteger& b) { return *this = *this + b; }
    BigInteger& operator-=(const BigInteger& b) { return *this = *this - b; }

    friend bool operator==(const BigInteger& a, const BigInteger& b) noexcept;
    friend std::strong_ordering operator<=>(const BigInteger& a, const BigInteger& b) noexcept;

    // Quotient rounded toward minus infinity and the matching remainder (0 <= r < d);
    // divisor must be positive.
    struct DivMod;
    static DivMod floorDivMod(const BigInteger& dividend, const BigInteger& divisor);
    // Largest integer whose square is at most n; n must not be negative.
    static BigInteger isqrt(const BigInteger& n);
    // value * 2^bits, bits >= 0.
    static BigInteger shiftedLeft(const BigInteger& value, unsigned bits);

  private:
    using Limbs = std::vector<std::uint32_t>;  // little-endian, no leading zero limbs
    BigInteger(bool negative, Limbs magnitude);
    static BigInteger make(bool negative, Limbs magnitude);

    bool negative_ = false;  // never true for zero
    Limbs magnitude_;
};

struct BigInteger::DivMod {
    BigInteger quotient;
    BigInteger remainder;
};

BigInteger abs(const BigInteger& value);
inline const BigInteger& min(const BigInteger& a, const BigInteger& b) {
    return b < a ? b : a;
}
inline const BigInteger& max(const BigInteger& a, const BigInteger& b) {
    return a < b ? b : a;
}

}  // namespace voltaro
