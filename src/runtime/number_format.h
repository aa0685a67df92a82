#pragma once
// The text form of a number: shortest round-trip digits, laid out as the language prints.

#include <string>

namespace voltaro {

// "NaN", "0" (for both zeros), "Infinity", "-Infinity", "3.5", "1e+21", "1.5e-7", ...
std::string formatNumber(double value);
// The same form appended as 16-bit code units.
void appendNumber(std::u16string& out, double value);

}  // namespace voltaro
