// The offline challenge catalogue: goals pick the challenge they name, and every challenge is
// solvable by a reference circuit and rejects an empty canvas and a circuit whose key part is
// reversed or unwired, verified the way the window and voltaro-cli verify.

#include <set>

#include <gtest/gtest.h>

#include "ai/challenge.h"
#include "backend/offline_answers.h"
#include "model/parts/catalog.h"
#include "model/parts/component_factory.h"

namespace voltaro::backend {

namespace {

// Carries the measured values from passes, which returns just a bool, to the failure messages.
// Each verification overwrites the text, so a message has to read it before the next call to
// passes.
std::string& lastMeasured() {
    static std::string text;
    return text;
}

Component part(const std::string& id, const std::string& type) {
    return createComponent(id, type, 0, 0);
}

// Finds a terminal index by label, so the circuits do not depend on the pin order of boards and
// sensors. An unknown label records a test failure and returns 0, which lets the circuit be built
// to the end although the test has already failed.
std::size_t pin(const Component& c, const std::string& label) {
    for (std::size_t i = 0; i < c.terminals.size(); ++i) {
        if (c.terminals[i].label == label) return i;
    }
    ADD_FAILURE() << c.type << " has no pin " << label;
    return 0;
}

// Joins terminal a of one part to terminal b of another by id. The counter is shared by all
// circuits built here and never reset, so the wires within one circuit cannot clash, even when a
// caller makes some of them beforehand and hands them to boardLed.
Wire wire(const Component& from, std::size_t a, const Component& to, std::size_t b) {
    static int count = 0;
    return {"w" + std::to_string(++count), from.terminals[a].id, to.terminals[b].id};
}

// Parts in one loop, each one's terminal 1 to the next one's terminal 0; the part at
// `reversed` (if any) sits the other way round. Loose parts are placed unwired.
Circuit ring(const std::vector<Component>& parts, int reversed = -1,
             const std::vector<Component>& loose = {}) {
    std::vector<Wire> wires;
    // Gives the terminal that faces the next part; 1 minus it faces the previous one. For
    // ring({battery, r1, l1}, 2) the wires are battery 1 to r1 0, r1 1 to l1 1, and l1 0 to
    // battery 0. The default of -1 equals no index, so nothing is turned round.
    auto out = [&](std::size_t i) { return static_cast<int>(i) == reversed ? 0u : 1u; };
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The modulo leads the last part back to the first and closes the loop. With two parts
        // this gives two wires, one for each side.
        const std::size_t next = (i + 1) % parts.size();
        wires.push_back(wire(parts[i], out(i), parts[next], 1 - out(next)));
    }
    // Loose parts join the component list after the wires are made, so they are on the canvas
    // without a connection. That separates "the part is present" from "the part is in use".
    std::vector<Component> all = parts;
    all.insert(all.end(), loose.begin(), loose.end());
    return {makeComponentList(all), makeWireList(wires)};
}

// The circuits that keep the default sketch hang their LED on D13, so they rely on that sketch
// driving D13.
Component board(const std::string& sketch = DEFAULT_SKETCH) {
    Component b = part("e1", "esp32");
    b.properties["code"] = sketch;
    return b;
}

// A board whose D13 drives a resistor and an LED to its GND (the LED reversed on request).
Circuit boardLed(const Component& b, bool reversedLed, std::vector<Component> extra = {},
                 std::vector<Wire> extraWires = {}) {
    const Component r = part("r1", "resistor");
    const Component l = part("l1", "led");
    // Forward, the resistor feeds LED terminal 0 and terminal 1 returns to GND; reversed, the two
    // swap. Wires in extraWires must have been made from the same b, r1, l1 or extra parts, since
    // they refer to terminals by id.
    std::vector<Wire> wires = {wire(b, pin(b, "D13"), r, 0), wire(r, 1, l, reversedLed ? 1 : 0),
                               wire(l, reversedLed ? 0 : 1, b, pin(b, "GND"))};
    wires.insert(wires.end(), extraWires.begin(), extraWires.end());
    std::vector<Component> parts = {b, r, l};
    parts.insert(parts.end(), extra.begin(), extra.end());
    return {makeComponentList(parts), makeWireList(wires)};
}

// The measured values, for a failure's message.
std::string measured(const VerificationResult& result) {
    // Lists each check with its verdict and, below it, each expectation with the value found, so a
    // failing case shows which measurement was off.
    std::string text;
    for (const CheckResult& check : result.checkResults) {
        text += "\n" + check.check.description + (check.passed ? " (passed)" : " (failed)");
        for (const ExpectationResult& e : check.expectationResults) {
            // The actual value is optional; "n/a" stands in when there is none, so the
            // pointer-like access happens only on a set value.
            text += "\n  " + e.expectation.description + ": " +
                    (e.actual ? std::to_string(*e.actual) : std::string("n/a"));
        }
    }
    return text;
}

// Returns false for a challenge that does not parse as well as for a failed verification. The
// rejections still mean something because the reference circuit must return true for the same
// challenge first.
bool passes(const Json& challenge, const Circuit& circuit) {
    auto parsed = parseChallenge(challenge);
    if (!parsed) return false;
    const VerificationResult result = verifyChallenge(*parsed, circuit);
    lastMeasured() = measured(result);
    return result.passed;
}

// Parts shared by many of the circuits below. They are const and get copied into each component
// list, so one circuit cannot change another's. A variant with other properties needs a part of
// its own, as in nineVolts.
const Component battery = part("b1", "battery");
const Component r1 = part("r1", "resistor");
const Component r2 = part("r2", "resistor");
const Component l1 = part("l1", "led");
const Component l2 = part("l2", "led");
const Component button = part("p1", "pushbutton");

// The higher voltage is for two LEDs in series, whose forward voltages add up; the same loop on
// the default battery is listed as a near miss. The id is fixed, so a circuit can hold one of
// these.
Component nineVolts() {
    Component b = part("b9", "battery");
    b.properties["voltage"] = 9;
    return b;
}

// Two LEDs side by side behind one resistor: each gets half its current.
Circuit sharedResistor() {
    // Both LEDs conduct forward here but share the current instead of carrying the same one, which
    // makes this a near miss for the series challenge.
    const Component b = nineVolts();
    return {makeComponentList({b, r1, l1, l2}),
            makeWireList({wire(b, 1, r1, 0), wire(r1, 1, l1, 0), wire(r1, 1, l2, 0),
                          wire(l1, 1, b, 0), wire(l2, 1, b, 0)})};
}

// Each LED has a branch with its own resistor across the source, and secondReversed turns only l2
// round. The source can be swapped so that the series challenge meets this layout at 9 V too,
// where a rejection cannot be blamed on a weaker battery.
Circuit parallelLeds(bool secondReversed, const Component& source = battery) {
    return {makeComponentList({source, r1, l1, r2, l2}),
            makeWireList({wire(source, 1, r1, 0), wire(r1, 1, l1, 0), wire(l1, 1, source, 0),
                          wire(source, 1, r2, 0), wire(r2, 1, l2, secondReversed ? 1 : 0),
                          wire(l2, secondReversed ? 0 : 1, source, 0)})};
}

// The photoresistor lies across the LED. Light lowers its resistance, so it draws current past the
// LED and dims it; in the dark the current goes through the LED. The part is placed in both
// variants, so they differ in its two wires alone.
Circuit nightLight(bool photoresistorWired) {
    const Component ldr = part("ldr", "photoresistor");
    std::vector<Wire> wires = {wire(battery, 1, r1, 0), wire(r1, 1, l1, 0),
                               wire(l1, 1, battery, 0)};
    if (photoresistorWired) {
        wires.push_back(wire(ldr, 0, l1, 0));
        wires.push_back(wire(ldr, 1, l1, 1));
    }
    return {makeComponentList({battery, r1, l1, ldr}), makeWireList(wires)};
}

// Dividing the echo time in microseconds by 58 gives centimetres: 580 gives 10 and lights the LED,
// 1740 gives 30 and fails the test for less than 30. An echo of 0 gives 0, which fails cm > 1, so
// a missing echo does not count as something near.
const char* DISTANCE_SKETCH =
    "void setup() {\n  pinMode(D13, OUTPUT);\n  pinMode(D6, OUTPUT);\n  pinMode(D7, INPUT);\n}\n"
    "void loop() {\n  digitalWrite(D6, HIGH);\n  delayMicroseconds(10);\n"
    "  digitalWrite(D6, LOW);\n  float cm = pulseIn(D7, HIGH) / 58;\n"
    "  if (cm > 1 && cm < 30) {\n    digitalWrite(D13, HIGH);\n  } else {\n"
    "    digitalWrite(D13, LOW);\n  }\n  delay(100);\n}\n";

// Without the sensor wires the sketch still runs and the LED stays connected to D13, so the broken
// circuit lacks nothing but the echo.
Circuit distance(bool sensorWired) {
    const Component b = board(DISTANCE_SKETCH);
    const Component sensor = part("u1", "ultrasonic");
    std::vector<Wire> wires;
    if (sensorWired) {
        wires = {wire(sensor, pin(sensor, "ECHO"), b, pin(b, "D7")),
                 wire(sensor, pin(sensor, "TRIG"), b, pin(b, "D6")),
                 wire(sensor, pin(sensor, "GND"), b, pin(b, "GND")),
                 wire(sensor, pin(sensor, "VCC"), b, pin(b, "5V"))};
    }
    // The same b goes in as was used for the sensor wires, which keeps their terminal ids valid in
    // the finished circuit.
    return boardLed(b, false, {sensor}, wires);
}

// D4 powers the display, so it goes HIGH before display.begin. The text is first drawn into a
// buffer, and display.display() sends it to the screen; without that last call nothing is shown.
const char* OLED_SKETCH =
    "void setup() {\n  pinMode(D4, OUTPUT);\n  digitalWrite(D4, HIGH);\n"
    "  display.begin(SSD1306_SWITCHCAPVCC, 0x3C);\n  display.clearDisplay();\n"
    "  display.setCursor(0, 0);\n  display.println(\"Hello\");\n  display.display();\n}\n"
    "void loop() { delay(1000); }\n";

// The sketch can be replaced so that a correctly wired display is also tried with a program that
// never sends its buffer.
Circuit oled(bool wired, const char* sketch = OLED_SKETCH) {
    const Component b = board(sketch);
    const Component screen = part("o1", "oled96");
    std::vector<Wire> wires;
    if (wired) {
        // These three pins have the same label on the screen and the board, so one label serves
        // both lookups. VCC is wired separately because it goes to D4, the pin the sketch switches
        // on.
        for (const char* label : {"SCL", "SDA", "GND"}) {
            wires.push_back(wire(screen, pin(screen, label), b, pin(b, label)));
        }
        wires.push_back(wire(screen, pin(screen, "VCC"), b, pin(b, "D4")));
    }
    return {makeComponentList({b, screen}), makeWireList(wires)};
}

// Only the red channel and GND are connected, with R on D13, the pin the default sketch is
// expected to drive.
Circuit rgb(bool wired) {
    const Component b = board();
    const Component led = part("g1", "rgbled");
    std::vector<Wire> wires;
    if (wired) {
        wires = {wire(led, pin(led, "R"), b, pin(b, "D13")),
                 wire(led, pin(led, "GND"), b, pin(b, "GND"))};
    }
    return {makeComponentList({b, led}), makeWireList(wires)};
}

// The title must match the catalogue's title exactly, as it is the key used to find the challenge.
struct ChallengeCase {
    const char* title;
    Circuit solution;
    // A circuit with the key part reversed or unwired, and any other near miss.
    std::vector<std::pair<const char*, Circuit>> broken;
};

// Called from inside the test, so a failure that pin records while the circuits are built is
// charged to that test.
std::vector<ChallengeCase> cases() {
    const Component buzzer = part("z1", "buzzer");
    const Component motor = part("m1", "motor");
    // Where a part is left unwired, r1 often takes its place, so the loop stays closed and current
    // flows: a challenge that looked for any current would wrongly accept it. Other near misses
    // light or sound the right part for the wrong reason, such as a buzzer without its button or
    // an LED on a battery beside an idle board. The number after a ring's parts is the index of
    // the reversed one, so 3 in {nineVolts(), r1, l1, l2} turns l2.
    return {
        {"A buzzer that sounds while a button is held",
         ring({battery, button, buzzer}),
         {{"buzzer unwired", ring({battery, button, r1}, -1, {buzzer})},
          {"no button: always sounds", ring({battery, buzzer})}}},
        {"Two LEDs in parallel",
         parallelLeds(false),
         {{"second LED reversed", parallelLeds(true)},
          {"in series instead", ring({battery, r1, l1, r2, l2})}}},
        {"Two LEDs in series",
         ring({nineVolts(), r1, l1, l2}),
         {{"second LED reversed", ring({nineVolts(), r1, l1, l2}, 3)},
          {"second LED unwired", ring({nineVolts(), r1, l1}, -1, {l2})},
          {"side by side instead", parallelLeds(false, nineVolts())},
          {"side by side behind one resistor", sharedResistor()},
          {"in series on 5 V", ring({battery, r1, l1, l2})}}},
        {"Two resistors in series",
         ring({battery, r1, r2}),
         {{"second resistor unwired", ring({battery, r1}, -1, {r2})}}},
        {"A night light with a photoresistor",
         nightLight(true),
         {{"photoresistor unwired", nightLight(false)},
          {"LED reversed", ring({battery, r1, l1}, 2)}}},
        {"Spin a DC motor",
         ring({battery, motor}),
         {{"motor unwired", ring({battery, r1}, -1, {motor})},
          {"motor on a 0.5 V cell", ring({part("s1", "solarcell"), motor})}}},
        {"Sound a buzzer",
         ring({battery, buzzer}),
         {{"buzzer unwired", ring({battery, r1}, -1, {buzzer})}}},
        {"An LED that lights when something is near",
         distance(true),
         {{"sensor unwired", distance(false)}}},
        {"Text on the OLED display",
         oled(true),
         {{"display unwired", oled(false)},
          {"powered, but the sketch never shows the text",
           oled(true,
                "void setup() {\n  pinMode(D4, OUTPUT);\n  digitalWrite(D4, HIGH);\n"
                "  display.begin(SSD1306_SWITCHCAPVCC, 0x3C);\n  display.println(\"Hi\");\n}\n"
                "void loop() { delay(1000); }\n")}}},
        {"Blink an RGB LED's red channel", rgb(true), {{"RGB LED unwired", rgb(false)}}},
        {"A voltage divider that halves the battery",
         ring({battery, r1, r2}),
         {{"second resistor unwired", ring({battery, r1}, -1, {r2})}}},
        {"A diode that lets current through one way",
         ring({battery, r1, part("d1", "diode")}),
         {{"diode reversed", ring({battery, r1, part("d1", "diode")}, 2)}}},
        {"An LED that lights only while a button is held",
         ring({battery, button, r1, l1}),
         {{"LED reversed", ring({battery, button, r1, l1}, 3)},
          {"no button", ring({battery, r1, l1})}}},
        {"Blink an LED with a board",
         boardLed(board(), false),
         {{"LED reversed", boardLed(board(), true)},
          {"nothing wired", Circuit{makeComponentList({board(), r1, l1}), makeWireList({})}},
          {"LED lit by a battery beside the board", ring({battery, r1, l1}, -1, {board()})}}},
        {"Light an LED safely",
         ring({battery, r1, l1}),
         {{"LED reversed", ring({battery, r1, l1}, 2)}, {"no resistor", ring({battery, l1})}}},
    };
}

}  // namespace

