/*
 * Matches a free-text goal to a fixed list of ready-made circuit challenges, without a language
 * model. The goal is first reduced to lower-case words, then to the set of topics those words
 * name, and the first catalogue entry whose needs are all in that set is the answer. Entry order
 * is therefore part of the logic: specific entries have to stand before general ones. Small helper
 * functions build each challenge as JSON from checks, and each check from switch settings and
 * expectations. The word table and the catalogue are built once, on first use, and only read
 * afterwards.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backend/offline_answers.h"

namespace voltaro::backend {

namespace {

// Points at a part by its type and its place among the parts of that type. The catalogue counts
// from 1: its "First LED" is occurrence 1 and its "Second LED" is occurrence 2.
Json reference(const char* type, int occurrence) {
    Json ref = Json::object();
    ref["type"] = type;
    ref["occurrence"] = occurrence;
    return ref;
}

// One measured value against one limit. Thresholds are in base units, amperes and volts, so 5 mA
// is written 0.005; for "oledText" the number is a count of characters. A range takes two
// expectations on the same metric, as with the LED currents that must lie above 0.002 and below
// 0.025.
Json expect(const char* type, int occurrence, const char* metric, const char* comparator,
            double threshold, const char* description) {
    Json expectation = Json::object();
    expectation["ref"] = reference(type, occurrence);
    expectation["metric"] = metric;
    expectation["comparator"] = comparator;
    expectation["thresholdAbs"] = threshold;
    expectation["description"] = description;
    return expectation;
}

// The switch position a check is to be made with. For the pushbutton entries, closed = true is the
// pressed button and false the released one.
Json setSwitch(const char* type, int occurrence, bool closed) {
    Json setting = Json::object();
    setting["ref"] = reference(type, occurrence);
    setting["closed"] = closed;
    return setting;
}

// Both lists are taken by value and moved into the result, so a temporary is not copied again,
// while a named value such as the shared empty list stays intact for the next check.
Json check(const char* description, Json switchSettings, Json expectations) {
    Json out = Json::object();
    out["description"] = description;
    out["switchSettings"] = std::move(switchSettings);
    out["expectations"] = std::move(expectations);
    return out;
}

// The title is also what noChallengeMatches lists, so each one has to make sense on its own,
// without the goal text beside it.
Json challenge(const char* title, const char* goal, Json checks) {
    Json out = Json::object();
    out["title"] = title;
    out["goal"] = goal;
    out["checks"] = std::move(checks);
    return out;
}

// What a goal can name: each topic with the words and phrases that name it (English and
// a few Spanish ones, lower case).
enum Topic {
    // The order of these names carries no priority: topics are only tested for being in a set or a
    // list, and the order of the catalogue decides which entry wins. A new topic needs a row in
    // topicWords, or no goal can ever name it.
    LED,
    RESISTOR,
    BUTTON,
    MOTOR,
    BUZZER,
    DARK,
    DIVIDER,
    DIODE,
    RGB,
    OLED,
    DISTANCE,
    BOARD,
    SERIES,
    PARALLEL
};

// Topics that restrict the choice instead of only allowing it. An ordinary topic that an entry
// does not need is ignored, but a structure named by the goal rules out each entry that does not
// need it. "A motor in series" thus gets no challenge, because no motor entry needs SERIES.
constexpr std::array<Topic, 2> STRUCTURES = {SERIES, PARALLEL};

// One row of the word table. A single hit among the words is enough to name the topic.
struct TopicWords {
    Topic topic;
    std::vector<std::string> words;
};

// Words are compared with the output of normalised, so they must be written the way it writes
// them: lower case, single spaces, no punctuation but hyphens. Matching is on whole words with no
// stemming, which is why plurals and verb forms are listed one by one. Accents count too, so
// "boton" and "botón" are separate entries.
const std::vector<TopicWords>& topicWords() {
    static const std::vector<TopicWords> table = {
        {LED,
         {"led", "leds", "glow", "glows", "lit", "light up", "shine", "luz", "encender",
          "enciende"}},
        {RESISTOR, {"resistor", "resistors", "resistencia", "resistencias"}},
        {BUTTON,
         {"button", "buttons", "pushbutton", "push button", "press", "pressed", "held", "hold",
          "switch", "boton", "botón", "pulsador", "interruptor"}},
        {MOTOR, {"motor", "motors", "fan", "spin", "spins"}},
        {BUZZER, {"buzzer", "buzz", "beep", "beeps", "beeper", "alarm", "zumbador"}},
        {DARK,
         {"photoresistor", "ldr", "light sensor", "light-dependent", "night light", "nightlight",
          "night-light", "dark", "darkness", "fotoresistencia", "noche", "oscuridad"}},
        {DIVIDER, {"divider", "divide", "halve", "half", "divisor"}},
        {DIODE, {"diode", "diodes", "one-way", "rectifier", "diodo"}},
        {RGB, {"rgb", "colour", "color", "colours", "colors"}},
        {OLED, {"oled", "display", "screen", "pantalla"}},
        {DISTANCE, {"ultrasonic", "distance", "sonar", "hc-sr04", "distancia"}},
        {BOARD,
         {"board", "esp32", "arduino", "sketch", "code", "blink", "blinks", "blinking",
          "microcontroller", "program", "placa", "parpadear", "parpadea"}},
        {SERIES, {"series", "chain", "serie", "one after the other"}},
        {PARALLEL, {"parallel", "side by side", "paralelo"}},
    };
    return table;
}

// The goal as space-separated lower-case words with a space at each end, so that a phrase
// matches only whole words. Letters outside ASCII stay as they are.
std::string normalised(std::string_view goal) {
    // Starting with a space gives the first word the same border as the others, and lets
    // text.back() below be called even before a character has been added.
    std::string text = " ";
    for (char c : goal) {
        // std::isalnum and std::tolower are undefined for negative values other than EOF, and a
        // plain char holding a byte of an accented letter may be negative, hence the cast.
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up belong to UTF-8 letters outside ASCII. Treated as separators they
        // would cut "botón" into "bot" and "n". The hyphen is kept so that "hc-sr04" and "one-way"
        // remain single words.
        if (std::isalnum(u) || c == '-' || u >= 0x80) {
            text += static_cast<char>(std::tolower(u));
        } else if (text.back() != ' ') {
            // A run of separators becomes one space, so "push,  button" still matches the phrase
            // "push button". An apostrophe separates as well: "LED's" turns into "led s", in which
            // "led" is found.
            text += ' ';
        }
    }
    // A goal that ends in punctuation already has its closing space. An empty goal, or one of
    // punctuation only, stays a single space and matches no word.
    if (text.back() != ' ') text += ' ';
    return text;
}

// Looks for each word of the table in the normalised goal. One goal can name several topics:
// "Blink an RGB LED" gives BOARD (from "blink"), RGB and LED. A topic hit by several of its words
// is still held once.
std::set<Topic> topicsOf(std::string_view goal) {
    const std::string text = normalised(goal);
    std::set<Topic> found;
    for (const TopicWords& entry : topicWords()) {
        for (const std::string& word : entry.words) {
            // The spaces on both sides keep a word from matching inside a longer one: " led " is
            // not found in " oled display ", so a goal about the display does not count as one
            // about an LED.
            if (text.find(" " + word + " ") != std::string::npos) found.insert(entry.topic);
        }
    }
    return found;
}

// A challenge together with the topics that lead to it. The needs list must not be empty: an entry
// without needs would match any goal that names no structure and so hide the entries after it.
struct CatalogueEntry {
    std::vector<Topic> needs;  // every one must be named by the goal
    Json challenge;
};

// Thresholds leave room for the part defaults (5 V battery, 220 Ω resistor, red LED): a lit
// LED carries about 13 mA. A board's checks hold at some moment of the run, so a lit check
// and a dark check together ask for an LED that switches. The more concepts an entry needs,
// the earlier it stands: the first entry whose needs the goal names wins.
std::vector<CatalogueEntry> buildCatalogue() {
    // The empty list of switch settings, for checks that do not depend on a switch. Each use
    // copies it.
    const Json none = Json::array();
    // The order of the push_back calls is the matching order. The first entry shows why it
    // matters: a goal with both a buzzer and a button would also satisfy the plain BUZZER and
    // BUTTON entries further down. Its two checks ask for more than 10 mA pressed and less than
    // 0.1 mA released, so a buzzer wired past the button does not meet the second.
    std::vector<CatalogueEntry> entries;
    entries.push_back(
        {{BUZZER, BUTTON},
         challenge("A buzzer that sounds while a button is held",
                   "Wire a battery, a pushbutton and a buzzer in one loop so the buzzer sounds "
                   "while the button is pressed and is silent when it is released.",
                   Json::array({check("Button pressed: the buzzer sounds",
                                      Json::array({setSwitch("pushbutton", 1, true)}),
                                      Json::array({expect("buzzer", 1, "current", ">", 0.01,
                                                          "Buzzer current with the button "
                                                          "pressed")})),
                                check("Button released: the buzzer is silent",
                                      Json::array({setSwitch("pushbutton", 1, false)}),
                                      Json::array({expect("buzzer", 1, "current", "<", 0.0001,
                                                          "Buzzer current with the button "
                                                          "released")}))}))});
    // Above 5 mA each: two LEDs in series behind the same resistors light too, but dimly.
    entries.push_back(
        {{LED, PARALLEL},
         challenge("Two LEDs in parallel",
                   "Light two LEDs side by side from one battery, each with its own resistor, "
                   "so that both glow at once.",
                   Json::array({check("The first LED is lit", none,
                                      Json::array({expect("led", 1, "current", ">", 0.005,
                                                          "First LED current above 5 mA")})),
                                check("The second LED is lit", none,
                                      Json::array({expect("led", 2, "current", ">", 0.005,
                                                          "Second LED current above 5 mA")})),
                                check("Both currents are safe", none,
                                      Json::array({expect("led", 1, "current", "<", 0.025,
                                                          "First LED current below 25 mA"),
                                                   expect("led", 2, "current", "<", 0.025,
                                                          "Second LED current below 25 mA")}))}))});
    // On 9 V the resistor tells series from parallel: behind two LEDs in a row it takes about
    // 5 V, beside a single LED's 2 V about 7 V.
    entries.push_back(
        {{LED, SERIES},
         challenge("Two LEDs in series",
                   "Set a battery to 9 V and wire it, one resistor (220 to 390 ohms) and two "
                   "LEDs in one loop, one after the other, so the same current lights both.",
                   Json::array({check("The battery gives 9 V", none,
                                      Json::array({expect("battery", 1, "voltage", ">=", 8.5,
                                                          "Battery voltage")})),
                                check("Both LEDs are lit", none,
                                      Json::array({expect("led", 1, "current", ">", 0.005,
                                                          "First LED current above 5 mA"),
                                                   expect("led", 2, "current", ">", 0.005,
                                                          "Second LED current above 5 mA")})),
                                check("Both currents are safe", none,
                                      Json::array({expect("led", 1, "current", "<", 0.025,
                                                          "First LED current below 25 mA"),
                                                   expect("led", 2, "current", "<", 0.025,
                                                          "Second LED current below 25 mA")})),
                                check("The LEDs share the battery, one after the other", none,
                                      Json::array({expect("resistor", 1, "voltage", "<", 5.5,
                                                          "Voltage across the resistor")}))}))});
    // The voltage limit tells series from parallel on the default 5 V battery: side by side, each
    // resistor would have the full 5 V, over the 4.9 limit. Two 220 ohm resistors in a row carry 5
    // / 440, about 11 mA, and take 2.5 V each. A goal that also names an LED has already been
    // taken by the LED and SERIES entry above.
    entries.push_back(
        {{RESISTOR, SERIES},
         challenge(
             "Two resistors in series",
             "Connect two resistors one after the other across a battery, so the same "
             "current flows through both and each takes part of the voltage.",
             Json::array({check("Current flows through the first resistor", none,
                                Json::array({expect("resistor", 1, "current", ">", 0.001,
                                                    "First resistor current above 1 mA")})),
                          check("Current flows through the second resistor", none,
                                Json::array({expect("resistor", 2, "current", ">", 0.001,
                                                    "Second resistor current above 1 mA")})),
                          check("Each resistor takes less than the whole battery voltage", none,
                                Json::array({expect("resistor", 1, "voltage", "<", 4.9,
                                                    "Voltage across the first resistor"),
                                             expect("resistor", 2, "voltage", "<", 4.9,
                                                    "Voltage across the second resistor")}))}))});
    // With about 2 V on the LED, the 220 ohm resistor passes some 13.6 mA; the 5 kilohm
    // photoresistor takes 0.4 mA of it, above its 0.1 mA limit, and the rest lights the LED. Put
    // in the loop instead of across the LED, the photoresistor would hold the current to about 3 V
    // / 5220 ohms = 0.6 mA, under the 2 mA the LED check asks for.
    entries.push_back(
        {{DARK},
         challenge(
             "A night light with a photoresistor",
             "Wire a battery, a 220 ohm resistor and an LED in one loop, and put a "
             "photoresistor across the LED: in bright light its low resistance takes the "
             "LED's current, in the dark (5 kilohms, as placed) the LED lights.",
             Json::array(
                 {check("In the dark the LED is lit, and safely", none,
                        Json::array(
                            {expect("led", 1, "current", ">", 0.002, "LED current above 2 mA"),
                             expect("led", 1, "current", "<", 0.025, "LED current below 25 mA")})),
                  check("The photoresistor sits across the LED", none,
                        Json::array({expect("photoresistor", 1, "current", ">", 0.0001,
                                            "Photoresistor current above "
                                            "0.1 mA")}))}))});
    // MOTOR stands before BUTTON and LED, and no entry needs it together with another topic, so "a
    // motor with a button" also ends here.
    entries.push_back(
        {{MOTOR},
         challenge("Spin a DC motor",
                   "Wire a DC motor to a battery so it gets enough voltage to turn: a toy "
                   "motor needs at least 1.5 V.",
                   Json::array({check("The motor gets enough voltage", none,
                                      Json::array({expect("motor", 1, "voltage", ">=", 1.5,
                                                          "Voltage across the motor")})),
                                check("Current flows through the motor", none,
                                      Json::array({expect("motor", 1, "current", ">", 0.05,
                                                          "Motor current above 50 mA")}))}))});
    // Reached by goals that name a buzzer without a button. The limit is the same 10 mA as in the
    // pressed check of the buzzer and button entry; keep the two in step.
    entries.push_back(
        {{BUZZER},
         challenge("Sound a buzzer",
                   "Wire a buzzer to a battery so current flows through it and it sounds.",
                   Json::array({check("The buzzer sounds", none,
                                      Json::array({expect("buzzer", 1, "current", ">", 0.01,
                                                          "Buzzer current above 10 mA")}))}))});
    // The echo time divided by 58 gives centimetres: at the placed 20 cm it lasts about 1160
    // microseconds, and 1160 / 58 = 20 falls inside the 1 to 30 window. The lower bound matters
    // because pulseIn returns 0 when no pulse arrives, which would otherwise read as a very near
    // object. The ">= 0" expectations set no real limit on the current; they stand for the part
    // being on the canvas.
    entries.push_back(
        {{DISTANCE},
         challenge("An LED that lights when something is near",
                   "Wire an ultrasonic sensor's ECHO to D7 of a board and an LED with a "
                   "resistor from D13 to GND. The sketch measures the echo with pulseIn(D7, "
                   "HIGH), turns it into centimetres (microseconds / 58) and lights the LED "
                   "while something is between 1 and 30 cm away (the sensor is placed at 20 "
                   "cm).",
                   Json::array({check("A board and the sensor are placed", none,
                                      Json::array({expect("esp32", 1, "current", ">=", 0,
                                                          "The board is on the canvas"),
                                                   expect("ultrasonic", 1, "current", ">=", 0,
                                                          "The sensor is on the canvas")})),
                                check("The LED lights for the near object, and safely", none,
                                      Json::array({expect("led", 1, "current", ">", 0.002,
                                                          "LED current above 2 mA"),
                                                   expect("led", 1, "current", "<", 0.025,
                                                          "LED current below 25 mA")}))}))});
    // Power and text are checked apart, so a display that is wired but never written to can be
    // told from one without supply. The 3.0 V limit is for a VCC fed from a driven pin, as the
    // goal text describes.
    entries.push_back(
        {{OLED},
         challenge("Text on the OLED display",
                   "Wire a 0.96\" OLED to a board: SCL to SCL, SDA to SDA, GND to GND, and "
                   "VCC to D4, which the sketch sets HIGH in setup() (the simulator powers "
                   "parts only from driven pins). Then print a line with display.println() "
                   "and show it with display.display(); the checks read what the display "
                   "shows while the sketch runs.",
                   Json::array({check("A board is placed", none,
                                      Json::array({expect("esp32", 1, "current", ">=", 0,
                                                          "The board is on the canvas")})),
                                check("The display gets power from the board", none,
                                      Json::array({expect("oled96", 1, "voltage", ">", 3.0,
                                                          "Voltage from the display's GND to "
                                                          "its VCC")})),
                                check("The display shows text", none,
                                      Json::array({expect("oled96", 1, "oledText", ">=", 1,
                                                          "Characters of text shown")}))}))});
    // Has to stand before BOARD and LED, since a goal like "blink an RGB LED" names all three
    // topics. The limits of 2.0 V and 0.5 V leave a gap between them, so no single reading can
    // count as both lit and dark.
    entries.push_back(
        {{RGB},
         challenge("Blink an RGB LED's red channel",
                   "Wire an RGB LED's GND to a board's GND and its R to D13; the starting "
                   "sketch switches D13 on and off every second.",
                   Json::array({check("The red channel lights", none,
                                      Json::array({expect("rgbled", 1, "voltage", ">", 2.0,
                                                          "Voltage from GND to R, lit")})),
                                check("The red channel goes dark", none,
                                      Json::array({expect("esp32", 1, "current", ">=", 0,
                                                          "The board is on the canvas"),
                                                   expect("rgbled", 1, "voltage", "<", 0.5,
                                                          "Voltage from GND to R, "
                                                          "dark")}))}))});
    // Equal resistors on 5 V give 2.5 V, and the window from 2.0 to 3.0 allows for parts that are
    // not quite equal: 1 and 1.2 kilohms give 2.73 V and fit, 1 and 2 kilohms give 3.33 V and do
    // not. The window is in volts, not a share of the battery, so halving 9 V to 4.5 V falls
    // outside it. The current limit of 0.1 mA means at most about 50 kilohms in total.
    entries.push_back(
        {{DIVIDER},
         challenge(
             "A voltage divider that halves the battery",
             "Put two equal resistors in series across a 5 V battery; the second one "
             "should see about half of the battery's voltage.",
             Json::array({check("About half the voltage across the second resistor", none,
                                Json::array({expect("resistor", 2, "voltage", ">", 2.0,
                                                    "Voltage across the second resistor, low end"),
                                             expect("resistor", 2, "voltage", "<", 3.0,
                                                    "Voltage across the second resistor, high "
                                                    "end")})),
                          check("Current flows through the divider", none,
                                Json::array({expect("resistor", 1, "current", ">", 0.0001,
                                                    "Divider current above 0.1 mA")}))}))});
    // The two checks need each other. A diode that is not connected has no voltage across it and
    // would meet the "below 1 V" limit alone, while the current check holds only if the diode
    // conducts; turned the wrong way round it passes next to nothing.
    entries.push_back(
        {{DIODE},
         challenge("A diode that lets current through one way",
                   "Wire a battery, a resistor and a diode in one loop with the diode pointing "
                   "the way current flows, so it conducts.",
                   Json::array({check("The diode conducts", none,
                                      Json::array({expect("diode", 1, "current", ">", 0.001,
                                                          "Diode current above 1 mA")})),
                                check("The diode drops well under a volt", none,
                                      Json::array({expect("diode", 1, "voltage", "<", 1.0,
                                                          "Voltage across the diode")}))}))});
    // The same circuit is measured with the button closed and then open. An LED wired past the
    // button stays lit in the second check, and one that never lights misses the first. The entry
    // stands before LED because goals for it usually name the LED as well.
    entries.push_back(
        {{BUTTON},
         challenge(
             "An LED that lights only while a button is held",
             "Wire a pushbutton, a resistor and an LED to a battery so the LED is lit "
             "while the button is pressed and dark when it is released.",
             Json::array({check("Button pressed: the LED is lit",
                                Json::array({setSwitch("pushbutton", 1, true)}),
                                Json::array({expect("led", 1, "current", ">", 0.002,
                                                    "LED current with the button pressed")})),
                          check("Button released: the LED is dark",
                                Json::array({setSwitch("pushbutton", 1, false)}),
                                Json::array({expect("led", 1, "current", "<", 0.0001,
                                                    "LED current with the button released")}))}))});
    // "Blink an LED" names BOARD and LED, so this entry must come before the plain LED one. The
    // dark limit of 0.1 mA is far below the lit limit of 2 mA, which keeps a dim LED from counting
    // as off.
    entries.push_back(
        {{BOARD},
         challenge(
             "Blink an LED with a board",
             "Place a board and wire an LED with a resistor from D13 to the board's GND; the "
             "starting sketch switches D13 on and off every second, and the checks watch the "
             "LED while the sketch runs.",
             Json::array(
                 {check("The LED lights, and safely", none,
                        Json::array(
                            {expect("esp32", 1, "current", ">=", 0, "The board is on the canvas"),
                             expect("led", 1, "current", ">", 0.002, "LED current above 2 mA"),
                             expect("led", 1, "current", "<", 0.025, "LED current below 25 mA")})),
                  check("The LED goes dark again", none,
                        Json::array(
                            {expect("esp32", 1, "current", ">=", 0, "The board is on the canvas"),
                             expect("led", 1, "current", "<", 0.0001,
                                    "LED current while off")}))}))});
    // Last because it is the most general: placed earlier, it would take goals such as "blink an
    // LED" or "an LED with a button" from their own entries. On 5 V with about 2 V across the LED,
    // the limits of 2 and 25 mA allow roughly 120 to 1500 ohms. The resistor's own current is
    // checked so that an LED lit without it in the loop does not count.
    entries.push_back(
        {{LED},
         challenge("Light an LED safely",
                   "Light an LED from a battery with a resistor in series, so the current "
                   "stays well below what the LED can take.",
                   Json::array({check("The LED is lit", none,
                                      Json::array({expect("led", 1, "current", ">", 0.002,
                                                          "LED current above 2 mA")})),
                                check("The current is safe for the LED", none,
                                      Json::array({expect("led", 1, "current", "<", 0.025,
                                                          "LED current below 25 mA")})),
                                check("The resistor carries the LED's current", none,
                                      Json::array({expect("resistor", 1, "current", ">", 0.002,
                                                          "Resistor current above 2 mA")}))}))});
    return entries;
}

// Built on the first call and kept until the program ends, so references into it stay valid. C++
// guarantees that a local static is initialised once even if several threads arrive together, and
// the const result is only read after that.
const std::vector<CatalogueEntry>& catalogue() {
    static const std::vector<CatalogueEntry> entries = buildCatalogue();
    return entries;
}

}  // namespace

// Returns copies, so a caller may change its list without touching the catalogue. The order is the
// one pickChallenge searches in.
std::vector<Json> offlineChallenges() {
    std::vector<Json> list;
    for (const CatalogueEntry& entry : catalogue()) list.push_back(entry.challenge);
    return list;
}

// Takes the first entry that passes both tests below. "Two LEDs in series" names LED and SERIES:
// the buzzer entry and the parallel entry do not need SERIES and are passed over, and the LED and
// SERIES entry is returned. A goal naming both series and parallel gets nothing, as no entry needs
// both; neither does an empty goal, as each entry needs at least one topic.
std::optional<Json> pickChallenge(std::string_view goal) {
    const std::set<Topic> named = topicsOf(goal);
    // Tells whether an entry asks for a topic; used to see if a structure named by the goal is
    // part of the entry.
    auto needs = [](const CatalogueEntry& entry, Topic topic) {
        return std::find(entry.needs.begin(), entry.needs.end(), topic) != entry.needs.end();
    };
    for (const CatalogueEntry& entry : catalogue()) {
        // A structure the goal asks for is part of its meaning: "in series" never gets a
        // challenge without one.
        const bool structureKept = std::all_of(
            STRUCTURES.begin(), STRUCTURES.end(),
            [&](Topic topic) { return named.count(topic) == 0 || needs(entry, topic); });
        // The second test runs the other way: everything the entry needs must be named by the
        // goal. Further ordinary topics in the goal do no harm, so "a buzzer and a resistor" still
        // gets the buzzer challenge.
        if (structureKept && std::all_of(entry.needs.begin(), entry.needs.end(),
                                         [&](Topic c) { return named.count(c) > 0; })) {
            return entry.challenge;
        }
    }
    // Reached also by goals that name a known topic no entry is satisfied with, such as "resistor"
    // on its own.
    return std::nullopt;
}

// Repeats the goal in the answer, then lists the titles straight from the catalogue, so a new
// entry appears here without a change to this text.
std::string noChallengeMatches(std::string_view goal) {
    std::string text = "No offline challenge matches \"" + trimmed(goal) +
                       "\". Without a language model the backend offers these; name one of "
                       "them:";
    for (const CatalogueEntry& entry : catalogue()) {
        // Relies on each entry having a "title" that is a string, which holds as long as entries
        // are built with challenge().
        text += "\n- " + entry.challenge["title"].get<std::string>();
    }
    return text +
           "\nA language model (VOLTARO_LLM_URL for voltaro-backend) writes a challenge "
           "for any goal.";
}

}  // namespace voltaro::backend
