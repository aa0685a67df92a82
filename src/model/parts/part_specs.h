/*
 * Describes the catalogue's parts as compile-time data: small value types hold a part's default
 * value, pins, rating and box, constexpr helpers build them, and PART_SPECS gathers them into
 * rows. Rows hold views and spans, not copies, so the names, the sketch text and the pin arrays
 * they point at have static storage. Order carries meaning: row order gives the palette, classRank
 * the place in a class list, and pin order the terminal order that terminalLayout hands out.
 */
#pragma once
// One row per part type. The catalogue lists, the terminal layouts, the ratings, the palette,
// the start state of switches and the drawing dispatch are all read from this table, so a new
// two-terminal part is one row here plus its symbol drawer.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "model/drawing/symbols.h"

namespace voltaro {

// The type list a part belongs to; None for the parts the solver does not model.
enum class ElectricalClass {
    // Also the default, so the board, the display, the ultrasonic sensor and the RGB LED get it by
    // leaving the field out of their rows.
    None,
    // Wider than the resistors: the photodiode, the light bulb, the motor, the buzzer and both
    // meters are classed here too and carry a resistance default, so the class cannot be told from
    // the palette category.
    ResistanceBased,
    SwitchLike,
    VoltageSource,
    DiodeFamily,
    CurrentBased
};

// How a switch-like part starts. Fixed parts (jumper, ground) always conduct and carry no
// `closed` value; the others are toggled by the user and start in the state named.
enum class SwitchStart { Fixed, Closed, Open };

// One pin of a layout: the offset from the part's centre at rotation 0 and the pin's name,
// empty for the two ends of a two-terminal part.
struct PinSpec {
    double x = 0;
    // Grows downwards on screen: rotateOffset turns (40, 0) by 90 degrees into (0, 40), which is a
    // clockwise turn only with y pointing down.
    double y = 0;
    // A view, so the name has to outlive the pin. terminalLayout turns an empty name into no label
    // at all, not into an empty string.
    std::string_view label;
};

// The one default value a new part carries, if any (switches get theirs from SwitchStart).
struct DefaultValue {
    // Integer keeps a whole-number default an integer in the stored JSON.
    enum class Kind { None, Number, Integer, Text };
    // Tells which of the fields below count: Number and Integer use number, Text uses text, None
    // uses neither. The helpers fill this struct by position, so the field order has to stay as it
    // is.
    Kind kind = Kind::None;
    std::string_view key;
    double number = 0;
    std::string_view text;
};

// Stays a Number even for a whole value: the battery's 5 arrives as 5.0 and is not marked Integer.
constexpr DefaultValue numberDefault(std::string_view key, double value) {
    return {DefaultValue::Kind::Number, key, value, {}};
}
constexpr DefaultValue integerDefault(std::string_view key, int value) {
    return {DefaultValue::Kind::Integer, key, static_cast<double>(value), {}};
}
// Keeps only a view of the text, so the argument has to outlive the table, as string literals and
// DEFAULT_SKETCH_TEXT do.
constexpr DefaultValue textDefault(std::string_view key, std::string_view value) {
    return {DefaultValue::Kind::Text, key, 0, value};
}

// The resistance a part is rated for, both bounds included.
struct RatingRange {
    double min = 0;
    double max = 0;
};

// The rows use designated initializers, which C++20 accepts only in declaration order, so moving a
// field here means reordering it in the rows that name it; a new field with a default leaves
// existing rows untouched.
struct PartSpec {
    // Key of the row, and it has to be unique: terminalLayout fills its map with emplace, which
    // keeps the first entry, so a second row of the same type would have its pins ignored.
    std::string_view type;
    std::string_view label;
    std::string_view shortName;  // the word people use when naming a part; empty: the label
    std::string_view category;
    // Selects the list that classRank orders. Ranks are set by hand and run without gaps or
    // repeats within each class, for example 0 to 14 for ResistanceBased with the photodiode at 7,
    // so a new part there takes 15.
    ElectricalClass electricalClass = ElectricalClass::None;
    // Position within its class list (the lists keep their documented order, which is not the
    // palette's); unused for ElectricalClass::None.
    int classRank = 0;
    DefaultValue defaults;
    // Only means something for SwitchLike rows. Parts of other classes also end up with Fixed
    // through this default, so check electricalClass before reading it as always conducting.
    SwitchStart switchStart = SwitchStart::Fixed;
    // A view into a part_pins array, which several rows may share; the array needs static storage,
    // because a constexpr table cannot refer to a temporary. Reordering the pins reorders the
    // part's terminals.
    std::span<const PinSpec> pins;
    // Being resistance-based does not imply a rating: the ammeter and the voltmeter leave it out,
    // so test for a value first.
    std::optional<RatingRange> rating;
    // The default box fits the two-terminal pins: half of 80 is 40, so they sit on its left and
    // right edges. The board's 140 does the same for its columns at -70 and 70.
    double boxWidth = 80;
    double boxHeight = 40;
    SymbolDrawer draw = nullptr;
};

// Code a new ESP32 part starts with: D13 is held high and then low for 1000 ms each, a two-second
// blink. The adjacent literals join into one, so only the escapes at their ends break the lines.
inline constexpr std::string_view DEFAULT_SKETCH_TEXT =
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

namespace part_pins {

// Terminal 0 is the left end and terminal 1 the right one; both lie on the centre line, so half a
// turn swaps them in place. terminalLayout also falls back to this array for a type it does not
// know.
inline constexpr std::array<PinSpec, 2> TWO_TERMINAL = {{{-40, 0, {}}, {40, 0, {}}}};

// Builds a vertical run of pins at one x, from firstY downwards. N is written out at each call
// because it cannot be deduced from a braced list of names; a list longer than N does not compile.
template <std::size_t N>
constexpr std::array<PinSpec, N> column(double x, double firstY, double pitch,
                                        const std::array<std::string_view, N>& labels) {
    std::array<PinSpec, N> pins{};
    for (std::size_t i = 0; i < N; ++i) {
        // Each y comes from the index, not from a running sum: for the OLED, -24 + 16 * i gives
        // -24, -8, 8 and 24.
        pins[i] = {x, firstY + pitch * static_cast<double>(i), labels[i]};
    }
    return pins;
}

// Puts two pin lists into one array, since a PartSpec holds a single span. The pins of first keep
// their indexes and those of second follow, so the order of the arguments decides the terminal
// order.
template <std::size_t A, std::size_t B>
constexpr std::array<PinSpec, A + B> joined(const std::array<PinSpec, A>& first,
                                            const std::array<PinSpec, B>& second) {
    std::array<PinSpec, A + B> pins{};
    for (std::size_t i = 0; i < A; ++i) pins[i] = first[i];
    // Shifted by A: in BOARD, where A is 16, pin A0 lands at index 16 and AREF at 29. Adding a pin
    // to the left column would therefore renumber the whole right one.
    for (std::size_t i = 0; i < B; ++i) pins[A + i] = second[i];
    return pins;
}

// Both board columns share the height of the longer (16 pins): (16 - 1) * 20 / 2 = 150.
inline constexpr auto BOARD =
    joined(column<16>(-70, -150, 20,
                      {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8", "D9", "D10", "D11",
                       "D12", "D13", "SCL", "SDA"}),
           column<14>(70, -150, 20,
                      {"A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7", "VIN", "5V", "3V3", "GND",
                       "RST", "AREF"}));
// To centre a column, firstY is -(N - 1) * pitch / 2, here -(3 * 16) / 2 = -24. The x of -48 is
// the left edge of the 96-wide box in the oled96 row, so the two change together.
inline constexpr auto OLED = column<4>(-48, -24, 16, {"GND", "VCC", "SCL", "SDA"});
inline constexpr auto ULTRASONIC = column<4>(-30, -21, 14, {"VCC", "TRIG", "ECHO", "GND"});
inline constexpr auto RGB = column<4>(-40, -21, 14, {"GND", "R", "G", "B"});

}  // namespace part_pins

// Rows name only the fields that differ from PartSpec's defaults; GCC warns about each field a
// designated initializer leaves out.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif

// Palette order: the categories in order of first appearance, then the rows in table order.
inline constexpr PartSpec PART_SPECS[] = {
    // clang-format off
    {.type = "battery", .label = "Battery", .category = "Power",
     .electricalClass = ElectricalClass::VoltageSource, .classRank = 0,
     .defaults = numberDefault("voltage", 5), .pins = part_pins::TWO_TERMINAL,
     .draw = drawing::symbols::battery},
    {.type = "solarcell", .label = "Solar Cell", .category = "Power",
     .electricalClass = ElectricalClass::VoltageSource, .classRank = 1,
     .defaults = numberDefault("voltage", 0.5), .pins = part_pins::TWO_TERMINAL,
     .draw = drawing::symbols::solarcell},
    {.type = "currentsource", .label = "Current Source", .category = "Power",
     .electricalClass = ElectricalClass::CurrentBased, .classRank = 0,
     .defaults = numberDefault("current", 0.01), .pins = part_pins::TWO_TERMINAL,
     .draw = drawing::symbols::currentsource},

    {.type = "resistor", .label = "Resistor", .category = "Passive",
     .electricalClass = ElectricalClass::ResistanceBased, .classRank = 0,
     .defaults = numberDefault("resistance", 220), .pins = part_pins::TWO_TERMINAL,
     .rating = RatingRange{1, 10'000'000}, .draw = drawing::symbols::resistor},
    {.type = "potentiometer", .label = "Potentiometer", .category = "Passive",
     .electricalClass = ElectricalClass::ResistanceBased, .classRank = 1,
     .defaults = numberDefault("resistance", 10000), .pins = part_pins::TWO_TERMINAL,
     .rating = RatingRange{1, 1'000'000}, .draw = drawing::symbols::potentiometer},
    {.type = "rheostat", .label = "Rheostat", .category = "Passive",
     .electricalClass = ElectricalClass::ResistanceBased, .classRank = 2,
     .defaults = numberDefault("resistance", 1000), .pins = part_pins::TWO_TERMINAL,
     .rating = RatingRange{1, 100'000}, .draw = drawing::symbols::rheostat},
    {.type = "photoresistor", .label = "Photoresistor", .category = "Passive",
     .electricalClass = ElectricalClass::ResistanceBased, .classRank = 3,
     .defaults = numberDefault("resistance", 5000), .pins = part_pins::TWO_TERMINAL,
     .rating = RatingRange{50, 1'000'000}, .draw = drawing::symbols::photoresistor},
    {.type = "thermistor", .label = "Thermistor", .category = "Passive",
     .electricalClass = ElectricalClass::ResistanceBased, .classRank = 4,
     .defaults = numberDefault("resistance", 10000), .pins = part_pins::TWO_TERMINAL,
     .rating = RatingRange{100, 1'000'000}, .draw = drawing::symbols::thermistor},
    {.type = "forcesensor", .label = "Force/Flex Sensor", .shortName = "Force Sensor",
     .category = "Passive", .electricalClass = ElectricalClass::ResistanceBased, .classRank = 5,
     .defaults = numberDefault("resistance", 2000), .pins = part_pins::TWO_TERMINAL,
     .rating = RatingRange{200, 10'000'000}, .draw = drawing::symbols::forcesensor},
    {.type = "varistor", .label = "Varistor (MOV)", .shortName = "Varistor",
     .category = "Passive", .electricalClass = ElectricalClass::ResistanceBased, .classRank = 6,
     .defaults = numberDefault("resistance", 100000), .pins = part_pins::TWO_TERMINAL,
     .rating = RatingRange{1, 1'000'000}, .draw = drawing::symbols::varistor},
    {.type = "soundsensor", .label = "Sound Sensor", .category = "Passive",
     .electricalClass = ElectricalClass::ResistanceBased, .classRank = 13,
     .defaults = numberDefault("resistance", 4000), .pins = part_pins::TWO_TERMINAL,
     .rating = RatingRange{100, 1'000'000}, .draw = drawing::symbols::soundsensor},
    {.type = "gassensor", .label = "Gas Sensor (MQ-series)", .shortName = "Gas Sensor",
     .category = "Passive", .electricalClass = ElectricalClass::ResistanceBased, .classRank = 14,
     .defaults = numberDefault("resistance", 20000), .pins = part_pins::TWO_TERMINAL,
     .rating = RatingRange{100, 1'000'000}, .draw = drawing::symbols::gassensor},

    {.type = "led", .label = "LED", .category = "Semiconductor",
     .electricalClass = ElectricalClass::DiodeFamily, .classRank = 0,
     .defaults = textDefault("color", "red"), .pins = part_pins::TWO_TERMINAL,
     .draw = drawing::symbols::led},
    {.type = "diode", .label = "Diode", .category = "Semiconductor",
     .electricalClass = ElectricalClass::DiodeFamily, .classRank = 1,
     .defaults = numberDefault("voltage", 0.7), .pins = part_pins::TWO_TERMINAL,
     .draw = drawing::symbols::diode},
    {.type = "zener", .label = "Zener Diode", .category = "Semiconductor",
     .electricalClass = ElectricalClass::DiodeFamily, .classRank = 2,
     .defaults = numberDefault("voltage", 5.1), .pins = part_pins::TWO_TERMINAL,
     .draw = drawing::symbols::zener},
    {.type = "schottky", .label = "Schottky Diode", .category = "Semiconductor",
     .electricalClass = ElectricalClass::DiodeFamily, .classRank = 3,
     .defaults = numberDefault("voltage", 0.3), .pins = part_pins::TWO_TERMINAL,
     .draw = drawing::symbols::schottky},
    {.type = "photodiode", .label = "Photodiode", .category = "Semiconductor",
     .electricalClass = ElectricalClass::ResistanceBased, .classRank = 7,
     .defaults = numberDefault("resistance", 8000), .pins = part_pins::TWO_TERMINAL,
     .rating = RatingRange{1000, 10'000'000}, .draw = drawing::symbols::photodiode},

    {.type = "switch", .label = "Switch", .category = "Switching",
     .electricalClass = ElectricalClass::SwitchLike, .classRank = 0,
     .switchStart = SwitchStart::Closed, .pins = part_pins::TWO_TERMINAL,
     .draw = drawing::symbols::switchPart},
    {.type = "toggle", .label = "Toggle Switch", .category = "Switching",
     .electricalClass = ElectricalClass::SwitchLike, .classRank = 1,
     .switchStart = SwitchStart::Closed, .pins = part_pins::TWO_TERMINAL,
     .draw = drawing::symbols::toggle},
    {.type = "rocker", .label = "Rocker Switch", .category = "Switching",
     .electricalClass = ElectricalClass::SwitchLike, .classRank = 2,
     .switchStart = SwitchStart::Closed, .pins = part_pins::TWO_TERMINAL,
     .draw = drawing::symbols::rocker},
    {.type = "pushbutton", .label = "Pushbutton", .category = "Switching",
     .electricalClass = ElectricalClass::SwitchLike, .classRank = 3,
     .switchStart = SwitchStart::Open, .pins = part_pins::TWO_TERMINAL,
     .draw = drawing::symbols::pushbutton},
    {.type = "limitswitch", .label = "Limit Switch", .category = "Switching",
     .electricalClass = ElectricalClass::SwitchLike, .classRank = 4,
     .switchStart = SwitchStart::Open, .pins = part_pins::TWO_TERMINAL,
     .draw = drawing::symbols::limitswitch},
    {.type = "fuse", .label = "Fuse", .category = "Switching",
     .electricalClass = ElectricalClass::SwitchLike, .classRank = 5,
     .switchStart = SwitchStart::Closed, .pins = part_pins::TWO_TERMINAL,
     .draw = drawing::symbols::fuse},
    {.type = "breaker", .label = "Circuit Breaker", .category = "Switching",
     .electricalClass = ElectricalClass::SwitchLike, .classRank = 6,
     .switchStart = SwitchStart::Closed, .pins = part_pins::TWO_TERMINAL,
     .draw = drawing::symbols::breaker},
    {.type = "jumper", .label = "Jumper", .category = "Switching",
     .electricalClass = ElectricalClass::SwitchLike, .classRank = 9,
     .pins = part_pins::TWO_TERMINAL, .draw = drawing::symbols::jumper},
    {.type = "reedswitch", .label = "Reed Switch", .category = "Switching",
     .electricalClass = ElectricalClass::SwitchLike, .classRank = 7,
     .switchStart = SwitchStart::Open, .pins = part_pins::TWO_TERMINAL,
     .draw = drawing::symbols::reedswitch},
    {.type = "tiltswitch", .label = "Tilt Switch", .category = "Switching",
     .electricalClass = ElectricalClass::SwitchLike, .classRank = 8,
     .switchStart = SwitchStart::Open, .pins = part_pins::TWO_TERMINAL,
     .draw = drawing::symbols::tiltswitch},

    {.type = "buzzer", .label = "Buzzer", .category = "Output",
     .electricalClass = ElectricalClass::ResistanceBased, .classRank = 12,
     .defaults = numberDefault("resistance", 30), .pins = part_pins::TWO_TERMINAL,
     .rating = RatingRange{1, 500}, .draw = drawing::symbols::buzzer},
    {.type = "motor", .label = "DC Motor", .category = "Output",
     .electricalClass = ElectricalClass::ResistanceBased, .classRank = 11,
     .defaults = numberDefault("resistance", 20), .pins = part_pins::TWO_TERMINAL,
     .rating = RatingRange{1, 500}, .draw = drawing::symbols::motor},
    {.type = "lightbulb", .label = "Light Bulb", .category = "Output",
     .electricalClass = ElectricalClass::ResistanceBased, .classRank = 8,
     .defaults = numberDefault("resistance", 50), .pins = part_pins::TWO_TERMINAL,
     .rating = RatingRange{1, 1000}, .draw = drawing::symbols::lightbulb},

    {.type = "ammeter", .label = "Ammeter", .category = "Meters",
     .electricalClass = ElectricalClass::ResistanceBased, .classRank = 9,
     .defaults = numberDefault("resistance", 0.01), .pins = part_pins::TWO_TERMINAL,
     .draw = drawing::symbols::ammeter},
    {.type = "voltmeter", .label = "Voltmeter", .category = "Meters",
     .electricalClass = ElectricalClass::ResistanceBased, .classRank = 10,
     .defaults = numberDefault("resistance", 1000000), .pins = part_pins::TWO_TERMINAL,
     .draw = drawing::symbols::voltmeter},

    {.type = "esp32", .label = "ESP32 (Arduino-compatible)", .shortName = "ESP32",
     .category = "Microcontrollers", .defaults = textDefault("code", DEFAULT_SKETCH_TEXT),
     .pins = part_pins::BOARD, .boxWidth = 140, .boxHeight = 320,
     .draw = drawing::symbols::esp32},

    {.type = "oled96", .label = "0.96\" OLED Display", .shortName = "OLED",
     .category = "Peripherals", .pins = part_pins::OLED, .boxWidth = 96, .boxHeight = 68,
     .draw = drawing::symbols::oled96},
    {.type = "ultrasonic", .label = "Ultrasonic Distance Sensor",
     .shortName = "Ultrasonic Sensor", .category = "Peripherals",
     .defaults = integerDefault("distance", 20), .pins = part_pins::ULTRASONIC,
     .draw = drawing::symbols::ultrasonic},
    {.type = "rgbled", .label = "RGB LED", .category = "Peripherals", .pins = part_pins::RGB,
     .draw = drawing::symbols::rgbled},

    {.type = "ground", .label = "Ground", .category = "Misc",
     .electricalClass = ElectricalClass::SwitchLike, .classRank = 10,
     .pins = part_pins::TWO_TERMINAL, .draw = drawing::symbols::ground},
    // clang-format on
};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// The row of a type, or null for a type outside the table.
const PartSpec* findPartSpec(std::string_view type);

}  // namespace voltaro
