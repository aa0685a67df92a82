#include "model/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/parts/component_factory.h"

namespace voltaro {
namespace {

struct FormatCase {
    double value;
    const char* text;
};

TEST(FormatOhms, ChoosesTheUnitBeforeRounding) {
    const FormatCase cases[] = {
        {220, "220 Ω"},          {4700, "4.7 kΩ"},     {10000, "10 kΩ"}, {47000, "47 kΩ"},
        {1000000, "1 MΩ"},       {1234567, "1.23 MΩ"}, {0.01, "0.01 Ω"}, {999.999, "1000 Ω"},
        {999999.999, "1000 kΩ"}, {0, "0 Ω"},           {-5, "-5 Ω"},     {0.005, "0.01 Ω"},
        {0.004, "0 Ω"},          {-0.004, "0 Ω"},      {1e-6, "0 Ω"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatOhms(c.value), c.text) << c.value;
}

TEST(FormatAmps, ScalesToMilliAndMicroAmps) {
    const FormatCase cases[] = {
        {2.5, "2.5 A"},       {1, "1 A"},          {0.32, "320 mA"},    {0.013913, "13.91 mA"},
        {0.01, "10 mA"},      {0.001, "1 mA"},     {0.0005, "500 µA"},  {0, "0 µA"},
        {-0.01, "-10000 µA"}, {-2, "-2000000 µA"}, {1.5e-7, "0.15 µA"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatAmps(c.value), c.text) << c.value;
}

TEST(FormatVolts, RoundsHalfAwayFromZero) {
    const FormatCase cases[] = {
        {5, "5 V"},        {1.93913, "1.94 V"}, {-5, "-5 V"},           {3.3, "3.3 V"},
        {0.125, "0.13 V"}, {-0.125, "-0.13 V"}, {12.345678, "12.35 V"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatVolts(c.value), c.text) << c.value;
}

TEST(Format, NonFiniteValuesReadAsWords) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(formatVolts(std::nan("")), "NaN V");
    EXPECT_EQ(formatOhms(inf), "Infinity MΩ");
    EXPECT_EQ(formatAmps(-inf), "-Infinity µA");
    EXPECT_EQ(formatVolts(1e300).substr(0, 4), "1000");
}

TEST(FormatPlainNumber, WritesNumbersTheWayAScriptPrintsThem) {
    const FormatCase cases[] = {
        {20, "20"},
        {20.5, "20.5"},
        {0.1, "0.1"},
        {-3, "-3"},
        {0, "0"},
        {-0.0, "0"},
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        {1e-7, "1e-7"},
        {1.5e-6, "0.0000015"},
        {123.456, "123.456"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatPlainNumber(c.value), c.text) << c.value;
}

Component withProperty(const std::string& type, const char* key, PropertyRecord value) {
    Component part = createComponent("p", type, 0, 0);
    if (value.is_null()) {
        part.properties.erase(key);
    } else {
        part.properties[key] = value;
    }
    return part;
}

TEST(GetValueLabel, NamesEachPartsValueOrState) {
    struct Case {
        Component part;
        const char* label;
    };
    const Case cases[] = {
        {createComponent("p", "resistor", 0, 0), "220 Ω"},
        {createComponent("p", "voltmeter", 0, 0), "1 MΩ"},
        {createComponent("p", "battery", 0, 0), "5 V"},
        {createComponent("p", "zener", 0, 0), "5.1 V"},
        {createComponent("p", "currentsource", 0, 0), "10 mA"},
        {createComponent("p", "led", 0, 0), "red"},
        {withProperty("led", "color", "infrared"), "infrared"},
        {createComponent("p", "fuse", 0, 0), "intact"},
        {withProperty("fuse", "closed", false), "blown"},
        {createComponent("p", "breaker", 0, 0), "closed"},
        {withProperty("breaker", "closed", false), "tripped"},
        {createComponent("p", "pushbutton", 0, 0), "open"},
        {withProperty("pushbutton", "closed", true), "closed"},
        {createComponent("p", "switch", 0, 0), "closed"},
        {createComponent("p", "ultrasonic", 0, 0), "20 cm"},
        {withProperty("ultrasonic", "distance", 12.5), "12.5 cm"},
        {createComponent("p", "esp32", 0, 0), ""},
        {createComponent("p", "oled96", 0, 0), ""},
        {createComponent("p", "rgbled", 0, 0), ""},
        {createComponent("p", "jumper", 0, 0), ""},
        {createComponent("p", "ground", 0, 0), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getValueLabel(c.part), c.label) << c.part.type << " " << c.part.properties;
    }
}

TEST(GetValueLabel, MissingOrMistypedValuesFallBack) {
    struct Case {
        Component part;
        const char* label;
    };
    const Case cases[] = {
        {withProperty("resistor", "resistance", nullptr), "0 Ω"},
        {withProperty("resistor", "resistance", "220"), "0 Ω"},
        {withProperty("battery", "voltage", nullptr), "0 V"},
        {withProperty("currentsource", "current", nullptr), "0 µA"},
        {withProperty("led", "color", nullptr), "red"},
        {withProperty("ultrasonic", "distance", nullptr), "0 cm"},
        // Without a `closed` value a switch reads as it is drawn.
        {withProperty("fuse", "closed", nullptr), "intact"},
        {withProperty("breaker", "closed", nullptr), "closed"},
        {withProperty("reedswitch", "closed", nullptr), "open"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getValueLabel(c.part), c.label) << c.part.type << " " << c.part.properties;
    }
}

}  // namespace
}  // namespace voltaro
