/*
 * Holds the course as one table built in code, and turns the record of completed lessons between
 * stored JSON text and a list of keys. The table is fixed for the life of the program; what
 * changes is the list, which callers own and pass by value or reference, so nothing here remembers
 * progress between calls. The usual path is to load the list, change it for one lesson under the
 * key that lessonKey builds, then serialize it for storing. Loading never reports a problem:
 * whatever can't be read counts as no progress.
 */
#include "ui/dialogs/lessons.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace voltaro {

namespace {

// Terminal 0 is the anode: the solver lets a diode conduct from terminal 0 to terminal 1 only,
// and the triangle is drawn pointing that way, towards the bar. The canvas marks every
// two-terminal part's terminal 0 "−", so the hint says plainly that here the "−" dot is the
// end that must be the more positive one.
constexpr const char* DIODE_POLARITY_HINT =
    "On the canvas a diode's red dot (marked −) is terminal 0, its anode, on the flat side of "
    "the triangle; the green dot (marked +) is terminal 1, its cathode, at the bar the triangle "
    "points to. Current only flows from the red dot to the green dot, once the red-dot end is "
    "higher by the forward voltage — so, despite the marks, wire the red dot towards the "
    "battery's + side to make it conduct.";

}  // namespace

// The table is a function-local static, so it is built once, at the first call, and later calls
// return the same object. References and pointers to its levels and lessons therefore stay valid
// until the program ends, and indexes into it don't shift while it runs. The id texts are more
// than labels: they form the keys of the progress record, so changing one detaches the marks
// already saved under the old key. Titles, texts and the order of entries can change without
// touching saved marks.
const std::vector<Level>& courseLevels() {
    static const std::vector<Level> levels = {
        {"basics",
         "Level 1 — Basics",
         "Ohm's law and your first working circuit.",
         {
             {"light-an-led", "Light an LED",
              "Wire a battery, a resistor, and an LED in a single series loop so the LED lights "
              "up.",
              "Place a Battery, a Resistor, and an LED from the palette. Wire them in a loop: "
              "battery's + terminal to the resistor, the resistor to the LED, and the LED back to "
              "the battery's - terminal. The resistor limits current so the LED doesn't burn out — "
              "that's the whole circuit.",
              "Every LED needs a resistor in series with it. Watch Diagnostics — it will warn you "
              "if one is missing."},
             {"ohms-law", "Ohm's Law: V = I × R",
              "Add a Voltmeter across the resistor and an Ammeter in series, and see how changing "
              "resistance changes both readings.",
              "Ohm's law relates voltage, current, and resistance: V = I × R. Select the resistor "
              "in your circuit and change its value in the Properties panel — watch the Ammeter's "
              "current reading change (higher resistance, lower current, for the same battery "
              "voltage).",
              "The Voltmeter has near-infinite resistance (it barely draws current); the Ammeter "
              "has near-zero resistance (it barely drops voltage) — that's what makes them measure "
              "without disturbing the circuit."},
             {"adding-a-switch", "Adding a switch",
              "Add a Switch (or Pushbutton) in series so you can turn the LED on and off.",
              "A switch is just a controllable break in the loop: closed, current flows; open, it "
              "doesn't. Place a Switch anywhere in your series loop and toggle it from the "
              "Properties panel (or click Toggle when it's selected).",
              "A Pushbutton defaults to open (off) — it's \"normally open,\" meant to be held "
              "closed rather than left on."},
         }},
        {"series-parallel",
         "Level 2 — Series & Parallel",
         "How current and voltage split depending on how components are wired.",
         {
             {"series-resistors", "Resistors in series",
              "Wire two resistors in series and confirm (with an Ammeter) that the same current "
              "flows through both.",
              "In a series loop, there's only one path — so the same current flows through every "
              "component in it. Voltage, on the other hand, divides between them proportional to "
              "their resistance.",
              "Total series resistance is just the sum: two 220Ω resistors in series behave like "
              "one 440Ω resistor."},
             {"parallel-leds", "LEDs in parallel",
              "Wire two LEDs (each with its own resistor) in parallel across the same battery, so "
              "both light up independently.",
              "Parallel branches each see the full source voltage, but current divides between "
              "them based on each branch's resistance. This is why each LED still needs its own "
              "resistor — one shared resistor for two parallel LEDs won't protect either of them "
              "correctly.",
              "If one LED is dimmer than the other, check that both branches have similar resistor "
              "values."},
             {"voltage-divider", "Voltage dividers",
              "Use a Potentiometer to build a variable voltage divider, and read the changing "
              "voltage with a Voltmeter.",
              "A potentiometer has three terminals in real life, but this simulator models it as a "
              "simple two-terminal variable resistor — drag its Resistance slider/value in "
              "Properties and watch the Voltmeter reading change as the resistance (and therefore "
              "the voltage drop across it) changes.",
              "A Rheostat behaves the same way for this purpose — it's just a potentiometer wired "
              "as a plain variable resistor."},
         }},
        {"semiconductors-sensors",
         "Level 3 — Semiconductors & Sensors",
         "Diodes, sensors that act as variable resistors, and protecting a circuit.",
         {
             {"diode-polarity", "Diodes only conduct one way",
              "Wire a plain Diode into a circuit backwards and observe (via Diagnostics/Ammeter) "
              "that no current flows.",
              "A diode conducts once forward voltage exceeds its threshold (about 0.7V for a "
              "standard diode, 0.3V for Schottky, and it varies by color for LEDs) — and blocks "
              "current entirely in reverse. Flip your diode's orientation (Rotate) and see the "
              "current drop to zero.",
              DIODE_POLARITY_HINT},
             {"sensors-as-resistors", "Sensors that act as resistors",
              "Swap a plain resistor for a Photoresistor or Thermistor and see how \"sensing\" is "
              "simulated here.",
              "This simulator has no real light or temperature to sense — a Photoresistor, "
              "Thermistor, Force/Flex Sensor, Sound Sensor, and Gas Sensor are all modeled the "
              "same way as a resistor: you set their resistance directly in Properties to "
              "represent \"bright vs. dark,\" \"hot vs. cold,\" and so on.",
              "Try swapping a resistor for a Photoresistor in your Level 1 LED circuit, then "
              "change its resistance to see the LED dim."},
             {"protecting-circuits", "Protecting a circuit",
              "Add a Fuse in series with your circuit, and see what happens when you \"blow\" it.",
              "A Fuse is normally closed (intact) and lets current flow like a wire; toggling it "
              "\"blown\" behaves like an open switch. Real fuses blow automatically past a current "
              "rating — here it's a manual toggle for exploring \"what happens if this circuit is "
              "protected.\"",
              "A Circuit Breaker works the same way but can be reset (toggled back closed) — a "
              "fuse conceptually can't."},
         }},
        {"microcontrollers",
         "Level 4 — Microcontrollers",
         "Programming an ESP32 to control and read the circuit around it.",
         {
             {"first-sketch", "Your first sketch",
              "Wire an LED (with resistor) to an ESP32 GPIO pin and GND, and blink it from code.",
              "Place an ESP32, wire an LED+resistor between one of its D pins and its GND pin. In "
              "the sketch editor: pinMode(D13, OUTPUT) in setup(), then digitalWrite(D13, "
              "HIGH)/delay(1000)/digitalWrite(D13, LOW)/delay(1000) in loop(). The default sketch "
              "on a new ESP32 already does exactly this on D13.",
              "A driven GPIO pin acts like a battery between that pin and the ESP32's GND — wire "
              "your LED's resistor to the pin and the LED's other leg to GND."},
             {"reading-input", "Reading a button",
              "Wire a Pushbutton to a GPIO pin and light an LED only while it's held.",
              "Use pinMode(pin, INPUT) and digitalRead(pin) to read a button's state in loop(), "
              "then digitalWrite another pin HIGH/LOW based on it. This is the same "
              "digitalRead/digitalWrite pair used for output, just reading instead of writing.",
              "Without a defined state, an input pin can read as floating (0/1 unpredictably) — "
              "wire the button clearly between the pin and a fixed rail so its state is always "
              "determined."},
             {"peripherals", "Wiring a peripheral",
              "Wire an OLED display or Ultrasonic sensor to the ESP32's dedicated pins and use it "
              "from code.",
              "The OLED (SCL/SDA to the ESP32's matching SCL/SDA pins) supports display.* calls "
              "from your sketch. The Ultrasonic sensor (TRIG/ECHO) supports pulseIn() and its "
              "simulated Distance value (set in its own Properties, since there's no real physical "
              "environment). Both are otherwise solver-inert — they don't affect the electrical "
              "simulation, only what your sketch can read or draw.",
              "Check the component's pin labels on the canvas — peripherals use named pins (SCL, "
              "SDA, TRIG, ECHO...), not the plain +/- terminals most other parts use."},
         }},
    };
    return levels;
}

