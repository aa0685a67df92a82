// The offline explanation computed from the circuit the summary describes: each answer names
// the parts, gives this circuit's own numbers and says nothing that is not true of it.

#include <gtest/gtest.h>

#include "ai/chat_context.h"
#include "analysis/circuit_summary.h"
#include "analysis/diagnostics.h"
#include "analysis/netlist.h"
#include "analysis/solver.h"
#include "backend/offline_answers.h"
#include "backend/summary_circuit.h"
#include "model/parts/component_factory.h"

namespace voltaro::backend {

namespace {

// A circuit built part by part: add() returns the index, join() wires two terminals.
struct Bench {
    // add() only appends, so an index it returned stays valid for the life of the bench, and
    // join() and loop() use it to reach the part.
    std::vector<Component> parts;
    std::vector<Wire> wires;

    // The factory fills in the defaults for the type and the keys in set then overwrite or extend
    // them, so a case names only the values it cares about. A plain resistor therefore comes out
    // as 220 Ω and a plain LED as red.
    std::size_t add(const std::string& type, PropertyRecord set = PropertyRecord::object()) {
        // The size is read before the part is stored: the first part becomes p1 at x = 0, the
        // second p2 at x = 80. Ids stay unique because parts are never removed.
        Component part = createComponent("p" + std::to_string(parts.size() + 1), type,
                                         80.0 * static_cast<double>(parts.size()), 0);
        for (const auto& item : set.items()) part.properties[item.key()] = item.value();
        parts.push_back(std::move(part));
        return parts.size() - 1;
    }
    // Both parts must already have been added, and both terminal numbers must exist on their part;
    // neither is checked here.
    void join(std::size_t a, std::size_t ta, std::size_t b, std::size_t tb) {
        // A wire records the terminals' own ids rather than bench indices, so the finished circuit
        // needs nothing from the bench to be read.
        wires.push_back({"w" + std::to_string(wires.size() + 1), parts[a].terminals[ta].id,
                         parts[b].terminals[tb].id});
    }
    // Battery "+" (terminal 1) through the parts in order, each terminal 0 to 1, back to "-".
    void loop(std::size_t battery, const std::vector<std::size_t>& chain) {
        // For a chain of resistor and LED this makes three wires: battery 1 to resistor 0,
        // resistor 1 to LED 0, and LED 1 to battery 0.
        std::size_t from = battery;
        std::size_t fromTerminal = 1;
        for (std::size_t part : chain) {
            join(from, fromTerminal, part, 0);
            from = part;
            fromTerminal = 1;
        }
        // This wire closes the loop. With an empty chain it would join the battery's own two
        // terminals, which is a short.
        join(from, fromTerminal, battery, 0);
    }
    // Being const, this lets the tests build the circuit from a Case they hold by const reference.
    Circuit circuit() const { return {makeComponentList(parts), makeWireList(wires)}; }
};

// Turns a braced list of keys and values into the record add() expects. A key given twice keeps
// its last value.
PropertyRecord props(std::initializer_list<std::pair<const char*, PropertyRecord>> items) {
    PropertyRecord record = PropertyRecord::object();
    for (const auto& [key, value] : items) record[key] = value;
    return record;
}

// What the window sends: the summary and the findings after one solve.
std::string explain(const Circuit& circuit) {
    // The solve comes first because the same result is handed to diagnoseCircuit(), whose findings
    // then rest on the solved currents as well as on the wiring.
    const SolveResult solved = solveCircuit(circuit);
    // The findings start empty and are filled below. The explanation gets the summary text, the
    // findings and the board sketches, but never the Circuit itself, so each number it states has
    // to come from rebuilding the circuit out of that text.
    DiagnoseRequest request{summarizeCircuit(circuit), {}, boardSketches(*circuit.components)};
    for (const Finding& finding : diagnoseCircuit(buildGraph(circuit), &solved)) {
        // Only the severity and the message are passed on; the rest of a Finding is left behind.
        request.findings.push_back({finding.severity, finding.message});
    }
    return explainFindings(request);
}

// Counts the places where piece starts. The search resumes one character after each hit, so
// overlapping matches count too.
std::size_t count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// One circuit with the sentences its explanation must hold and those it must not. The bench is
// held by value, so a local bench can go out of scope once its case is stored.
struct Case {
    const char* what;
    Bench bench;
    std::vector<std::string> says;
    // Pieces that would be false for this circuit, often the advice or verdict that fits a similar
    // one. Matching is by plain substring, so a short piece also rules out longer words that
    // contain it.
    std::vector<std::string> never;
};

// Battery, resistor and LED in one series loop. Terminal 0 of the LED is the anode: facing the
// battery's "+" it conducts.
Bench ledLoop(double batteryVolts, double ohms, const char* color, bool reversed = false) {
    Bench b;
    const auto battery = b.add("battery", props({{"voltage", batteryVolts}}));
    const auto resistor = b.add("resistor", props({{"resistance", ohms}}));
    const auto led = b.add("led", props({{"color", color}}));
    b.join(battery, 1, resistor, 0);
    // Reversing swaps the LED's two terminals in this wire and in the next. Both have to change
    // together, or one lead would carry both wires and the other none.
    b.join(resistor, 1, led, reversed ? 1 : 0);
    b.join(led, reversed ? 0 : 1, battery, 0);
    return b;
}

// The table serves two tests, the explanation test and the summary round trip, so a circuit added
// here must also survive being written as a summary and read back. It is built anew on each call.
std::vector<Case> cases() {
    std::vector<Case> all;
    // The expected figures follow from a red LED that drops 1.8 V plus 10 Ω times its current: (5
    // V - 1.8 V) / (220 Ω + 10 Ω) = 13.91 mA. That leaves 1.94 V across the LED and 3.06 V across
    // the resistor.
    all.push_back({"a good LED loop",
                   ledLoop(5, 220, "red"),
                   {"no problems", "LED 1 (red): 13.91 mA, 1.94 V across it, lit",
                    "Resistor 1 (220 Ω): 13.91 mA, 3.06 V across it",
                    "Battery 1 (5 V): 13.91 mA, delivering"},
                   {"backwards", "Also", "more than the 20 mA", "dim"}});
    // The current is 7.2 V / 230 Ω = 31.3 mA. The ideal 480 Ω lies outside the 110-400 Ω the text
    // quotes, so the advice has to settle on 390 Ω, and 7.2 V / 400 Ω gives the 18 mA.
    all.push_back({"220 Ω on 9 V is too much current",
                   ledLoop(9, 220, "red"),
                   {"LED 1 (red) carries 31.3 mA, more than the 20 mA",
                    "(9 V - 1.8 V) / 15 mA = 480 Ω", "110-400 Ω", "390 Ω, which gives 18 mA"},
                   {"5 V battery", "no problems in this circuit.\n\nReadings"}});
    // The solved circuit keeps the LED dark although ordinary arithmetic gives 7.2 V / 480 Ω = 15
    // mA. The explanation must state both and say which one is the simulator's own rule.
    all.push_back({"470 Ω next to an LED breaks Voltaro's own rule",
                   ledLoop(9, 470, "red"),
                   {"Resistor 1 (470 Ω) is the only part on LED 1's lead",
                    "this simulator's rule, not a law of electronics",
                    "a real 470 Ω resistor would give LED 1 about 15 mA", "LED 1 stays dark",
                    "390 Ω, which gives 18 mA"},
                   {"cannot really have", "lit"}});
    // No current flows, so the resistor drops nothing and the full 5 V stands in reverse across
    // the LED.
    all.push_back({"a reversed LED",
                   ledLoop(5, 220, "red", true),
                   {"LED 1 (red) is in backwards", "5 V below its cathode", "Turn it around",
                    "LED 1 (red): 0 µA"},
                   {"no problems in this circuit.\n\nReadings", ", lit"}});
    // Turning this LED around would not light it, since 3 V is below its 3.2 V. The plain advice
    // to turn it around is therefore forbidden here, though the case above demands it.
    all.push_back({"a reversed blue LED on too little voltage",
                   ledLoop(3, 150, "blue", true),
                   {"LED 1 (blue) is in backwards",
                    "Turned around it would still get only 3 V, "
                    "less than the 3.2 V it needs"},
                   {"Turn it around"}});
    all.push_back({"a blue LED on too little voltage",
                   ledLoop(3, 150, "blue"),
                   {"LED 1 (blue) gets 3 V, less than the 3.2 V it needs to light"},
                   {"backwards", ", lit"}});
    {
        Bench b;
        const auto battery = b.add("battery", props({{"voltage", 9}}));
        const auto led = b.add("led", props({{"color", "red"}}));
        b.loop(battery, {led});
        // With no resistor only the LED's own 10 Ω limits the current: 7.2 V / 10 Ω = 720 mA.
        all.push_back(
            {"an LED straight across 9 V",
             b,
             {"LED 1 (red) has no resistor on either lead and carries 720 mA",
              "Put a resistor in series with LED 1: (9 V - 1.8 V) / 15 mA = 480 Ω", "390 Ω"},
             {"220 ohms", "5 V battery"}});
    }
    {
        Bench b;
        const auto battery = b.add("battery", props({{"voltage", 9}}));
        const auto resistor = b.add("resistor", props({{"resistance", 390}}));
        const auto first = b.add("led");
        const auto second = b.add("led");
        // Both LEDs share the one resistor's current: (9 V - 2 × 1.8 V) / (390 Ω + 2 × 10 Ω) =
        // 13.17 mA. Touching no resistor must not be enough to call the second LED overloaded.
        b.loop(battery, {resistor, first, second});
        all.push_back({"two LEDs in series, the second without a resistor of its own",
                       b,
                       {"LED 2 (red) has no resistor on either lead, yet it carries a safe "
                        "13.17 mA",
                        "Nothing needs to change for LED 2's current"},
                       {"burn out", "more than the 20 mA"}});
    }
    {
        Bench b;
        const auto battery = b.add("battery", props({{"voltage", 5}}));
        const auto resistor = b.add("resistor");
        const auto led = b.add("led");
        const auto ldr = b.add("photoresistor");
        b.loop(battery, {resistor, led});
        // The photoresistor lies in parallel with the LED, so the node between resistor and LED
        // joins three parts. About 1.935 V stands across both: 387.09 µA goes through 5 kΩ and
        // 13.54 mA through the LED.
        b.join(ldr, 0, led, 0);
        b.join(ldr, 1, led, 1);
        all.push_back({"a night light: a photoresistor across the LED",
                       b,
                       {"LED 1 (red) has no resistor of its own: Resistor 1 touches a lead it "
                        "shares with other parts",
                        "yet it carries a safe 13.54 mA", "Photoresistor 1 (5 kΩ): 387.09 µA"},
                       {"no resistor on either lead", "burn out", "Put a resistor"}});
    }
    {
        Bench b;
        const auto battery = b.add("battery", props({{"voltage", 5}}));
        const auto open = b.add("switch", props({{"closed", false}}));
        const auto resistor = b.add("resistor");
        const auto led = b.add("led");
        b.loop(battery, {open, resistor, led});
        // The 13.91 mA belongs to a circuit that is not the one drawn: the answer has to work out
        // the loop as if the switch were closed, which makes it the 5 V and 220 Ω loop of the
        // first case.
        all.push_back({"an open switch leaves the loop dead",
                       b,
                       {"Switch 1 is open, so LED 1 gets no current; closing it would light "
                        "LED 1 at 13.91 mA"},
                       {"backwards", "less than", "no source"}});
    }
    {
        Bench b;
        const auto battery = b.add("battery", props({{"voltage", 5}}));
        const auto button = b.add("pushbutton");
        const auto motor = b.add("motor");
        b.loop(battery, {button, motor});
        // As with the switch, the 250 mA is what would flow with the button held: 5 V across the
        // motor's 20 Ω.
        all.push_back({"a button not pressed",
                       b,
                       {"Pushbutton 1 is not pressed",
                        "holding it down would run DC Motor 1 at "
                        "250 mA"},
                       {"gets only"}});
    }
    {
        Bench b;
        const auto cell = b.add("battery", props({{"voltage", 0.5}}));
        const auto motor = b.add("motor");
        b.loop(cell, {motor});
        // 0.5 V / 20 Ω = 25 mA. Some current does flow, so the finding is about too little voltage
        // and not about a broken loop.
        all.push_back(
            {"a motor on a 0.5 V cell",
             b,
             {"DC Motor 1 (20 Ω) gets only 0.5 V (25 mA)", "50 % speed", "needs 1.5 V or more"},
             {"no problems in this circuit.\n\nReadings"}});
    }
    {
        Bench b;
        // No join() follows, so each terminal is free. The text must not call these parts wired to
        // one another.
        for (int i = 0; i < 3; ++i) b.add("resistor");
        all.push_back({"three lone resistors",
                       b,
                       {"(3 parts)",
                        "Resistor 1 (220 Ω), Resistor 2 (220 Ω) and Resistor 3 (220 Ω) have no "
                        "wire on any terminal",
                        "Nothing here can push current through Resistor 1, Resistor 2 and "
                        "Resistor 3"},
                       {"wired, but to no source"}});
    }
    {
        Bench b;
        const auto battery = b.add("battery", props({{"voltage", 9}}));
        // Joining the battery's own terminals puts "+" and "-" on one node, which is the short the
        // answer has to name.
        b.join(battery, 0, battery, 1);
        const auto resistor = b.add("resistor");
        const auto led = b.add("led");
        b.join(resistor, 1, led, 0);
        // The resistor and LED close a loop that never touches the battery. Without a source the
        // LED's direction says nothing, so the answer must not call it backwards.
        b.join(led, 1, resistor, 0);
        all.push_back({"a shorted battery beside a loop with no source",
                       b,
                       {"Battery 1 (9 V) has its + and - terminals joined",
                        "The short across Battery 1 (9 V)",
                        "These parts are wired to one another but not to Battery 1 (9 V)"},
                       {"LED 1 (red) is in backwards"}});
    }
    {
        Bench b;
        const auto board = b.add("esp32");
        const auto resistor = b.add("resistor");
        const auto led = b.add("led");
        // D13 -> resistor -> LED -> GND.
        b.join(board, 13, resistor, 0);
        b.join(resistor, 1, led, 0);
        b.join(led, 1, board, 27);
        // The board has 30 pins and two are wired, hence the other 28. The LED reads no current in
        // this solve because the sketch is not run, so the answer must admit that instead of
        // reporting the LED dark.
        all.push_back({"a board with two pins wired",
                       b,
                       {"ESP32 1's sketch uses D13; it is wired. The other 28 pins without a "
                        "wire do not matter for this sketch.",
                        "Nothing more to wire", "does not see"},
                       {"Wire the terminals named", "LED 1 (red): 0 µA", "dark", "GND is not"}});
    }
    {
        Bench b;
        const auto board = b.add("esp32");  // the starting sketch blinks D13
        const auto resistor = b.add("resistor");
        const auto led = b.add("led");
        // Terminal 12 is one beside the pin the sketch drives. The answer must take the pin name
        // from the sketch and not from the wiring.
        b.join(board, 12, resistor, 0);
        b.join(resistor, 1, led, 0);
        b.join(led, 1, board, 27);
        all.push_back({"a board whose sketch drives a pin nothing is wired to",
                       b,
                       {"ESP32 1's sketch uses D13; D13 is not wired",
                        "Wire D13 to the part the sketch drives"},
                       {"uses D12", "Nothing more to wire"}});
    }
    {
        Bench b;
        // The stray y after the initializer is a syntax error, so no pin use can be read from this
        // sketch and the text may not claim one.
        const auto board = b.add("esp32", props({{"code", "void loop() { int x = 1 y; }"}}));
        const auto led = b.add("led");
        b.join(board, 13, led, 0);
        b.join(led, 1, board, 27);
        all.push_back({"a board whose sketch does not compile",
                       b,
                       {"ESP32 1's sketch does not compile, so it drives none of its pins"},
                       {"sketch uses"}});
    }
    {
        Bench b;
        const auto battery = b.add("battery", props({{"voltage", 9}}));
        const auto resistor = b.add("resistor", props({{"resistance", 330}}));
        const auto loose = b.add("resistor");
        const auto led = b.add("led", props({{"color", "green"}}));
        b.loop(battery, {resistor, led});
        // The loose resistor meets the node where the LED returns to the battery, so its wired
        // lead is described by both neighbours. Its other end is open, hence 0 µA, while the loop
        // itself keeps its 20.29 mA.
        b.join(loose, 0, led, 1);
        all.push_back(
            {"a resistor with a loose lead",
             b,
             {"Resistor 2 (220 Ω) has one lead wired, to Battery 1 and LED 1, and "
              "the other free",
              "LED 1 (green): 20.29 mA, 2.3 V across it, lit", "Resistor 2 (220 Ω): 0 µA"},
             {"no wire on any terminal"}});
    }
    return all;
}

}  // namespace

// The checks in the loop are non-fatal, so one run reports each missing or forbidden piece of each
// circuit, with the case named by the trace.
TEST(OfflineExplain, StatesWhatIsTrueOfEachCircuit) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const std::string text = explain(c.bench.circuit());
        for (const std::string& piece : c.says)
            EXPECT_NE(text.find(piece), std::string::npos) << "missing: " << piece << "\n" << text;
        for (const std::string& piece : c.never)
            EXPECT_EQ(text.find(piece), std::string::npos) << "should not say: " << piece << "\n"
                                                           << text;
        // These words mark the general wording used when the explanation was not computed from the
        // circuit. Finding them means the summary could not be used, even if the pieces above
        // happened to match.
        EXPECT_EQ(text.find("What it means"), std::string::npos) << "fell back:\n" << text;
    }
}

