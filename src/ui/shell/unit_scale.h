#pragma once

#include <QString>

namespace voltaro {

// A base unit ("A", "V") with the SI prefix that suits a magnitude: 0.0136 A reads in mA,
// 0.0005 V in µV… so that a value shown to people needs no counting of zeros.
struct UnitScale {
    double factor = 1;  // shown value = value × factor
    QString unit;       // "mA", "V", "µV", …
};

// Base unit from 1 up, milli from 1/1000, micro below; zero in the base unit.
UnitScale unitScaleFor(double magnitude, const QString& baseUnit);

// "13.6 mA", "-2.5 V", "0 A": scaled as above, at most two decimals; "n/a" when not finite.
QString formatWithUnit(double value, const QString& baseUnit);

}  // namespace voltaro
