/*
 * Does exact signed integer arithmetic on a sign flag plus 32-bit limbs, lowest limb first. The
 * functions in the unnamed namespace work on magnitudes alone; the BigInteger operators pick among
 * them by sign and size and pass raw results through make. Trimmed limbs and a non-negative zero
 * give each value a single representation, which comparison, bit length and equality rely on.
 * Division is built from shift, compare and subtract, and isqrt in turn from floorDivMod.
 */
#include "runtime/big_integer.h"

#include <algorithm>
#include <cmath>

namespace voltaro {

namespace {

using Limbs = std::vector<std::uint32_t>;

void trim(Limbs& limbs) {
    while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
}

// Both operands must be trimmed: the longer vector counts as the larger number without a look at
// its limbs.
int compareMagnitude(const Limbs& a, const Limbs& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

Limbs addMagnitude(const Limbs& a, const Limbs& b) {
    const Limbs& longer = a.size() >= b.size() ? a : b;
    const Limbs& shorter = a.size() >= b.size() ? b : a;
    Limbs out(longer.size() + 1, 0);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < longer.size(); ++i) {
        // The largest sum is 1 + 2 * (2^32 - 1), so 64 bits hold it and the carry stays 0 or 1.
        std::uint64_t sum = carry + longer[i] + (i < shorter.size() ? shorter[i] : 0);
        out[i] = static_cast<std::uint32_t>(sum);
        carry = sum >> 32;
    }
    out[longer.size()] = static_cast<std::uint32_t>(carry);
    trim(out);
    return out;
}

// a - b for |a| >= |b|.
Limbs subtractMagnitude(const Limbs& a, const Limbs& b) {
    Limbs out(a.size(), 0);
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::int64_t diff = static_cast<std::int64_t>(a[i]) - borrow -
                            (i < b.size() ? static_cast<std::int64_t>(b[i]) : 0);
        // A negative diff borrows 2^32 from the next limb. For limbs {0, 1} minus {1}, the first
        // diff is -1, stored as 0xFFFFFFFF, and the borrow turns the second limb into 0, which
        // trim removes.
        borrow = diff < 0 ? 1 : 0;
        out[i] = static_cast<std::uint32_t>(diff + (borrow << 32));
    }
    trim(out);
    return out;
}

Limbs multiplyMagnitude(const Limbs& a, const Limbs& b) {
    if (a.empty() || b.empty()) return {};
    Limbs out(a.size() + b.size(), 0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < b.size(); ++j) {
            // With all three terms at their largest, this is exactly 2^64 - 1, so it cannot
            // overflow.
            std::uint64_t cur = out[i + j] + static_cast<std::uint64_t>(a[i]) * b[j] + carry;
            out[i + j] = static_cast<std::uint32_t>(cur);
            carry = cur >> 32;
        }
        // Earlier rows end one limb below this one, so it is still 0 and plain assignment is
        // enough.
        out[i + b.size()] = static_cast<std::uint32_t>(carry);
    }
    trim(out);
    return out;
}

// Needs trimmed limbs, since __builtin_clz is undefined for 0. Limbs {0, 1} give 32 + (32 - 31) =
// 33.
std::size_t bitLength(const Limbs& a) {
    if (a.empty()) return 0;
    return (a.size() - 1) * 32 + (32 - static_cast<std::size_t>(__builtin_clz(a.back())));
}

bool testBit(const Limbs& a, std::size_t bit) {
    std::size_t limb = bit / 32;
    return limb < a.size() && ((a[limb] >> (bit % 32)) & 1u) != 0;
}

void shiftLeftOneInPlace(Limbs& a, bool lowBit) {
    std::uint32_t carry = lowBit ? 1u : 0u;
    for (auto& limb : a) {
        std::uint32_t next = limb >> 31;
        limb = (limb << 1) | carry;
        carry = next;
    }
    if (carry) a.push_back(carry);
}

void subtractInPlace(Limbs& a, const Limbs& b) {
    a = subtractMagnitude(a, b);
}

// Schoolbook binary long division; only clipping of absurd coordinates comes here, and a
// few thousand bits at most.
void divModMagnitude(const Limbs& n, const Limbs& d, Limbs& q, Limbs& r) {
    // q and r are overwritten before n and d are read, so they must be separate objects from the
    // inputs.
    q.assign(n.size(), 0);
    r.clear();
    for (std::size_t bit = bitLength(n); bit-- > 0;) {
        shiftLeftOneInPlace(r, testBit(n, bit));
        trim(r);
        // r is below d before each step, so after doubling and adding a bit it is below 2d and one
        // subtraction is enough. For 7 / 2, r goes 1, then 3 - 2 = 1, then 3 - 2 = 1, setting
        // quotient bits 1 and 0: 3 remainder 1.
        if (compareMagnitude(r, d) >= 0) {
            subtractInPlace(r, d);
            q[bit / 32] |= 1u << (bit % 32);
        }
    }
    trim(q);
}

}  // namespace

BigInteger::BigInteger(std::int64_t value) {
    negative_ = value < 0;
    // Negating in unsigned arithmetic also works for INT64_MIN, whose magnitude 2^63 has no
    // int64_t form.
    std::uint64_t m =
        negative_ ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    while (m != 0) {
        magnitude_.push_back(static_cast<std::uint32_t>(m));
        m >>= 32;
    }
}

// Expects trimmed limbs; only an empty vector clears the sign, so raw results must go through
// make.
BigInteger::BigInteger(bool negative, Limbs magnitude)
    : negative_(negative), magnitude_(std::move(magnitude)) {
    if (magnitude_.empty()) negative_ = false;
}

BigInteger BigInteger::make(bool negative, Limbs magnitude) {
    trim(magnitude);
    return BigInteger(negative, std::move(magnitude));
}