TEST(OfflineExplain, ThreeResistorsGetOneParagraph) {
    Bench b;
    for (int i = 0; i < 3; ++i) b.add("resistor");
    const std::string text = explain(b.circuit());
    // Three resistors give three identical "not wired" findings and one about the missing source,
    // which makes four. The next check wants the repeated sentence printed once and not three
    // times.
    EXPECT_NE(text.find("The checks found 4 things"), std::string::npos) << text;
    EXPECT_EQ(count(text, "resistor isn't wired to anything yet."), 1u) << text;
}

// Writing a summary and reading it back must lose nothing the solver uses. Equal text alone would
// not show that, so both circuits are solved as well.
TEST(SummaryCircuit, RebuildsTheCircuitTheSummaryDescribes) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const Circuit original = c.bench.circuit();
        const std::string summary = summarizeCircuit(original);
        auto rebuilt = circuitFromSummary(summary);
        ASSERT_TRUE(rebuilt.has_value()) << summary;
        EXPECT_EQ(summarizeCircuit(*rebuilt), summary);
        const SolveResult before = solveCircuit(original);
        const SolveResult after = solveCircuit(*rebuilt);
        // The comparison is exact, without a tolerance: the rebuilt circuit has to give the same
        // nodes and branches with identical values, not merely similar ones.
        EXPECT_EQ(after.nodeVoltages, before.nodeVoltages);
        EXPECT_EQ(after.branchCurrents, before.branchCurrents);
    }
    EXPECT_TRUE(circuitFromSummary(summarizeCircuit(Circuit{}))->components->empty());
}

TEST(SummaryCircuit, RefusesWhatIsNotAWholeSummary) {
    Bench many;
    for (int i = 0; i < 61; ++i) many.add("resistor");
    // One good summary is the base for the damaged texts, so each refusal comes from a single
    // change. The circuit has to contain the pieces searched for below, since replace() throws
    // when find() came back empty-handed.
    const std::string good = summarizeCircuit(ledLoop(5, 220, "red").circuit());
    const std::vector<std::string> bad = {
        "",
        "x",
        summarizeCircuit(many.circuit()),      // parts left unlisted
        good.substr(0, good.find("\n- LED")),  // a line missing
        std::string(good).replace(good.find("Resistor"), 8, "Flux capacitor"),
        std::string(good).replace(good.find("220 Ω"), 5, "220 parsecs"),
        std::string(good).replace(good.find("n1, n2"), 6, "n1"),  // one terminal short
    };
    // A damaged text must give no circuit at all. A partly rebuilt one would let the explanation
    // state numbers for a circuit the user does not have.
    for (const std::string& text : bad) EXPECT_FALSE(circuitFromSummary(text)) << text;
}

}  // namespace voltaro::backend
