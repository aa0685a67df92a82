/*
 * Builds display text for numbers in two styles. The ohm, amp and watt formatters pick a unit from
 * the raw value, scale it and pass it through twoDecimals by way of withUnit, while
 * formatPlainNumber keeps full precision and places the decimal point itself. getValueLabel sits
 * on top: it asks the catalogue what kind of part it has, reads the matching property and returns
 * a formatted number or a fixed word.
 */
#include "model/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "model/parts/catalog.h"
#include "model/parts/properties.h"

namespace voltaro {

namespace {

// Rounded half away from zero to two decimals, trailing zeros and point dropped.
std::string twoDecimals(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    double rounded = std::round(value * 100) / 100;
    if (!std::isfinite(rounded)) rounded = value;  // value * 100 overflowed
    if (rounded == 0) rounded = 0;                 // no "-0"
    // The largest double has 309 digits before the point, so with sign, point, two decimals and
    // terminator the text needs at most 314 bytes.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.2f", rounded);
    // The point ends the zero trimming: "100.00" becomes "100." and then "100", not "1".
    std::string text = buffer;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

std::string withUnit(double value, const char* unit) {
    return twoDecimals(value) + " " + unit;
}

}  // namespace

// 999.996 is below the first threshold and reads "1000 Ω", not "1 kΩ". Negative values and NaN
// fail both comparisons and stay in plain Ω.
std::string formatOhms(double value) {
    if (value >= 1'000'000) return withUnit(value / 1'000'000, "MΩ");
    if (value >= 1000) return withUnit(value / 1000, "kΩ");
    return withUnit(value, "Ω");
}

std::string formatVolts(double value) {
    return withUnit(value, "V");
}

// Both comparisons are on the signed value, so -2 falls through to the last line and reads
// "-2000000 µA".
std::string formatAmps(double value) {
    if (value >= 1) return withUnit(value, "A");
    if (value >= 0.001) return withUnit(1000 * value, "mA");
    return withUnit(1'000'000 * value, "µA");
}

std::string formatWatts(double value) {
    if (value >= 1) return withUnit(value, "W");
    if (value >= 0.001) return withUnit(1000 * value, "mW");
    return withUnit(1'000'000 * value, "µW");
}

std::string formatPlainNumber(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0) return "0";

    // Shortest digits in scientific form: "d.ddde±x".
    char buffer[64];
    // Without a precision argument to_chars gives the fewest digits that read back as the same
    // double. The sign is left out here so that the digits can be cut by position, and is put back
    // below.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific);
    if (error != std::errc{}) return "NaN";
    std::string scientific(buffer, end);
    std::size_t e = scientific.find('e');
    std::string digits;
    for (std::size_t i = 0; i < e; ++i) {
        if (scientific[i] != '.') digits += scientific[i];
    }
    // 123.45 arrives as "1.2345e+02": digits is "12345", exponent is 2 and pointAt is 3, so the
    // last branch gives "123.45".
    int exponent = std::atoi(scientific.c_str() + e + 1);
    int pointAt = exponent + 1;  // digits before the decimal point
    int count = static_cast<int>(digits.size());

    std::string text = value < 0 ? "-" : "";
    // 1e21 has pointAt 22 and reads "1e+21"; 1e-7 has pointAt -6 and reads "1e-7". 1e-6, with
    // pointAt -5, is still plain: "0." then five zeros and "1".
    if (pointAt > 21 || pointAt < -5) {
        text += digits.substr(0, 1);
        if (count > 1) text += "." + digits.substr(1);
        text += exponent < 0 ? "e-" : "e+";
        text += std::to_string(std::abs(exponent));
    } else if (pointAt <= 0) {
        text += "0." + std::string(static_cast<std::size_t>(-pointAt), '0') + digits;
    } else if (pointAt >= count) {
        text += digits + std::string(static_cast<std::size_t>(pointAt - count), '0');
    } else {
        text += digits.substr(0, static_cast<std::size_t>(pointAt)) + "." +
                digits.substr(static_cast<std::size_t>(pointAt));
    }
    return text;
}

std::string getValueLabel(const Component& component) {
    const std::string& type = component.type;
    const PropertyRecord& properties = component.properties;
    // The first test that matches decides the label. A missing number counts as 0, so a resistance
    // part without a value reads "0 Ω".
    if (isResistanceBased(type))
        return formatOhms(numberProperty(properties, "resistance").value_or(0));
    if (isVoltageBased(type)) return formatVolts(numberProperty(properties, "voltage").value_or(0));
    if (isCurrentBased(type)) return formatAmps(numberProperty(properties, "current").value_or(0));
    if (type == "led") return textProperty(properties, "color").value_or("red");
    // A switch without a `closed` value shows the state it is drawn in: open for the parts
    // that start open, closed for the rest.
    if (isClosedBased(type)) {
        bool closed = boolProperty(properties, "closed").value_or(!startsOpen(type));
        if (type == "fuse") return closed ? "intact" : "blown";
        return closed ? "closed" : (type == "breaker" ? "tripped" : "open");
    }
    if (type == "ultrasonic") {
        return formatPlainNumber(numberProperty(properties, "distance").value_or(0)) + " cm";
    }
    return "";
}

}  // namespace voltaro
