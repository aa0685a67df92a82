#include <set>

#include <gtest/gtest.h>

#include "model/parts/catalog.h"
#include "model/parts/part_specs.h"

namespace voltaro {
namespace {

TEST(Catalog, PaletteHoldsEveryTypeOnceInNineCategories) {
    std::vector<std::string> labels;
    std::set<std::string> types;
    size_t count = 0;
    for (const auto& category : COMPONENT_CATEGORIES) {
        labels.push_back(category.label);
        for (const auto& type : category.types) {
            types.insert(type);
            ++count;
            EXPECT_TRUE(COMPONENT_LABELS.count(type)) << type;
        }
    }
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Power", "Passive", "Semiconductor", "Switching", "Output",
                                        "Meters", "Microcontrollers", "Peripherals", "Misc"}));
    // Every row of the part table once in the palette, each with its label.
    EXPECT_EQ(count, std::size(PART_SPECS));
    EXPECT_EQ(types.size(), count);
    EXPECT_EQ(COMPONENT_LABELS.size(), count);
    EXPECT_EQ(COMPONENT_LABELS.at("oled96"), "0.96\" OLED Display");
    for (const PartSpec& spec : PART_SPECS) EXPECT_NE(spec.draw, nullptr) << spec.type;
}

TEST(Catalog, TypeListsAreDisjointAndCoverTheElectricalTypes) {
    std::set<std::string> seen;
    for (const auto* list : {&RESISTANCE_BASED_TYPES, &SWITCH_LIKE_TYPES, &VOLTAGE_SOURCE_TYPES,
                             &DIODE_FAMILY_TYPES, &CURRENT_BASED_TYPES}) {
        for (const auto& type : *list) EXPECT_TRUE(seen.insert(type).second) << type;
    }
    size_t electricalRows = 0;
    for (const PartSpec& spec : PART_SPECS) {
        bool electrical = spec.electricalClass != ElectricalClass::None;
        electricalRows += electrical ? 1 : 0;
        EXPECT_EQ(isElectricalType(spec.type), electrical) << spec.type;
        EXPECT_EQ(seen.count(std::string(spec.type)), electrical ? 1u : 0u) << spec.type;
    }
    EXPECT_EQ(seen.size(), electricalRows);
    for (const char* type : {"esp32", "oled96", "ultrasonic", "rgbled"}) {
        EXPECT_FALSE(isElectricalType(type)) << type;
        EXPECT_TRUE(isKnownType(type)) << type;
    }
}

TEST(Catalog, Predicates) {
    struct Case {
        const char* type;
        bool resistance, closed, voltage, current;
    };
    const Case cases[] = {
        {"resistor", true, false, false, false},      {"photodiode", true, false, false, false},
        {"switch", false, true, false, false},        {"tiltswitch", false, true, false, false},
        {"jumper", false, false, false, false},       {"ground", false, false, false, false},
        {"battery", false, false, true, false},       {"solarcell", false, false, true, false},
        {"diode", false, false, true, false},         {"zener", false, false, true, false},
        {"schottky", false, false, true, false},      {"led", false, false, false, false},
        {"currentsource", false, false, false, true}, {"esp32", false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isResistanceBased(c.type), c.resistance) << c.type;
        EXPECT_EQ(isClosedBased(c.type), c.closed) << c.type;
        EXPECT_EQ(isVoltageBased(c.type), c.voltage) << c.type;
        EXPECT_EQ(isCurrentBased(c.type), c.current) << c.type;
    }
    EXPECT_FALSE(isDiodeFamily("photodiode"));
    EXPECT_TRUE(isSwitchLike("jumper"));
}

TEST(Catalog, DefaultProperties) {
    EXPECT_EQ(defaultProperties("resistor"), PropertyRecord({{"resistance", 220}}));
    EXPECT_EQ(defaultProperties("voltmeter")["resistance"].get<double>(), 1000000);
    EXPECT_EQ(defaultProperties("ammeter")["resistance"].get<double>(), 0.01);
    EXPECT_EQ(defaultProperties("solarcell")["voltage"].get<double>(), 0.5);
    EXPECT_EQ(defaultProperties("zener")["voltage"].get<double>(), 5.1);
    EXPECT_EQ(defaultProperties("currentsource")["current"].get<double>(), 0.01);
    EXPECT_EQ(defaultProperties("led")["color"], "red");
    EXPECT_EQ(defaultProperties("ultrasonic")["distance"].get<double>(), 20);
    for (const char* open : {"pushbutton", "limitswitch", "reedswitch", "tiltswitch"}) {
        EXPECT_EQ(defaultProperties(open)["closed"], false) << open;
    }
    for (const char* closed : {"switch", "toggle", "rocker", "fuse", "breaker"}) {
        EXPECT_EQ(defaultProperties(closed)["closed"], true) << closed;
    }
    for (const char* bare : {"jumper", "ground", "oled96", "rgbled"}) {
        EXPECT_TRUE(defaultProperties(bare).empty()) << bare;
    }
}

TEST(Catalog, DefaultSketchIsTheTenLineBlink) {
    EXPECT_EQ(DEFAULT_SKETCH,
              "void setup() {\n  pinMode(D13, OUTPUT);\n}\n\nvoid loop() {\n"
              "  digitalWrite(D13, HIGH);\n  delay(1000);\n  digitalWrite(D13, LOW);\n"
              "  delay(1000);\n}\n");
    EXPECT_EQ(defaultProperties("esp32")["code"], DEFAULT_SKETCH);
}

}  // namespace
}  // namespace voltaro
