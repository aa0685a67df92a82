#pragma once
// Numbers and their texts: the printed form (shortest round-trip digits, laid out as the
// language prints) and the readers of numerals, each rounding once to the nearest double.

#include <string>
#include <string_view>

namespace voltaro {

// "NaN", "0" (for both zeros), "Infinity", "-Infinity", "3.5", "1e+21", "1.5e-7", ...
std::string formatNumber(double value);
// The same form appended as 16-bit code units.
void appendNumber(std::u16string& out, double value);

// The nearest double to the unsigned integer whose digits in base 2, 8 or 16 (bitsPerDigit
// 1, 3 or 4) are given, without prefix. NaN when a digit is out of range or there is none.
double parsePowerOfTwoBaseDigits(std::string_view digits, unsigned bitsPerDigit);
double parsePowerOfTwoBaseDigits(std::u16string_view digits, unsigned bitsPerDigit);

// The nearest double to an unsigned decimal numeral already checked to be digits with an
// optional point and fraction and an optional exponent ("12", "0.5", "1e-400"): too large
// gives Infinity, too small 0.
double parseDecimalNumeral(std::string_view numeral);

}  // namespace voltaro

namespace voltaro {

// How print(x, base) and String(x, base) write a number, as the board's print does: a whole
// number in that base (a negative one in base 2, 8 or 16 as its 32-bit two's complement),
// any other number with `baseOrDigits` digits after the point (the board reads a second
// argument to a float as a digit count). String() writes its letter digits in lower case.
std::string formatNumberWith(double value, int baseOrDigits, bool lowercase = false);
// value with exactly `digits` digits after the point, rounded half away from zero.
std::string formatFixed(double value, int digits);

}  // namespace voltaro
