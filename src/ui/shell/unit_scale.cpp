/*
 * Turns a raw value into short readable text: the magnitude picks base, milli or micro, then the
 * value is scaled, rounded and trimmed.
 */
#include "ui/shell/unit_scale.h"

#include <cmath>

namespace voltaro {

UnitScale unitScaleFor(double magnitude, const QString& baseUnit) {
    magnitude = std::abs(magnitude);
    if (magnitude == 0 || magnitude >= 1 || !std::isfinite(magnitude)) return {1, baseUnit};
    if (magnitude >= 1e-3) return {1e3, QStringLiteral("m") + baseUnit};
    return {1e6, QStringLiteral("\u00b5") + baseUnit};
}

QString formatWithUnit(double value, const QString& baseUnit) {
    if (!std::isfinite(value)) return QStringLiteral("n/a");
    const UnitScale scale = unitScaleFor(value, baseUnit);
    double shown = std::round(value * scale.factor * 100) / 100;
    if (shown == 0) shown = 0;  // no "-0"
    // Two fixed decimals guarantee a point, so trimming stops there: 0.1 A becomes "100.00", then
    // "100 mA".
    QString text = QString::number(shown, 'f', 2);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text + QLatin1Char(' ') + scale.unit;
}

}  // namespace voltaro