// Sums the lessons from the table rather than using a fixed number, so the total follows when a
// lesson is added. Four levels of three lessons give 3 + 3 + 3 + 3 = 12.
std::size_t courseLessonCount() {
    std::size_t count = 0;
    for (const Level& level : courseLevels()) count += level.lessons.size();
    return count;
}

// The level id is needed because a lesson id is unique only within its level. For example, level
// "basics" and lesson "ohms-law" give "basics:ohms-law". The same text is what a saved record
// holds, so a change of separator or order would leave earlier marks unmatched.
std::string lessonKey(const Level& level, const Lesson& lesson) {
    return level.id + ":" + lesson.id;
}

// Works through the record from the outside in and gives up with an empty list at the first layer
// of the wrong shape. Keys are not checked against the course, and duplicates stay, so the result
// can hold more entries than there are lessons.
std::vector<std::string> parseCourseProgress(std::string_view stored) {
    // The false turns exceptions off: text that is not JSON, an empty text included, comes back as
    // a discarded value instead of throwing. The null before it means that no callback filters the
    // parse.
    const auto json = nlohmann::json::parse(stored, nullptr, false);
    // Valid JSON of another kind, such as [] or 3, is turned away here along with text that failed
    // to parse.
    if (json.is_discarded() || !json.is_object()) return {};
    // Looking the name up with find leaves a missing list as an ordinary case to test for;
    // indexing a const object by an absent name would not be allowed.
    const auto found = json.find("completedLessons");
    // The end test has to come first, since an end iterator must not be dereferenced.
    if (found == json.end() || !found->is_array()) return {};
    std::vector<std::string> completed;
    for (const auto& entry : *found) {
        // The type test guards the conversion, which throws for anything but a text. A list of
        // "basics:ohms-law", 7 and null thus yields one key, and one odd entry doesn't cost the
        // user the others.
        if (entry.is_string()) completed.push_back(entry.get<std::string>());
    }
    return completed;
}

