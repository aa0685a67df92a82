/*
 * Gives a sketch its board-independent functions and constants by registering each one by name in
 * a SketchApi. A function is a native lambda that reads its arguments from a span, works mostly in
 * doubles and wraps the result as a SketchValue. Since numbers are doubles, C integer behaviour is
 * imitated by helpers that truncate or wrap, and the bit functions go through 32-bit integers. The
 * character tests share characterCode, which turns a text or a number into one code first. The
 * only state kept between calls is the random generator, shared by randomSeed and random.
 */
#include "runtime/core_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <span>

#include "runtime/ast.h"
#include "runtime/number_format.h"

namespace voltaro {

namespace {

using Args = std::span<const SketchValue>;
using Native = std::function<SketchValue(Args)>;

double num(Args args, std::size_t i) {
    return toNumber(nativeArg(args, i));
}

SketchValue number(double d) {
    return SketchValue::number(d);
}

// The name is passed twice: once as the key the sketch looks up, once for the function cell
// itself.
void fn(SketchApi& api, const std::string& name, Native f) {
    api.defineOverridable(name, FunctionCell::native(name, std::move(f)));
}

// Truncated toward zero, as C converts to an integer type; NaN and the infinities give 0.
double truncated(double d) {
    // Adding 0.0 turns a negative zero into plain zero: trunc(-0.5) is -0.0, and -0.0 + 0.0 is
    // 0.0.
    return std::isfinite(d) ? std::trunc(d) + 0.0 : 0.0;
}

// Wrapped into 0 .. 2^bits - 1, as an unsigned type of that width holds it.
double wrappedUnsigned(double d, int bits) {
    double range = std::ldexp(1.0, bits);
    // fmod keeps the sign of its first operand, so a negative remainder is moved up by one range.
    // With 8 bits, 300 gives 44, and -1 gives -1 + 256 = 255. For -256 the remainder is -0.0,
    // which the added 0.0 below makes plain zero.
    double m = std::fmod(truncated(d), range);
    return m < 0 ? m + range : m + 0.0;
}

// Wrapped into -2^(bits-1) .. 2^(bits-1) - 1.
double wrappedSigned(double d, int bits) {
    double range = std::ldexp(1.0, bits);
    double m = wrappedUnsigned(d, bits);
    // The upper half of the unsigned range stands for the negative numbers: with 8 bits, 127 stays
    // 127, 128 becomes -128 and 200 becomes -56.
    return m >= range / 2 ? m - range : m;
}

SketchValue oneUnitText(char16_t unit) {
    return SketchValue::text(std::u16string_view(&unit, 1));
}

// The C library's character classes, over ASCII.
bool isDigitCode(int c) {
    return c >= '0' && c <= '9';
}
bool isUpperCode(int c) {
    return c >= 'A' && c <= 'Z';
}
bool isLowerCode(int c) {
    return c >= 'a' && c <= 'z';
}
bool isAlphaCode(int c) {
    return isUpperCode(c) || isLowerCode(c);
}
bool isSpaceCode(int c) {
    // The range from tab to carriage return is codes 9 to 13, so it also takes in newline,
    // vertical tab and form feed.
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool isPrintableCode(int c) {
    return c >= 32 && c < 127;
}
bool isPunctCode(int c) {
    // Punctuation is whatever is left of the printable codes once space, letters and digits are
    // taken out.
    return isPrintableCode(c) && c != ' ' && !isAlphaCode(c) && !isDigitCode(c);
}
bool isHexCode(int c) {
    return isDigitCode(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The reference's integer map: every argument truncated, the division truncating too.
SketchValue mapValue(Args args) {
    double x = truncated(num(args, 0));
    double inMin = truncated(num(args, 1));
    double inMax = truncated(num(args, 2));
    double outMin = truncated(num(args, 3));
    double outMax = truncated(num(args, 4));
    // The test comes after truncation, so bounds such as 0.2 and 0.9 count as equal too, both
    // being 0. Without it the double division would yield an infinity or NaN instead of an error.
    if (inMax == inMin)
        throw SketchRuntimeError("map() with fromLow equal to fromHigh divides by zero");
    // Only the quotient is truncated, before outMin is added: mapping 1 from 0..3 to 0..10 gives
    // 10 / 3, cut to 3. An x outside the input range is not clamped, so the result can lie outside
    // the output range.
    return number(std::trunc((x - inMin) * (outMax - outMin) / (inMax - inMin)) + outMin);
}

// A 64-bit linear congruential generator (Knuth's MMIX constants): small, fast and the same
// on every machine.
struct RandomState {
    std::uint64_t state = 1;
    std::uint32_t next() {
        // Unsigned overflow wraps modulo 2^64, which is the modulus the generator relies on.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Keeps the top 31 bits, so a draw lies in 0 .. 2^31 - 1. The low bits of a generator with
        // a power-of-two modulus repeat after short periods.
        return static_cast<std::uint32_t>(state >> 33);
    }
};

}  // namespace

int characterCode(const SketchValue& v) {
    // An empty text counts as code 0, and a longer text is judged by its first unit alone.
    if (v.isText()) return v.asText().empty() ? 0 : v.asText()[0];
    if (v.isNumber()) {
        double d = v.asNumber();
        // The range is checked before the cast, which would be undefined for NaN or a huge value;
        // NaN fails both comparisons and gives -1. A fraction is dropped, so 65.9 is code 65.
        return d >= 0 && d <= 0xFFFF ? static_cast<int>(d) : -1;
    }
    return -1;
}

void defineCoreBuiltins(SketchApi& api) {
    auto constant = [&](const std::string& name, double value) {
        api.defineOverridable(name, number(value));
    };
    constant("DEC", 10);
    constant("HEX", 16);
    constant("OCT", 8);
    constant("BIN", 2);
    constant("PI", std::numbers::pi);
    constant("HALF_PI", std::numbers::pi / 2);
    constant("TWO_PI", std::numbers::pi * 2);
    constant("DEG_TO_RAD", std::numbers::pi / 180);
    constant("RAD_TO_DEG", 180 / std::numbers::pi);
    constant("EULER", std::numbers::e);
    constant("LSBFIRST", 0);
    constant("MSBFIRST", 1);

    // Conversions, which casts call too: (int)x is int(x).
    for (const char* name : {"int", "long", "short", "unsigned", "signed", "size_t", "int32_t",
                             "uint32_t", "int64_t", "uint64_t", "auto"}) {
        // The fraction goes but no width is applied: int(-3.7) is -3 and int(70000) stays 70000.
        fn(api, name, [](Args a) { return number(truncated(num(a, 0))); });
    }
    for (const char* name : {"byte", "uint8_t"}) {
        fn(api, name, [](Args a) { return number(wrappedUnsigned(num(a, 0), 8)); });
    }
    for (const char* name : {"word", "uint16_t"}) {
        fn(api, name, [](Args a) {
            // word(high, low) joins two bytes.
            if (a.size() >= 2) {
                // Each half is wrapped to a byte before joining: word(1, 2) is 1 * 256 + 2 = 258,
                // and word(257, 2) is the same.
                return number(wrappedUnsigned(num(a, 0), 8) * 256 + wrappedUnsigned(num(a, 1), 8));
            }
            return number(wrappedUnsigned(num(a, 0), 16));
        });
    }
    fn(api, "int8_t", [](Args a) { return number(wrappedSigned(num(a, 0), 8)); });
    fn(api, "int16_t", [](Args a) { return number(wrappedSigned(num(a, 0), 16)); });
    for (const char* name : {"float", "double"}) {
        fn(api, name, [](Args a) { return number(num(a, 0)); });
    }
    for (const char* name : {"bool", "boolean"}) {
        fn(api, name, [](Args a) { return SketchValue::boolean(toBoolean(nativeArg(a, 0))); });
    }
    fn(api, "char", [](Args a) {
        const SketchValue& v = nativeArg(a, 0);
        // A text passes through whole, whatever its length; only other values are turned into a
        // character code, so char(65) is "A". The code wraps at 16 bits, the width of one text
        // unit.
        if (v.isText()) return v;
        return oneUnitText(static_cast<char16_t>(wrappedUnsigned(toNumber(v), 16)));
    });
    fn(api, "String", [](Args a) {
        const SketchValue& v = nativeArg(a, 0);
        if (a.empty()) return SketchValue::text(std::u16string_view());
        // The second argument matters only for numbers and booleans: String(255, 16) is "ff" and
        // String(3.14159, 2) is "3.14". With a text first it is ignored.
        if (a.size() >= 2 && (v.isNumber() || v.isBoolean())) {
            return SketchValue::textFromUtf8(
                formatNumberWith(toNumber(v), static_cast<int>(truncated(num(a, 1))), true));
        }
        if (v.isText()) return v;
        return SketchValue::text(toText(v));
    });

    // F("text") keeps a text in flash memory on the board; here it is the text itself.
    fn(api, "F", [](Args a) { return nativeArg(a, 0); });
    // Supplies the number of rounds for a range-based for: the items of an array, or the 16-bit
    // units of a text. Other values raise an error.
    fn(api, std::string(RANGE_COUNT_BUILTIN), [](Args a) {
        const SketchValue& list = nativeArg(a, 0);
        if (list.isArray()) return number(static_cast<double>(list.asArray()->items.size()));
        if (list.isText()) return number(static_cast<double>(list.asText().size()));
        throw SketchRuntimeError("a range-based for needs an array or a text, not " +
                                 std::string(list.isNumber() ? "a number" : "this value"));
    });
    // Reading a PROGMEM value: `&table[i]` is the element itself here, so each is the value.
    for (const char* name :
         {"pgm_read_byte", "pgm_read_word", "pgm_read_dword", "pgm_read_float", "pgm_read_ptr"}) {
        fn(api, name, [](Args a) { return nativeArg(a, 0); });
    }

    // Math.
    fn(api, "abs", [](Args a) { return number(std::fabs(num(a, 0))); });
    fn(api, "min", [](Args a) {
        double x = num(a, 0), y = num(a, 1);
        // A comparison with NaN is false, so the first argument wins: min(3, NaN) is 3 but
        // min(NaN, 3) is NaN. max behaves the same way.
        return number(y < x ? y : x);
    });
    fn(api, "max", [](Args a) {
        double x = num(a, 0), y = num(a, 1);
        return number(y > x ? y : x);
    });
    fn(api, "constrain", [](Args a) {
        double x = num(a, 0), lo = num(a, 1), hi = num(a, 2);
        // The low bound is tested first, so if the bounds are crossed, an x below lo gives lo. NaN
        // fails both tests and comes back unchanged.
        return number(x < lo ? lo : x > hi ? hi : x);
    });
    fn(api, "map", mapValue);
    fn(api, "sq", [](Args a) {
        double x = num(a, 0);
        return number(x * x);
    });
    auto unary = [&](const char* name, double (*f)(double)) {
        // f is captured by value because the stored function outlives this call. The small lambdas
        // below convert to a plain function pointer, which also settles which overload of each std
        // function is meant.
        fn(api, name, [f](Args a) { return number(f(num(a, 0))); });
    };
    unary("sqrt", [](double x) { return std::sqrt(x); });
    unary("sin", [](double x) { return std::sin(x); });
    unary("cos", [](double x) { return std::cos(x); });
    unary("tan", [](double x) { return std::tan(x); });
    unary("asin", [](double x) { return std::asin(x); });
    unary("acos", [](double x) { return std::acos(x); });
    unary("atan", [](double x) { return std::atan(x); });
    unary("exp", [](double x) { return std::exp(x); });
    unary("log", [](double x) { return std::log(x); });
    unary("log10", [](double x) { return std::log10(x); });
    unary("floor", [](double x) { return std::floor(x); });
    unary("ceil", [](double x) { return std::ceil(x); });
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    unary("round", [](double x) { return std::round(x); });
    unary("trunc", [](double x) { return std::trunc(x); });
    unary("fabs", [](double x) { return std::fabs(x); });
    fn(api, "pow", [](Args a) { return number(std::pow(num(a, 0), num(a, 1))); });
    fn(api, "atan2", [](Args a) { return number(std::atan2(num(a, 0), num(a, 1))); });
    fn(api, "fmod", [](Args a) { return number(std::fmod(num(a, 0), num(a, 1))); });

    // Random numbers.
    auto random = std::make_shared<RandomState>();
    fn(api, "randomSeed", [random](Args a) {
        // Wrapping to 32 bits first makes the seed nonnegative, as converting a negative double to
        // an unsigned type is undefined; -1 seeds with 4294967295.
        random->state = static_cast<std::uint64_t>(wrappedUnsigned(num(a, 0), 32));
        return SketchValue();
    });
    fn(api, "random", [random](Args a) {
        double lo = 0, hi = truncated(num(a, 0));
        // With one argument the range starts at 0; with two, the first is the low end. The high
        // end is exclusive.
        if (a.size() >= 2) {
            lo = hi;
            hi = truncated(num(a, 1));
        }
        // An empty range returns its low end without drawing, so the sequence does not advance.
        if (hi <= lo) return number(lo);
        double span = std::min(hi - lo, 4294967296.0);
        // For random(10, 20) the span is 10, so a draw of 37 gives 10 + 7 = 17.
        return number(lo + std::fmod(static_cast<double>(random->next()), span));
    });

    // Bits (bitSet, bitClear and bitWrite change their first argument; the parser writes them
    // as assignments).
    fn(api, "bit", [](Args a) {
        // The mask keeps the shift below 32, since a larger one is undefined; bit 33 therefore
        // acts as bit 1. The result stays unsigned, so bit(31) is 2147483648.
        return number(static_cast<double>(std::uint32_t{1} << (toUint32(nativeArg(a, 0)) & 31)));
    });
    fn(api, "bitRead", [](Args a) {
        return number((toUint32(nativeArg(a, 0)) >> (toUint32(nativeArg(a, 1)) & 31)) & 1);
    });
    // The one-bit mask for the position in the second argument, shared by the three functions
    // below.
    auto bitOf = [](Args a) { return std::uint32_t{1} << (toUint32(nativeArg(a, 1)) & 31); };
    fn(api, "bitSet", [bitOf](Args a) {
        // The result is read as a signed 32-bit number, so setting bit 31 of 0 gives -2147483648.
        return number(static_cast<std::int32_t>(toUint32(nativeArg(a, 0)) | bitOf(a)));
    });
    fn(api, "bitClear", [bitOf](Args a) {
        return number(static_cast<std::int32_t>(toUint32(nativeArg(a, 0)) & ~bitOf(a)));
    });
    fn(api, "bitWrite", [bitOf](Args a) {
        std::uint32_t x = toUint32(nativeArg(a, 0));
        // The third argument chooses between setting and clearing: writing 0 to bit 1 of 7 gives
        // 5.
        x = toBoolean(nativeArg(a, 2)) ? (x | bitOf(a)) : (x & ~bitOf(a));
        return number(static_cast<std::int32_t>(x));
    });
    fn(api, "highByte", [](Args a) { return number((toUint32(nativeArg(a, 0)) >> 8) & 0xFF); });
    fn(api, "lowByte", [](Args a) { return number(toUint32(nativeArg(a, 0)) & 0xFF); });

    // Character classes: a character is a one-unit text ('a') or a code (Serial.read()).
    auto charClass = [&](const char* name, bool (*test)(int)) {
        fn(api, name, [test](Args a) {
            int c = characterCode(nativeArg(a, 0));
            // The sign check keeps -1, which Serial.read() returns when nothing is waiting, out of
            // every class. isControl and isAscii test only an upper limit there and would
            // otherwise accept it.
            return SketchValue::boolean(c >= 0 && test(c));
        });
    };
    charClass("isDigit", isDigitCode);
    charClass("isAlpha", isAlphaCode);
    charClass("isAlphaNumeric", [](int c) { return isAlphaCode(c) || isDigitCode(c); });
    charClass("isSpace", isSpaceCode);
    // Narrower than isSpace: a newline is a space but not whitespace.
    charClass("isWhitespace", [](int c) { return c == ' ' || c == '\t'; });
    charClass("isUpperCase", isUpperCode);
    charClass("isLowerCase", isLowerCode);
    charClass("isPunct", isPunctCode);
    charClass("isPrintable", isPrintableCode);
    charClass("isGraph", [](int c) { return isPrintableCode(c) && c != ' '; });
    charClass("isControl", [](int c) { return c < 32 || c == 127; });
    charClass("isHexadecimalDigit", isHexCode);
    charClass("isAscii", [](int c) { return c < 128; });
}

}  // namespace voltaro
