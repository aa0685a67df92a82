#pragma once
// The texts by which values reach the user and the AI: every value label, inspector reading
// and circuit summary goes through these.

#include <string>

#include "model/circuit.h"

namespace voltaro {

// "220 Ω", "4.7 kΩ", "1.23 MΩ": the unit is chosen before rounding to two decimals.
std::string formatOhms(double value);
// "5 V", "1.94 V", "-5 V".
std::string formatVolts(double value);
// "2.5 A", "13.91 mA", "500 µA"; negative currents always read in µA.
std::string formatAmps(double value);

// "1.5 W", "27.4 mW", "12 µW"; negative powers always read in µW, as currents do.
std::string formatWatts(double value);

// The short text drawn under a part: its value, colour or switch state; empty for parts that
// have none (jumper, ground, board, display, RGB LED).
std::string getValueLabel(const Component& component);

// A number the way a script prints it: shortest round-trip digits, plain decimal between
// 1e-7 and 1e21, exponent form outside; "NaN", "Infinity", "-Infinity".
std::string formatPlainNumber(double value);

}  // namespace voltaro
