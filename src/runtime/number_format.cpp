/*
 * Turns doubles into text and numerals back into doubles. formatNumber and appendNumber both go
 * through formatInto, which settles NaN, zero, sign and infinity before formatMagnitude lays out
 * the digits. The two power-of-two readers share one template that rounds by hand, while the
 * decimal reader leans on from_chars and works out overflow or underflow itself. formatNumberWith
 * picks between the plain form, a fixed number of decimals and digits in another base. Nothing is
 * kept between calls.
 */
#include "runtime/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace voltaro {

namespace {

// Writes the form of a finite, positive, nonzero magnitude into buf; returns its length.
int formatMagnitude(double x, char* buf) {
    // Whole numbers below 2^53 print as their digits; this is the common case.
    if (x < 9007199254740992.0 && x == std::floor(x) && x < 1e21) {
        // The value is whole and below 2^53, so the cast to an integer is exact.
        auto r = std::to_chars(buf, buf + 32, static_cast<std::uint64_t>(x));
        return static_cast<int>(r.ptr - buf);
    }
    // Shortest round-trip digits in scientific form: d[.ddd]e[+-]nn.
    char sci[40];
    auto r = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific);
    // Shortest round-trip form needs at most 17 digits for a double.
    char digits[24] = {};
    int k = 0;
    const char* p = sci;
    for (; p < r.ptr && *p != 'e'; ++p) {
        if (*p != '.') digits[k++] = *p;
    }
    int exp10 = 0;
    // from_chars accepts a minus sign but not a plus, so a plus is stepped over.
    std::from_chars(p + 1 + (p[1] == '+'), r.ptr, exp10);  // exponent of the first digit
    int n = exp10 + 1;                                     // the value is 0.d1d2...dk * 10^n
    int len = 0;
    // A whole number is padded with zeros up to 21 digits: 1e20 has k = 1 and n = 21 and prints in
    // full, while 1e21 has n = 22 and takes the exponent form.
    if (k <= n && n <= 21) {
        for (int i = 0; i < k; ++i) buf[len++] = digits[i];
        for (int i = k; i < n; ++i) buf[len++] = '0';
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: 12.5 has digits 125 and n = 2.
        for (int i = 0; i < n; ++i) buf[len++] = digits[i];
        buf[len++] = '.';
        for (int i = n; i < k; ++i) buf[len++] = digits[i];
    } else if (-6 < n && n <= 0) {
        // For 0.00015 the digits are 15 and n = -3, so three zeros follow the point. The smallest
        // power of ten written this way is 0.000001, with n = -5; 1e-7 gets an exponent.
        buf[len++] = '0';
        buf[len++] = '.';
        for (int i = 0; i < -n; ++i) buf[len++] = '0';
        for (int i = 0; i < k; ++i) buf[len++] = digits[i];
    } else {
        buf[len++] = digits[0];
        if (k > 1) {
            buf[len++] = '.';
            for (int i = 1; i < k; ++i) buf[len++] = digits[i];
        }
        buf[len++] = 'e';
        int e = n - 1;
        buf[len++] = e >= 0 ? '+' : '-';
        // to_chars writes the exponent without padding, so the 07 of the scientific form comes out
        // as 7.
        auto er = std::to_chars(buf + len, buf + len + 8, e >= 0 ? e : -e);
        len = static_cast<int>(er.ptr - buf);
    }
    return len;
}

// Writes no terminator; the returned length marks the end. The order of the tests matters: NaN
// goes first, and zero is handled before the sign so that -0.0 prints without one.
int formatInto(double value, char* buf) {
    if (std::isnan(value)) {
        std::memcpy(buf, "NaN", 3);
        return 3;
    }
    if (value == 0) {
        buf[0] = '0';
        return 1;
    }
    int len = 0;
    if (value < 0) {
        buf[len++] = '-';
        value = -value;
    }
    if (std::isinf(value)) {
        std::memcpy(buf + len, "Infinity", 8);
        return len + 8;
    }
    return len + formatMagnitude(value, buf + len);
}

}  // namespace