// Reads the store on each call and keeps no copy, so the result is only as fresh as the call.
std::vector<std::string> loadCourseProgress(KeyValueStore& kv) {
    auto stored = kv.get(COURSE_PROGRESS_KEY);
    // A failed read and a key with no value both end as an empty list, and the caller can't tell
    // them apart. The order matters: the value is looked at only once the read is known to have
    // succeeded, and dereferenced below only once it is known to be there.
    if (!stored.ok() || !stored.value()) return {};
    return parseCourseProgress(*stored.value());
}

// Writes the shape that parseCourseProgress reads, so a list survives the round trip in the same
// order, duplicates included. An empty list still gives an object with an empty array. The keys
// must be valid UTF-8, because dump throws on other bytes.
std::string serializeCourseProgress(const std::vector<std::string>& completed) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["completedLessons"] = completed;
    return json.dump();
}

// Takes the list by value and returns the changed copy, so the caller's own list stays as it was
// until the result is assigned, and nothing is stored here. Repeating a call with the same
// arguments on its result changes nothing more.
std::vector<std::string> markLesson(std::vector<std::string> completed, const std::string& key,
                                    bool complete) {
    // Looked up before any change, so that ticking a lesson twice doesn't enter its key twice.
    // With "a" and "b" in the list, ticking "b" leaves it alone and ticking "c" gives "a", "b",
    // "c".
    const bool present = std::find(completed.begin(), completed.end(), key) != completed.end();
    if (complete && !present) completed.push_back(key);
    // Erasing by value needs no presence test: a key that isn't there removes nothing, and one
    // that a stored record repeated goes completely, so the lesson can't stay marked.
    if (!complete) std::erase(completed, key);
    return completed;
}

}  // namespace voltaro
