#include "model/parts/catalog.h"

#include <algorithm>

namespace voltaro {

namespace {

bool contains(const std::vector<std::string>& list, std::string_view type) {
    return std::find(list.begin(), list.end(), type) != list.end();
}

}  // namespace

const std::vector<ComponentCategory> COMPONENT_CATEGORIES = {
    {"Power", {"battery", "solarcell", "currentsource"}},
    {"Passive",
     {"resistor", "potentiometer", "rheostat", "photoresistor", "thermistor", "forcesensor",
      "varistor", "soundsensor", "gassensor"}},
    {"Semiconductor", {"led", "diode", "zener", "schottky", "photodiode"}},
    {"Switching",
     {"switch", "toggle", "rocker", "pushbutton", "limitswitch", "fuse", "breaker", "jumper",
      "reedswitch", "tiltswitch"}},
    {"Output", {"buzzer", "motor", "lightbulb"}},
    {"Meters", {"ammeter", "voltmeter"}},
    {"Microcontrollers", {"esp32"}},
    {"Peripherals", {"oled96", "ultrasonic", "rgbled"}},
    {"Misc", {"ground"}},
};

const std::map<std::string, std::string, std::less<>> COMPONENT_LABELS = {
    {"battery", "Battery"},
    {"solarcell", "Solar Cell"},
    {"currentsource", "Current Source"},
    {"resistor", "Resistor"},
    {"potentiometer", "Potentiometer"},
    {"rheostat", "Rheostat"},
    {"photoresistor", "Photoresistor"},
    {"thermistor", "Thermistor"},
    {"forcesensor", "Force/Flex Sensor"},
    {"varistor", "Varistor (MOV)"},
    {"soundsensor", "Sound Sensor"},
    {"gassensor", "Gas Sensor (MQ-series)"},
    {"led", "LED"},
    {"diode", "Diode"},
    {"zener", "Zener Diode"},
    {"schottky", "Schottky Diode"},
    {"photodiode", "Photodiode"},
    {"switch", "Switch"},
    {"toggle", "Toggle Switch"},
    {"rocker", "Rocker Switch"},
    {"pushbutton", "Pushbutton"},
    {"limitswitch", "Limit Switch"},
    {"fuse", "Fuse"},
    {"breaker", "Circuit Breaker"},
    {"jumper", "Jumper"},
    {"reedswitch", "Reed Switch"},
    {"tiltswitch", "Tilt Switch"},
    {"buzzer", "Buzzer"},
    {"motor", "DC Motor"},
    {"lightbulb", "Light Bulb"},
    {"ammeter", "Ammeter"},
    {"voltmeter", "Voltmeter"},
    {"esp32", "ESP32 (Arduino-compatible)"},
    {"oled96", "0.96\" OLED Display"},
    {"ultrasonic", "Ultrasonic Distance Sensor"},
    {"rgbled", "RGB LED"},
    {"ground", "Ground"},
};

const std::vector<std::string> RESISTANCE_BASED_TYPES = {
    "resistor",    "potentiometer", "rheostat",   "photoresistor", "thermistor",
    "forcesensor", "varistor",      "photodiode", "lightbulb",     "ammeter",
    "voltmeter",   "motor",         "buzzer",     "soundsensor",   "gassensor"};

const std::vector<std::string> SWITCH_LIKE_TYPES = {
    "switch",  "toggle",     "rocker",     "pushbutton", "limitswitch", "fuse",
    "breaker", "reedswitch", "tiltswitch", "jumper",     "ground"};

const std::vector<std::string> VOLTAGE_SOURCE_TYPES = {"battery", "solarcell"};
const std::vector<std::string> DIODE_FAMILY_TYPES = {"led", "diode", "zener", "schottky"};
const std::vector<std::string> CURRENT_BASED_TYPES = {"currentsource"};

const std::vector<std::string> LED_COLORS = {"red",   "yellow", "green",   "blue",
                                             "white", "rgb",    "infrared"};

const std::string DEFAULT_SKETCH =
    "void setup() {\n"
    "  pinMode(D13, OUTPUT);\n"
    "}\n"
    "\n"
    "void loop() {\n"
    "  digitalWrite(D13, HIGH);\n"
    "  delay(1000);\n"
    "  digitalWrite(D13, LOW);\n"
    "  delay(1000);\n"
    "}\n";

bool isKnownType(std::string_view type) {
    return COMPONENT_LABELS.count(type) > 0;
}

bool isResistanceBased(std::string_view type) {
    return contains(RESISTANCE_BASED_TYPES, type);
}

bool isClosedBased(std::string_view type) {
    // The first nine switch-like types are toggled by the user; jumper and ground always conduct.
    auto end = SWITCH_LIKE_TYPES.begin() + 9;
    return std::find(SWITCH_LIKE_TYPES.begin(), end, type) != end;
}

bool isVoltageBased(std::string_view type) {
    return type == "battery" || type == "diode" || type == "zener" || type == "schottky" ||
           type == "solarcell";
}

bool isCurrentBased(std::string_view type) {
    return contains(CURRENT_BASED_TYPES, type);
}
bool isSwitchLike(std::string_view type) {
    return contains(SWITCH_LIKE_TYPES, type);
}
bool isVoltageSource(std::string_view type) {
    return contains(VOLTAGE_SOURCE_TYPES, type);
}
bool isDiodeFamily(std::string_view type) {
    return contains(DIODE_FAMILY_TYPES, type);
}

bool isElectricalType(std::string_view type) {
    return isResistanceBased(type) || isSwitchLike(type) || isVoltageSource(type) ||
           isDiodeFamily(type) || isCurrentBased(type);
}

std::string componentLabel(std::string_view type) {
    auto it = COMPONENT_LABELS.find(type);
    return it == COMPONENT_LABELS.end() ? std::string(type) : it->second;
}

PropertyRecord defaultProperties(std::string_view type) {
    PropertyRecord props = PropertyRecord::object();
    static const std::map<std::string, double, std::less<>> resistance = {
        {"resistor", 220},       {"potentiometer", 10000}, {"rheostat", 1000},
        {"photoresistor", 5000}, {"thermistor", 10000},    {"forcesensor", 2000},
        {"varistor", 100000},    {"soundsensor", 4000},    {"gassensor", 20000},
        {"photodiode", 8000},    {"buzzer", 30},           {"motor", 20},
        {"lightbulb", 50},       {"ammeter", 0.01},        {"voltmeter", 1000000}};
    static const std::map<std::string, double, std::less<>> voltage = {
        {"battery", 5}, {"solarcell", 0.5}, {"diode", 0.7}, {"zener", 5.1}, {"schottky", 0.3}};
    static const std::map<std::string, bool, std::less<>> closed = {
        {"switch", true},      {"toggle", true},       {"rocker", true},
        {"pushbutton", false}, {"limitswitch", false}, {"fuse", true},
        {"breaker", true},     {"reedswitch", false},  {"tiltswitch", false}};

    if (auto it = resistance.find(type); it != resistance.end()) {
        props["resistance"] = it->second;
    } else if (auto v = voltage.find(type); v != voltage.end()) {
        props["voltage"] = v->second;
    } else if (auto c = closed.find(type); c != closed.end()) {
        props["closed"] = c->second;
    } else if (type == "currentsource") {
        props["current"] = 0.01;
    } else if (type == "led") {
        props["color"] = "red";
    } else if (type == "esp32") {
        props["code"] = DEFAULT_SKETCH;
    } else if (type == "ultrasonic") {
        props["distance"] = 20;
    }
    return props;
}

}  // namespace voltaro