// Works through the cases one by one: find the challenge by title, validate it, accept the
// reference circuit, then reject the empty canvas and each broken circuit. The two totals at the
// end tie the cases to the size of the catalogue.
TEST(OfflineChallenges, EachIsSolvableAndRejectsItsBrokenCircuits) {
    std::set<std::string> covered;
    int passed = 0;
    for (const ChallengeCase& c : cases()) {
        SCOPED_TRACE(c.title);
        // Stays empty when no entry has the title, and the assertion after the loop then ends the
        // whole test, because the later steps dereference it.
        std::optional<Json> challenge;
        for (const Json& entry : offlineChallenges()) {
            if (entry["title"] == c.title) challenge = entry;
        }
        ASSERT_TRUE(challenge) << "not in the catalogue";
        covered.insert(c.title);
        // Validation must succeed and also give back an equal challenge, so a catalogue entry has
        // to be written in the form that validation produces, with nothing left for it to change.
        auto checked = validateChallenge(*challenge);
        ASSERT_TRUE(checked) << checked.error();
        EXPECT_EQ(checked.value(), *challenge);

        // The flag right repeats the outcome of the expectations, which do not stop the test, so
        // that the case can be counted as a whole. The message here is read before the next call
        // to passes replaces the measured values.
        bool right = passes(*challenge, c.solution);
        EXPECT_TRUE(right) << "the reference solution fails:" << lastMeasured();
        // The call stands before && right, so the empty canvas is verified even when the reference
        // circuit has failed.
        right = !passes(*challenge, Circuit{}) && right;
        EXPECT_FALSE(passes(*challenge, Circuit{})) << "an empty canvas passes";
        // An empty list would let the loop below succeed without having checked a single broken
        // circuit.
        ASSERT_FALSE(c.broken.empty());
        for (const auto& [what, circuit] : c.broken) {
            const bool accepted = passes(*challenge, circuit);
            EXPECT_FALSE(accepted) << what << " passes:" << lastMeasured();
            right = right && !accepted;
        }
        passed += right ? 1 : 0;
    }
    // Every challenge of the catalogue has its pair.
    EXPECT_EQ(covered.size(), offlineChallenges().size());
    // A case counts only if its solution passed and the empty canvas and all its broken circuits
    // were rejected. A new catalogue entry without a case leaves both totals one short.
    EXPECT_EQ(passed, static_cast<int>(offlineChallenges().size()));
}

