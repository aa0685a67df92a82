#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "backend/offline_answers.h"

namespace voltaro::backend {

namespace {

Json reference(const char* type, int occurrence) {
    Json ref = Json::object();
    ref["type"] = type;
    ref["occurrence"] = occurrence;
    return ref;
}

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

Json setSwitch(const char* type, int occurrence, bool closed) {
    Json setting = Json::object();
    setting["ref"] = reference(type, occurrence);
    setting["closed"] = closed;
    return setting;
}

Json check(const char* description, Json switchSettings, Json expectations) {
    Json out = Json::object();
    out["description"] = description;
    out["switchSettings"] = std::move(switchSettings);
    out["expectations"] = std::move(expectations);
    return out;
}

Json challenge(const char* title, const char* goal, Json checks) {
    Json out = Json::object();
    out["title"] = title;
    out["goal"] = goal;
    out["checks"] = std::move(checks);
    return out;
}

struct CatalogueEntry {
    std::vector<std::string> words;  // goal words that choose this entry
    Json challenge;
};

// The first entry, the LED, serves goals that match no word. Thresholds leave room for the
// part defaults (5 V battery, 220 Ω resistor, red LED): a lit LED carries about 13 mA.
std::vector<CatalogueEntry> buildCatalogue() {
    std::vector<CatalogueEntry> entries;
    entries.push_back(
        {{},
         challenge("Light an LED safely",
                   "Light an LED from a battery with a resistor in series, so the current "
                   "stays well below what the LED can take.",
                   Json::array({check("The LED is lit", Json::array(),
                                      Json::array({expect("led", 1, "current", ">", 0.002,
                                                          "LED current above 2 mA")})),
                                check("The current is safe for the LED", Json::array(),
                                      Json::array({expect("led", 1, "current", "<", 0.025,
                                                          "LED current below 25 mA")})),
                                check("The resistor carries the LED's current", Json::array(),
                                      Json::array({expect("resistor", 1, "current", ">", 0.002,
                                                          "Resistor current above 2 mA")}))}))});
    entries.push_back(
        {{"button", "pushbutton", "press", "pressed", "held", "hold", "switch"},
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
    entries.push_back(
        {{"series", "chain", "row"},
         challenge(
             "Two resistors in series",
             "Connect two resistors one after the other across a battery, so the same "
             "current flows through both and each takes part of the voltage.",
             Json::array(
                 {check("Current flows through the first resistor", Json::array(),
                        Json::array({expect("resistor", 1, "current", ">", 0.001,
                                            "First resistor current above 1 mA")})),
                  check("Current flows through the second resistor", Json::array(),
                        Json::array({expect("resistor", 2, "current", ">", 0.001,
                                            "Second resistor current above 1 mA")})),
                  check("Each resistor takes less than the whole battery voltage", Json::array(),
                        Json::array({expect("resistor", 1, "voltage", "<", 4.9,
                                            "Voltage across the first resistor"),
                                     expect("resistor", 2, "voltage", "<", 4.9,
                                            "Voltage across the second resistor")}))}))});
    entries.push_back(
        {{"parallel", "side", "two", "both", "leds"},
         challenge("Two LEDs in parallel",
                   "Light two LEDs side by side from one battery, each with its own resistor, "
                   "so that both glow at once.",
                   Json::array({check("The first LED is lit", Json::array(),
                                      Json::array({expect("led", 1, "current", ">", 0.002,
                                                          "First LED current above 2 mA")})),
                                check("The second LED is lit", Json::array(),
                                      Json::array({expect("led", 2, "current", ">", 0.002,
                                                          "Second LED current above 2 mA")})),
                                check("Both currents are safe", Json::array(),
                                      Json::array({expect("led", 1, "current", "<", 0.025,
                                                          "First LED current below 25 mA"),
                                                   expect("led", 2, "current", "<", 0.025,
                                                          "Second LED current below 25 mA")}))}))});
    entries.push_back(
        {{"divider", "half", "divide", "split", "voltage"},
         challenge(
             "A voltage divider that halves the battery",
             "Put two equal resistors in series across a 5 V battery; the second one "
             "should see about half of the battery's voltage.",
             Json::array({check("About half the voltage across the second resistor", Json::array(),
                                Json::array({expect("resistor", 2, "voltage", ">", 2.0,
                                                    "Voltage across the second resistor, low end"),
                                             expect("resistor", 2, "voltage", "<", 3.0,
                                                    "Voltage across the second resistor, high "
                                                    "end")})),
                          check("Current flows through the divider", Json::array(),
                                Json::array({expect("resistor", 1, "current", ">", 0.0001,
                                                    "Divider current above 0.1 mA")}))}))});
    entries.push_back(
        {{"diode", "one-way", "direction", "reverse", "rectifier"},
         challenge("A diode that lets current through one way",
                   "Wire a battery, a resistor and a diode in one loop with the diode pointing "
                   "the way current flows, so it conducts.",
                   Json::array({check("The diode conducts", Json::array(),
                                      Json::array({expect("diode", 1, "current", ">", 0.001,
                                                          "Diode current above 1 mA")})),
                                check("The diode drops well under a volt", Json::array(),
                                      Json::array({expect("diode", 1, "voltage", "<", 1.0,
                                                          "Voltage across the diode")}))}))});
    entries.push_back(
        {{"board", "esp32", "sketch", "code", "blink", "microcontroller", "pin", "arduino"},
         challenge(
             "Get a board ready to blink an LED",
             "Place a board and wire an LED with a resistor between a pin (D13 in the "
             "starting sketch) and the board's GND. The checks look at the wiring; the "
             "sketch itself does not run while verifying, so the LED stays dark.",
             Json::array({check("A board is placed", Json::array(),
                                Json::array({expect("esp32", 1, "current", ">=", 0,
                                                    "The board is on the canvas")})),
                          check("An LED and a resistor are placed and dark until the sketch runs",
                                Json::array(),
                                Json::array({expect("led", 1, "current", "<", 0.0001,
                                                    "LED current while no sketch runs"),
                                             expect("resistor", 1, "current", "<", 0.0001,
                                                    "Resistor current while no sketch "
                                                    "runs")}))}))});
    return entries;
}

std::vector<std::string> wordsOf(std::string_view goal) {
    std::vector<std::string> words;
    std::string word;
    for (char c : goal) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-') {
            word += static_cast<char>(std::tolower(u));
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

}  // namespace

Json pickChallenge(std::string_view goal) {
    static const std::vector<CatalogueEntry> catalogue = buildCatalogue();
    const std::vector<std::string> words = wordsOf(goal);
    std::size_t best = 0;
    int bestScore = 0;
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        int score = 0;
        for (const std::string& word : words) {
            const auto& keys = catalogue[i].words;
            if (std::find(keys.begin(), keys.end(), word) != keys.end()) ++score;
        }
        // Ties go to the earlier, simpler entry.
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return catalogue[best].challenge;
}

}  // namespace voltaro::backend