std::string formatNumber(double value) {
    char buf[64];
    int len = formatInto(value, buf);
    return std::string(buf, static_cast<std::size_t>(len));
}

void appendNumber(std::u16string& out, double value) {
    char buf[64];
    int len = formatInto(value, buf);
    std::size_t at = out.size();
    // Grows the string once and then fills it; the characters are ASCII, so each becomes exactly
    // one unit.
    out.resize(at + static_cast<std::size_t>(len));
    for (int i = 0; i < len; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<char16_t>(buf[i]);
}

namespace {

int radixDigit(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a') + 10;
    if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A') + 10;
    // Larger than any digit value the callers accept, so their range check rejects the character.
    return 99;
}

// The digits are gathered into 64 bits exactly; digits past those only shift the value and
// tell whether anything below the kept bits is nonzero. Then the value is rounded once, to
// 53 bits, ties to even.
template <typename Char>
double powerOfTwoBaseDigits(std::basic_string_view<Char> digits, unsigned bitsPerDigit) {
    if (digits.empty()) return std::nan("");
    std::uint64_t mantissa = 0;
    long exponent = 0;
    bool sticky = false;
    for (Char c : digits) {
        int d = radixDigit(static_cast<char32_t>(c));
        if (d >= (1 << bitsPerDigit)) return std::nan("");
        // If the top bits are clear, shifting in another digit loses nothing. Once a digit has
        // been dropped the mantissa stops changing, so all later ones are dropped too.
        if ((mantissa >> (64 - bitsPerDigit)) == 0) {
            mantissa = (mantissa << bitsPerDigit) | static_cast<std::uint64_t>(d);
        } else {
            exponent += bitsPerDigit;
            sticky = sticky || d != 0;
        }
    }
    // Must come before the bit count, because __builtin_clzll is undefined for zero.
    if (mantissa == 0) return 0;
    int bits = 64 - __builtin_clzll(mantissa);
    // Up to 53 bits fit a double exactly. No digit has been dropped in this case, since dropping
    // starts only with more than 60 bits in use.
    if (bits <= 53) return std::ldexp(static_cast<double>(mantissa), static_cast<int>(exponent));
    int drop = bits - 53;
    std::uint64_t kept = mantissa >> drop;
    std::uint64_t rest = mantissa & ((std::uint64_t{1} << drop) - 1);
    std::uint64_t half = std::uint64_t{1} << (drop - 1);
    // Rounds up above half, or at exactly half when a dropped digit was nonzero or the kept part
    // is odd. 2^53 + 1 has rest 1, half 1 and an even kept part, so it goes down to 2^53; 2^53 + 3
    // has an odd one and goes up to 2^53 + 4.
    if (rest > half || (rest == half && (sticky || (kept & 1)))) ++kept;
    // Far past the largest double ldexp gives Infinity; the clamp keeps the int in range.
    long shift = std::min(exponent + drop, 4096L);
    return std::ldexp(static_cast<double>(kept), static_cast<int>(shift));
}

}  // namespace

double parsePowerOfTwoBaseDigits(std::string_view digits, unsigned bitsPerDigit) {
    return powerOfTwoBaseDigits(digits, bitsPerDigit);
}

double parsePowerOfTwoBaseDigits(std::u16string_view digits, unsigned bitsPerDigit) {
    return powerOfTwoBaseDigits(digits, bitsPerDigit);
}

double parseDecimalNumeral(std::string_view numeral) {
    double value = 0;
    auto r = std::from_chars(numeral.data(), numeral.data() + numeral.size(), value);
    if (r.ec == std::errc()) return value;
    if (r.ec != std::errc::result_out_of_range) return std::nan("");
    // Out of range either way: the power of ten of the first nonzero digit decides which.
    std::size_t e = numeral.find_first_of("eE");
    std::string_view mantissa = numeral.substr(0, e);
    std::size_t point = mantissa.find('.');
    std::size_t intDigits = point == std::string_view::npos ? mantissa.size() : point;
    std::size_t first = mantissa.find_first_of("123456789");
    // With no nonzero digit the value is 0, whatever the exponent says.
    if (first == std::string_view::npos) return 0;
    // The power of ten of the first nonzero digit: "123" gives 2 and "0.001" gives -3.
    long magnitude = first < intDigits ? static_cast<long>(intDigits - first) - 1
                                       : -static_cast<long>(first - intDigits);
    long exponent = 0;
    if (e != std::string_view::npos) {
        std::size_t i = e + 1;
        bool negative = i < numeral.size() && numeral[i] == '-';
        if (i < numeral.size() && (numeral[i] == '-' || numeral[i] == '+')) ++i;
        for (; i < numeral.size(); ++i) {
            // The cap stops an absurdly long exponent from growing without limit; its sign is all
            // that matters by then.
            exponent = std::min(exponent * 10 + (numeral[i] - '0'), 1000000000L);
        }
        if (negative) exponent = -exponent;
    }
    // Only values far from 1 get here, so the sign of the sum is enough: "1e400" gives 400 and
    // Infinity, "1e-400" gives -400 and 0.
    return magnitude + exponent > 0 ? INFINITY : 0.0;
}

}  // namespace voltaro