BigInteger BigInteger::fromIntegralDouble(double value) {
    int exponent = 0;
    double fraction = std::frexp(std::fabs(value), &exponent);  // value = fraction * 2^exp
    if (fraction == 0) return {};
    // 53 significant bits as an integer, then scaled by the rest of the exponent.
    auto mantissa = static_cast<std::int64_t>(std::ldexp(fraction, 53));
    // For 6.0, frexp gives 0.75 and exponent 3, so the mantissa is 6 * 2^50, the shift is -50, and
    // the right shift restores 6.
    int shift = exponent - 53;
    BigInteger result(mantissa);
    if (shift >= 0) {
        result = shiftedLeft(result, static_cast<unsigned>(shift));
    } else {
        result = BigInteger(mantissa >> -shift);  // integral input: the shifted-out bits are 0
    }
    return value < 0 ? -result : result;
}

std::optional<std::int64_t> BigInteger::toInt64() const noexcept {
    if (magnitude_.size() > 2) return std::nullopt;
    std::uint64_t m = 0;
    for (std::size_t i = magnitude_.size(); i-- > 0;) m = (m << 32) | magnitude_[i];
    // Two limbs can exceed the signed range. Accepted values run from -INT64_MAX to INT64_MAX, so
    // the negation below cannot overflow.
    if (m > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    auto v = static_cast<std::int64_t>(m);
    return negative_ ? -v : v;
}

long double BigInteger::toLongDouble() const noexcept {
    long double v = 0;
    for (std::size_t i = magnitude_.size(); i-- > 0;) v = v * 4294967296.0L + magnitude_[i];
    return negative_ ? -v : v;
}

BigInteger BigInteger::operator-() const {
    return BigInteger(!negative_, magnitude_);
}

BigInteger operator+(const BigInteger& a, const BigInteger& b) {
    if (a.negative_ == b.negative_) {
        return BigInteger::make(a.negative_, addMagnitude(a.magnitude_, b.magnitude_));
    }
    // With opposite signs the smaller magnitude is taken from the larger, whose sign wins: 5 +
    // (-7) gives -2.
    int cmp = compareMagnitude(a.magnitude_, b.magnitude_);
    if (cmp == 0) return {};
    if (cmp > 0)
        return BigInteger::make(a.negative_, subtractMagnitude(a.magnitude_, b.magnitude_));
    return BigInteger::make(b.negative_, subtractMagnitude(b.magnitude_, a.magnitude_));
}

BigInteger operator-(const BigInteger& a, const BigInteger& b) {
    return a + (-b);
}

BigInteger operator*(const BigInteger& a, const BigInteger& b) {
    return BigInteger::make(a.negative_ != b.negative_,
                            multiplyMagnitude(a.magnitude_, b.magnitude_));
}

bool operator==(const BigInteger& a, const BigInteger& b) noexcept {
    return a.negative_ == b.negative_ && a.magnitude_ == b.magnitude_;
}

std::strong_ordering operator<=>(const BigInteger& a, const BigInteger& b) noexcept {
    if (a.negative_ != b.negative_) {
        return a.negative_ ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    int cmp = compareMagnitude(a.magnitude_, b.magnitude_);
    if (a.negative_) cmp = -cmp;
    return cmp < 0 ? std::strong_ordering::less
                   : (cmp > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

BigInteger::DivMod BigInteger::floorDivMod(const BigInteger& dividend, const BigInteger& divisor) {
    Limbs q;
    Limbs r;
    divModMagnitude(dividend.magnitude_, divisor.magnitude_, q, r);
    BigInteger quotient = make(false, std::move(q));
    BigInteger remainder = make(false, std::move(r));
    if (dividend.negative_) {
        // -n = -(q d + r) = (-q - 1) d + (d - r) when r > 0.
        quotient = -quotient;
        if (!remainder.isZero()) {
            // For -7 / 2 the magnitudes give 3 remainder 1, which becomes quotient -4 and
            // remainder 2 - 1 = 1.
            quotient -= 1;
            remainder = divisor - remainder;
        }
    }
    return {std::move(quotient), std::move(remainder)};
}

BigInteger BigInteger::isqrt(const BigInteger& n) {
    if (n.isZero()) return {};
    // Newton's iteration from above converges monotonically to the floor.
    BigInteger x =
        shiftedLeft(BigInteger(1), static_cast<unsigned>((bitLength(n.magnitude_) + 1) / 2));
    // The start is a power of two above the root, and the first step that fails to decrease ends
    // the loop. For 10 (4 bits) x starts at 4, the next y is (4 + 2) / 2 = 3, then (3 + 3) / 2 = 3
    // again, so 3 is returned.
    while (true) {
        BigInteger y = floorDivMod(x + floorDivMod(n, x).quotient, BigInteger(2)).quotient;
        if (!(y < x)) return x;
        x = std::move(y);
    }
}

BigInteger BigInteger::shiftedLeft(const BigInteger& value, unsigned bits) {
    if (value.isZero()) return {};
    unsigned limbShift = bits / 32;
    unsigned bitShift = bits % 32;
    Limbs out(limbShift, 0);
    std::uint32_t carry = 0;
    for (std::uint32_t limb : value.magnitude_) {
        // Whole-limb shifts need their own branch, because the carry would otherwise shift a
        // 32-bit limb by 32, which is undefined.
        if (bitShift == 0) {
            out.push_back(limb);
        } else {
            out.push_back((limb << bitShift) | carry);
            carry = limb >> (32 - bitShift);
        }
    }
    if (carry) out.push_back(carry);
    return make(value.negative_, std::move(out));
}

BigInteger abs(const BigInteger& value) {
    return value.isNegative() ? -value : value;
}

}  // namespace voltaro