TEST(OfflineChallenges, GoalsPickWhatTheyNameAndSayWhenNothingMatches) {
    // Several goals contain words of more than one challenge. "two LEDs in series with a resistor"
    // must not end at the two resistors, and "a buzzer and a button" must prefer the entry with
    // both parts to the plain buzzer. Others check upper case, Spanish with an accented letter,
    // and a goal that names no part at all.
    const std::vector<std::pair<const char*, const char*>> goals = {
        {"Two LEDs in parallel", "Two LEDs in parallel"},
        {"two LEDs in series", "Two LEDs in series"},
        {"two LEDs in series with a resistor", "Two LEDs in series"},
        {"dos LEDs en serie", "Two LEDs in series"},
        {"two resistors in SERIES", "Two resistors in series"},
        {"make something glow", "Light an LED safely"},
        {"Light an LED only while a button is held",
         "An LED that lights only while a button is held"},
        {"a buzzer and a button", "A buzzer that sounds while a button is held"},
        {"make a buzzer beep", "Sound a buzzer"},
        {"a night light", "A night light with a photoresistor"},
        {"spin a motor", "Spin a DC motor"},
        {"a voltage divider", "A voltage divider that halves the battery"},
        {"diode direction", "A diode that lets current through one way"},
        {"blink with the ESP32 board", "Blink an LED with a board"},
        {"mix colours with an RGB LED", "Blink an RGB LED's red channel"},
        {"show text on the OLED", "Text on the OLED display"},
        {"measure distance with the ultrasonic sensor",
         "An LED that lights when something is near"},
        {"enciende un LED con un botón", "An LED that lights only while a button is held"},
    };
    for (const auto& [goal, title] : goals) {
        auto challenge = pickChallenge(goal);
        // Stops the test on an empty result, since the next line dereferences it.
        ASSERT_TRUE(challenge) << goal;
        EXPECT_EQ((*challenge)["title"], title) << goal;
    }
    // Unknown and blank goals must give an empty result instead of some default challenge, in
    // either language.
    for (const char* goal : {"build a robot", "hacer un robot", "   "}) {
        EXPECT_FALSE(pickChallenge(goal)) << goal;
    }
    // The quoted goal has lost its outer spaces, so the reply trims its input. It must also list
    // each catalogue title on a line of its own, starting with a dash.
    const std::string reply = noChallengeMatches(" build a robot ");
    EXPECT_NE(reply.find("No offline challenge matches \"build a robot\""), std::string::npos);
    for (const Json& entry : offlineChallenges()) {
        EXPECT_NE(reply.find("\n- " + entry["title"].get<std::string>()), std::string::npos);
    }
}

}  // namespace voltaro::backend