namespace voltaro {

std::string formatFixed(double value, int digits) {
    // Only NaN differs from itself. These lower-case names differ from those of formatNumber.
    if (!std::isfinite(value)) return value != value ? "nan" : value > 0 ? "inf" : "-inf";
    digits = std::clamp(digits, 0, 20);
    // Past about 4e9 the board prints "ovf"; the sandbox keeps the digits instead.
    char buffer[400];
    // The largest double has 309 digits before the point; with sign, point, 20 decimals and
    // terminator that makes 332 characters, within the buffer.
    std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
    std::string text = buffer;
    // Drops the sign of a value that rounded to zero: -0.001 with two digits becomes "0.00", while
    // "-0.01" keeps its sign because it holds another digit.
    if (text == "-0" ||
        (text.rfind("-0.", 0) == 0 && text.find_first_not_of("-0.") == std::string::npos)) {
        text.erase(0, 1);
    }
    return text;
}

std::string formatNumberWith(double value, int base, bool lowercase) {
    if (!std::isfinite(value)) return formatNumber(value);
    bool whole = value == std::trunc(value);
    // For a number with a fraction the second argument is a digit count: 3.14159 with 2 gives
    // "3.14".
    if (!whole) return formatFixed(value, std::max(base, 0));
    bool powerOfTwo = base == 2 || base == 8 || base == 16;
    // Base 10 and bases outside 2 to 36 fall back to the plain decimal form.
    if (base < 2 || base > 36 || base == 10) return formatNumber(value);
    double t = std::trunc(value);
    bool negative = t < 0;
    std::uint64_t n;
    if (negative && powerOfTwo) {
        // fmod brings the value into range for the signed cast, and the unsigned cast then wraps
        // it: -1 in base 16 becomes FFFFFFFF. The sign is now in the bits, so no minus is written.
        n = static_cast<std::uint32_t>(static_cast<std::int64_t>(std::fmod(t, 4294967296.0)));
        negative = false;
    } else {
        double m = std::fabs(t);
        // Magnitudes from 2^64 up are held at the largest 64-bit value, since casting them would
        // be undefined.
        n = m >= 18446744073709551615.0 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(m);
    }
    std::string digits;
    // Runs at least once, so zero gives "0". Digits come out lowest first, which is why the minus
    // is added last and the text is reversed at the end: -5 in base 3 collects "21-" and returns
    // "-12".
    do {
        const char* symbols = lowercase ? "0123456789abcdefghijklmnopqrstuvwxyz"
                                        : "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        digits.push_back(symbols[n % static_cast<unsigned>(base)]);
        n /= static_cast<unsigned>(base);
    } while (n > 0);
    if (negative) digits.push_back('-');
    return std::string(digits.rbegin(), digits.rend());
}

}  // namespace voltaro
