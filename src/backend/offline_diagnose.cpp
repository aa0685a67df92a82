/*
 * Turns rule-check findings and a circuit summary into plain-text explanations. explainFindings
 * rebuilds the circuit, computes its facts and merges findings with the same message; each group
 * goes to Explainer::specific, which names real parts and numbers, and to generic when there is no
 * circuit or no specific answer. Rules are recognised by fixed pieces of the message text. Other
 * facts and solver readings follow the findings. specific has to run before otherFacts, because
 * the no-resistor explanation records LEDs whose excess current otherFacts then does not repeat.
 * computedCircuitFacts returns the readings and other facts without findings.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "analysis/ratings.h"
#include "analysis/solver.h"
#include "backend/circuit_facts.h"
#include "backend/offline_answers.h"
#include "backend/sketch_checks.h"
#include "backend/summary_circuit.h"
#include "model/format.h"
#include "model/parts/catalog.h"
#include "model/parts/properties.h"
#include "runtime/board_runtime.h"

namespace voltaro::backend {

namespace {

// The findings' messages name their rule by these pieces; the type key comes before them.
constexpr std::string_view BROKEN_MARK = " is out of its valid resistance range at ";
// These pieces have to match the messages character for character, spaces included. A rule whose
// wording drifts from its piece is no longer recognised, and its finding drops to the catch-all
// text at the end of generic().
constexpr std::string_view NO_POWER_MARK = "This circuit has no power source";
constexpr std::string_view UNWIRED_MARK = " isn't wired to anything yet.";
constexpr std::string_view PARTIAL_MARK = " has an unconnected terminal (";
constexpr std::string_view SHORT_MARK = " is short-circuited -- ";
constexpr std::string_view NO_RESISTOR_MARK = "LED has no current-limiting resistor";
constexpr std::string_view UNPOWERED_MARK = " not connected to a power source yet.";

// Below this a motor, bulb or buzzer gets too little to work as a real one would.
constexpr double LOW_OUTPUT_VOLTS = 1.5;
// Readings listed at the end; a bigger circuit is summed up by its findings.
constexpr std::size_t MAX_READINGS = 12;
// The number of names joined() spells out in one sentence before it sums up the rest as a count.
constexpr std::size_t MAX_NAMED = 6;

// Both fields hold complete sentences with their own full stops, because explainFindings puts a
// heading before them and adds no punctuation.
struct Paragraph {
    std::string here;  // what is true of this circuit
    std::string fix;
};

// One message with the number of findings that carry it. The pointer leads into the request's
// findings vector, so a group must not outlive that vector or survive a change to it.
struct Group {
    const FindingText* finding;
    int count = 0;
};

bool contains(std::string_view text, std::string_view piece) {
    return text.find(piece) != std::string_view::npos;
}

// Takes everything in front of the mark, so "resistor isn't wired to anything yet." gives
// "resistor". Callers test for the mark first: without it find returns npos and the whole message
// would come back as the type key.
std::string typeKeyBefore(std::string_view message, std::string_view mark) {
    return std::string(message.substr(0, message.find(mark)));
}

// Drops the sign, as volts() does, so a sentence never shows a negative amount. Direction has to
// be put into words by the caller, and a formula that could turn negative must be guarded before
// its result comes here, or it would read as a normal value.
std::string amps(double value) {
    return formatAmps(std::fabs(value));
}

std::string volts(double value) {
    return formatVolts(std::fabs(value));
}

// Joins names into a phrase: three items give "A, B and C", while eight give "A, B, C, D, E, F and
// 2 more". The inner " and " is used only when nothing is cut off, so that the phrase does not
// contain it twice. An empty list gives an empty string.
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    const std::size_t shown = std::min(items.size(), MAX_NAMED);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) text += i + 1 == shown && shown == items.size() ? " and " : ", ";
        text += items[i];
    }
    if (items.size() > shown) text += " and " + std::to_string(items.size() - shown) + " more";
    return text;
}

// An unknown severity still gets a neutral word, so the heading line in explainFindings always has
// a label before its colon.
std::string severityWord(const std::string& severity) {
    if (severity == "error") return "Error";
    if (severity == "warning") return "Warning";
    if (severity == "info") return "Note";
    return "Finding";
}

// What the rule means when the circuit itself could not be read.
Paragraph generic(const FindingText& finding) {
    // The marks are tried before the severity, so a recognised rule keeps its own text whatever
    // its severity. Explainer's methods rely on this when they build a finding from a type key and
    // a mark just to fetch the rule's text.
    const std::string& message = finding.message;
    if (contains(message, BROKEN_MARK)) {
        return {
            "Voltaro rates each resistive part for a range of values (a resistor that is the "
            "only part on an LED's lead is held to Voltaro's own rule of 110 to 400 ohms) "
            "and treats one outside its range as broken: no current flows through it.",
            "Select the part and set its resistance inside the range the message gives."};
    }
    if (contains(message, NO_POWER_MARK)) {
        return {
            "Nothing in the circuit pushes current: without a battery, solar cell, current "
            "source or board, every voltage stays at zero.",
            "Add a battery (or a board) from the Power section of the palette and wire it "
            "into the loop."};
    }
    if (contains(message, UNWIRED_MARK)) {
        return {
            "The part sits on the canvas but none of its terminals is connected, so it "
            "takes no part in the circuit.",
            "Press on one of its terminals and then on a terminal of another part to wire "
            "it in, or delete it if you do not need it."};
    }
    if (contains(message, PARTIAL_MARK)) {
        return {
            "Some of this part's terminals are wired and others are not. A two-lead part "
            "with a loose lead carries no current; a board needs wires only on GND and the "
            "pins its sketch uses.",
            "Wire the loose lead of a two-lead part; on a board, wire the pins the sketch "
            "uses and leave the others free."};
    }
    if (contains(message, SHORT_MARK)) {
        return {
            "The source's two terminals are joined by a wire with nothing in between, which "
            "would drive a huge current and drain or damage a real battery.",
            "Remove the wire between its terminals and put the parts it should power in "
            "the loop instead."};
    }
    if (contains(message, NO_RESISTOR_MARK)) {
        return {
            "An LED connected straight to a source draws far more current than the 20 mA "
            "or so it is made for; a real one would burn out.",
            "Put a resistor in series with the LED: (source voltage - LED forward voltage) "
            "/ 15 mA, rounded to a standard value. Voltaro holds a resistor next to an LED "
            "to its own rule of 110 to 400 ohms."};
    }
    if (contains(message, UNPOWERED_MARK)) {
        return {
            "These parts are wired to one another but to no battery, solar cell, current "
            "source or board, so they carry no current.",
            "Wire the group into a loop with a source."};
    }
    // The two solver errors are compared as whole messages, not searched for, since they carry no
    // type key or part name.
    if (message == SINGULAR_MATRIX_ERROR) {
        return {
            "The solver could not find one set of voltages, usually because part of the "
            "circuit floats (connected to nothing that fixes its voltage) or a source is "
            "shorted.",
            "Make sure every part is in a closed loop with a source and that no wire joins "
            "a source's terminals directly."};
    }
    if (message == DIODE_OSCILLATION_ERROR) {
        return {
            "The diodes or LEDs keep switching between on and off as the solver tries to "
            "settle, so there is no steady answer.",
            "Add a series resistor to each diode or LED, and avoid diodes in parallel with "
            "no resistance between them."};
    }
    // Reached by messages that match no known rule. An error is taken to mean that the circuit did
    // not solve; other severities get the still vaguer text below.
    if (finding.severity == "error") {
        return {"The simulator could not solve the circuit this tick.",
                "Look for loose wires, parts that float, or a source shorted by a wire."};
    }
    return {"The rule-based checks flagged this; the message says what they saw.",
            "Check the parts it names and their wiring."};
}

// The board pins a sketch names or writes (and SCL, SDA when it draws on the display); none
// when it does not compile.
std::optional<std::set<std::string>> pinsTheSketchUses(const std::string& code,
                                                       const Component& board) {
    // An empty optional and an empty set mean different things to boardAdvice: the first says that
    // the pins cannot be known yet, the second that the sketch uses none. Compiling comes first so
    // that a sketch that fails is not searched for pins.
    if (BoardRuntime(code).getCompileError()) return std::nullopt;
    const std::optional<SketchFacts> facts = checkSketchText(code);
    if (!facts) return std::nullopt;
    std::set<std::string> used;
    for (const auto& [pin, line] : facts->firstWrite) used.insert(pin);
    // firstUse holds names that are not pins as well, such as "display", so a name counts here
    // only when it equals the label of one of the board's terminals. Names from firstWrite go in
    // unfiltered; boardAdvice later walks the board's terminals, so one that matches no label has
    // no effect there.
    for (const Terminal& terminal : board.terminals) {
        if (terminal.label && facts->firstUse.count(*terminal.label)) used.insert(*terminal.label);
    }
    if (facts->firstUse.count("display")) used.insert({"SCL", "SDA"});
    return used;
}

// Lives at namespace scope so that the reference an Explainer keeps to it stays valid. With this
// empty list boardAdvice finds no sketch for a board, and partial() falls back to its general
// wording about boards.
const std::vector<BoardSketch> NO_SKETCHES;

class Explainer {
  public:
    // The sketches are kept by reference: a default of {} would be gone once the explainer
    // is made.
    explicit Explainer(const CircuitFacts& facts, const std::vector<BoardSketch>& sketches)
        : facts_(facts), sketches_(sketches) {}
    explicit Explainer(const CircuitFacts& facts) : Explainer(facts, NO_SKETCHES) {}

    // Picks the method for the finding's rule. An empty result sends the caller to generic(): that
    // happens for unknown messages, for the diode oscillation error, and for a singular matrix
    // with no shorted source to blame. The other methods fall back to generic() themselves when no
    // part fits. A new rule needs a branch here and one in generic().
    std::optional<Paragraph> specific(const FindingText& finding) {
        const std::string& message = finding.message;
        if (contains(message, BROKEN_MARK)) return broken(message);
        if (contains(message, NO_POWER_MARK)) return noPower();
        if (contains(message, UNWIRED_MARK)) return unwired(typeKeyBefore(message, UNWIRED_MARK));
        if (contains(message, PARTIAL_MARK)) return partial(typeKeyBefore(message, PARTIAL_MARK));
        if (contains(message, SHORT_MARK)) return shorted(typeKeyBefore(message, SHORT_MARK));
        if (contains(message, NO_RESISTOR_MARK)) return noResistor();
        if (contains(message, UNPOWERED_MARK)) return unpowered();
        if (message == SINGULAR_MATRIX_ERROR) return singular();
        return std::nullopt;
    }

    // What the findings do not say: one line each.
    std::vector<std::string> otherFacts() {
        // Call this after specific() has handled the findings: noResistor() fills flaggedLeds_,
        // and ledFacts() reads it to avoid reporting the same excess current twice. The order of
        // the loops is the order of the printed lines.
        std::vector<std::string> lines;
        for (const LedFact& led : facts_.leds) ledFacts(led, lines);
        for (const PartFact& part : facts_.parts) weakOutput(part, lines);
        for (const SwitchEffect& effect : openSwitchEffects(facts_)) switchFact(effect, lines);
        if (facts_.hasBoard) {
            lines.push_back(
                "The board runs a sketch that this explanation does not see: the parts on its "
                "pins get current only when the sketch drives them, so their numbers are left "
                "out here.");
        }
        return lines;
    }

    std::vector<std::string> readings() const {
        std::vector<std::string> lines;
        // Without a converged solution the currents and voltages mean nothing, so no readings are
        // given at all.
        if (!facts_.solve.converged) return lines;
        for (const PartFact& part : facts_.parts) {
            // The limit counts lines written, not parts visited, so skipped parts do not use up
            // places. Past twelve lines the remaining parts are left out without a note.
            if (lines.size() == MAX_READINGS) break;
            const Component& component = facts_.components[part.index];
            // Parts on a board's pins are skipped because their current depends on the sketch. The
            // test for a current also protects readingLine(), which dereferences it unchecked.
            if (part.boardSide || !isElectricalType(component.type) || !part.readings.current) {
                continue;
            }
            lines.push_back(readingLine(part));
        }
        return lines;
    }

  private:
    // The indices returned are used on facts_.components, facts_.parts and facts_.nodes alike, so
    // this class depends on all three keeping the same order. The type is compared exactly, which
    // is why the key cut from a message has to be the component's type string.
    std::vector<std::size_t> ofType(const std::string& type) const {
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < facts_.components.size(); ++i) {
            if (facts_.components[i].type == type) found.push_back(i);
        }
        return found;
    }

    // Finds the LED whose series resistor is the part at this index, or null. If one resistor
    // serves two LEDs, the first in facts_.leds is the one named. The pointer leads into facts_
    // and is valid as long as that is.
    const LedFact* ledWithResistor(std::size_t resistor) const {
        for (const LedFact& led : facts_.leds) {
            if (led.seriesResistor == resistor) return &led;
        }
        return nullptr;
    }

    // "(9 V - 1.8 V) / 15 mA = 480 Ω, so use 390 Ω, the nearest standard value inside
    // Voltaro's own 110–400 Ω rule (18.5 mA)".
    std::string resistorAdvice(double driving, double forward) const {
        // No choice comes back when the driving voltage does not exceed the forward voltage; the
        // formula below would then give zero or a negative resistance, so the advice turns to the
        // source instead.
        const auto choice = seriesResistorFor(driving, forward);
        if (!choice) {
            return "the " + volts(driving) + " it gets is not above the LED's " + volts(forward) +
                   " forward voltage, so no resistor helps: use a higher-voltage source";
        }
        std::string text = "(" + volts(driving) + " - " + volts(forward) + ") / 15 mA = " +
                           formatOhms(std::round(idealSeriesOhms(driving, forward))) +
                           "; the nearest standard (E12) value inside Voltaro's own 110-400 Ω "
                           "rule for a resistor next to an LED is " +
                           formatOhms(choice->ohms) + ", which gives " + amps(choice->amps);
        // The resistor rule limits the choice, so the standard value can miss the target current
        // either way. At 12 V and 1.8 V the ideal is 680 Ω but the choice stops at 390 Ω, giving
        // about 26 mA; at 2.5 V and 1.8 V the ideal is about 47 Ω but the choice is 120 Ω, giving
        // about 5.8 mA, which is dim.
        if (choice->amps > LED_HIGH_AMPS) {
            text +=
                ", still above 20 mA: add a second resistor between it and the source (the "
                "rule binds only the resistor touching the LED) or use a lower-voltage "
                "source";
        } else if (choice->amps < LED_LOW_AMPS) {
            text += ", a dim LED: the source is only a little above the LED's forward voltage";
        }
        return text;
    }

    // The voltage an LED and its resistor would share: measured, or a board pin's HIGH.
    std::optional<double> drivingVolts(const LedFact& led) const {
        // A board pin's level depends on the sketch, so an LED on the board side is reckoned with
        // the pin's HIGH level, whatever the solver measured.
        if (facts_.parts[led.part].boardSide) return BOARD_HIGH_VOLTS;
        // The measured value is preferred, but it counts only after convergence and above 0.01 V.
        // A reading near zero, as in an open loop, would make resistorAdvice() say that no
        // resistor helps, so the source's voltage is tried next. The sign is dropped since the
        // advice needs only the size.
        if (facts_.solve.converged && led.drivingVolts && std::fabs(*led.drivingVolts) > 0.01) {
            return std::fabs(*led.drivingVolts);
        }
        if (led.sourceVolts && std::fabs(*led.sourceVolts) > 0.01) {
            return std::fabs(*led.sourceVolts);
        }
        return std::nullopt;
    }

    Paragraph broken(const std::string& message) const {
        const std::string type = typeKeyBefore(message, BROKEN_MARK);
        std::vector<std::string> here;
        std::vector<std::string> fixes;
        // The message gives a type, not a part, so the loop covers all parts of that type that the
        // solver marked as broken. Findings with different values but the same type therefore lead
        // to the same paragraph.
        for (std::size_t i : ofType(type)) {
            const Component& part = facts_.components[i];
            if (!facts_.solve.brokenComponentIds.count(part.id)) continue;
            const double ohms = numberProperty(part.properties, "resistance").value_or(0);
            // A resistor that is an LED's series resistor is held to the simulator's narrower rule
            // and gets its own wording; other parts, and resistors away from LEDs, are explained
            // by the range for their type.
            const LedFact* led = type == "resistor" ? ledWithResistor(i) : nullptr;
            if (led != nullptr) {
                std::string text = facts_.named(i) + " is the only part on " +
                                   facts_.parts[led->part].name +
                                   "'s lead, and Voltaro holds such a resistor to its own rule "
                                   "of 110 to 400 Ω. That is this simulator's rule, not a law "
                                   "of electronics";
                const auto driving = drivingVolts(*led);
                // The estimate is made only where it is positive and the resistance is known. A
                // driving voltage below the forward voltage would give a negative current, which
                // amps() would print as a positive one. With 9 V, a 1.8 V LED and 82 Ω, it is 7.2
                // V divided by the sum of 82 Ω and LED_SERIES_OHMS.
                if (driving && led->forwardVolts && ohms > 0 && *driving > *led->forwardVolts) {
                    const double real = (*driving - *led->forwardVolts) / (ohms + LED_SERIES_OHMS);
                    text += ": a real " + formatOhms(ohms) + " resistor would give " +
                            facts_.parts[led->part].name + " about " + amps(real) + " here" +
                            (real > LED_HIGH_AMPS ? ", more than the 20 mA a standard LED is "
                                                    "made for"
                                                  : "");
                }
                text += ". Outside the rule Voltaro treats it as broken, so no current flows and " +
                        facts_.parts[led->part].name + " stays dark.";
                here.push_back(text);
                // The worked formula needs both voltages. If either is unknown, the fix just
                // states the permitted range.
                fixes.push_back(driving && led->forwardVolts
                                    ? "For " + facts_.parts[led->part].name + ": " +
                                          resistorAdvice(*driving, *led->forwardVolts) + "."
                                    : "Set " + facts_.parts[i].name + " between 110 Ω and 400 Ω.");
            } else {
                // A type without an entry in the table still gets its sentence, with the bracketed
                // range left out; the end check must stay ahead of the use of range->second.
                const auto range = RESISTANCE_RANGES.find(type);
                here.push_back(
                    facts_.named(i) + " is outside the range Voltaro rates a " +
                    componentLabel(type) + " for" +
                    (range != RESISTANCE_RANGES.end()
                         ? " (" + formatOhms(range->second.min) + " to " +
                               formatOhms(range->second.max) + ")"
                         : std::string()) +
                    ", so the simulator treats it as broken: no current flows through it.");
                fixes.push_back("Select " + facts_.parts[i].name +
                                " and set its resistance inside that range in the inspector.");
            }
        }
        // No part of this type is marked as broken, for instance because the findings and the
        // summary do not agree, so the rule's general text is used. Passing the original message
        // keeps the mark that generic() looks for.
        if (here.empty()) return generic({"warning", message});
        return {joinedSentences(here), joinedSentences(fixes)};
    }

    Paragraph noPower() const {
        std::vector<std::string> names;
        for (const PartFact& part : facts_.parts) names.push_back(part.name);
        return {"Nothing here can push current through " + joined(names) +
                    ": there is no battery, solar cell, current source or ESP32 board, so every "
                    "voltage stays at zero.",
                "Add a battery from the Power section of the palette and wire its two terminals "
                "into a loop with the other parts."};
    }

    std::vector<std::string> sourceNames() const {
        std::vector<std::string> names;
        for (const PartFact& part : facts_.parts) {
            const std::string& type = facts_.components[part.index].type;
            // A board counts as a source next to voltage and current sources, so unpowered() can
            // suggest wiring a group to it.
            if (isVoltageSource(type) || isCurrentBased(type) || type == "esp32") {
                names.push_back(facts_.named(part.index));
            }
        }
        return names;
    }

    std::vector<std::string> shortedSources() const {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < facts_.components.size(); ++i) {
            // A voltage source is shorted when its first two terminals lie on the same node. The
            // terminal count is tested first so that terminal 1 is not looked up on a part that
            // lacks it. shorted() uses the same node test on one type; keep the two in step.
            if (isVoltageSource(facts_.components[i].type) && facts_.nodes.terminalCount(i) >= 2 &&
                facts_.nodes.nodeOf(i, 0) == facts_.nodes.nodeOf(i, 1)) {
                names.push_back(facts_.named(i));
            }
        }
        return names;
    }

    std::optional<Paragraph> singular() const {
        const std::vector<std::string> shorted = shortedSources();
        // A singular matrix has other causes too, such as a floating part. The short is blamed
        // only when one is found; otherwise the empty result leads to the general text that lists
        // the possible causes.
        if (shorted.empty()) return std::nullopt;
        return Paragraph{"The short across " + joined(shorted) +
                             " leaves the solver no single answer: an ideal source with its "
                             "terminals joined would push unlimited current.",
                         "Remove the wire that joins the source's terminals (see the short "
                         "below)."};
    }

    Paragraph unpowered() const {
        const std::vector<std::string> sources = sourceNames();
        // The list of sources decides both sentences: with none, the advice is to add a battery;
        // with some, they are named so that the reader knows where to connect the group.
        return {"These parts are wired to one another but not to " +
                    (sources.empty() ? std::string("any source") : joined(sources)) +
                    ", so they carry no current.",
                sources.empty()
                    ? std::string("Add a battery and wire the group into a loop with it.")
                    : "Wire the group into a loop with " + joined(sources) +
                          ": from its + terminal through the parts and back to its - terminal."};
    }

    Paragraph unwired(const std::string& type) const {
        std::vector<std::string> names;
        for (std::size_t i : ofType(type)) {
            // Several loose parts of one type can share a single message, so all of them are named
            // together and the wording switches between singular and plural.
            if (!facts_.parts[i].wired) names.push_back(facts_.named(i));
        }
        // The message is put together again from the type and the mark so that generic()
        // recognises the rule. The severity given here plays no part, since generic() looks at it
        // only after no mark has matched.
        if (names.empty()) return generic({"info", type + std::string(UNWIRED_MARK)});
        const bool one = names.size() == 1;
        return {joined(names) + (one ? " has" : " have") + " no wire on any terminal, so " +
                    (one ? "it takes" : "they take") + " no part in the circuit.",
                std::string(one ? "Wire it" : "Wire each of them") +
                    " into a loop with a source (press on a terminal, then on a terminal of "
                    "another part), or delete " +
                    (one ? "it" : "them") + " if not needed."};
    }

    // The parts on the node of the terminal, other than the part itself.
    std::vector<std::string> partnersOf(std::size_t index, std::size_t terminal) const {
        std::vector<std::string> names;
        const int node = facts_.nodes.nodeOf(index, terminal);
        for (std::size_t i = 0; i < facts_.components.size(); ++i) {
            if (i == index) continue;
            for (std::size_t t = 0; t < facts_.nodes.terminalCount(i); ++t) {
                if (facts_.nodes.nodeOf(i, t) == node) {
                    names.push_back(facts_.parts[i].name);
                    // One shared terminal is enough; stopping here keeps a part with two terminals
                    // on the node from being named twice.
                    break;
                }
            }
        }
        return names;
    }

    // The resistors that share a node with the part, by name.
    std::vector<std::string> resistorsTouching(std::size_t index) const {
        // Looser than the check for a series resistor: any shared node counts, even one where
        // other parts meet as well. noResistor() uses the result to explain why an LED with a
        // resistor beside it is flagged all the same.
        std::vector<std::string> names;
        for (std::size_t i = 0; i < facts_.components.size(); ++i) {
            if (i == index || facts_.components[i].type != "resistor") continue;
            bool shares = false;
            for (std::size_t t = 0; t < facts_.nodes.terminalCount(i) && !shares; ++t) {
                for (std::size_t u = 0; u < facts_.nodes.terminalCount(index); ++u) {
                    shares = shares || facts_.nodes.nodeOf(i, t) == facts_.nodes.nodeOf(index, u);
                }
            }
            if (shares) names.push_back(facts_.parts[i].name);
        }
        return names;
    }

    Paragraph partial(const std::string& type) const {
        std::vector<std::string> here;
        std::vector<std::string> fixes;
        for (std::size_t i : ofType(type)) {
            const Component& part = facts_.components[i];
            std::vector<std::string> wiredPins;
            std::vector<std::string> freePins;
            std::vector<std::string> partners;
            for (std::size_t t = 0; t < part.terminals.size(); ++t) {
                // A terminal counts as wired when another part shares its node, so a wire that
                // leads to no other part leaves the terminal among the free ones.
                auto on = partnersOf(i, t);
                const std::string pin = part.terminals[t].label.value_or("");
                (on.empty() ? freePins : wiredPins).push_back(pin);
                for (auto& name : on) partners.push_back(std::move(name));
            }
            // Parts with all terminals free belong to the unwired rule, and parts with none free
            // have nothing to explain. Past this line both lists have at least one entry, so the
            // sentences below are never missing their names.
            if (wiredPins.empty() || freePins.empty()) continue;
            const std::string& name = facts_.parts[i].name;
            // The board is handled before the two-lead case because free pins are normal on it.
            // Advice based on its sketch replaces the general wording when the request carries
            // that sketch.
            if (type == "esp32") {
                if (auto advice = boardAdvice(i, wiredPins)) {
                    here.push_back(advice->here);
                    fixes.push_back(advice->fix);
                    continue;
                }
                here.push_back(name + " has wires on " + joined(wiredPins) + " and " +
                               std::to_string(freePins.size()) +
                               " pins without one. That is normal: a board needs wires only on "
                               "GND and the pins its sketch uses.");
                fixes.push_back("Leave the other pins of " + name +
                                " free; check that each pin the sketch writes or reads is wired "
                                "to its part and that the part's other end goes back to GND.");
            } else if (part.terminals.size() == 2) {
                // With two terminals, one wired and one free, the partners come from a single
                // node, so no name appears twice in this list.
                here.push_back(facts_.named(i) + " has one lead wired, to " + joined(partners) +
                               ", and the other free: a part with a loose lead carries no "
                               "current.");
                fixes.push_back("Wire the free lead of " + name +
                                " so that the loop closes back to the source.");
            } else {
                here.push_back(name + " has " + joined(freePins) + " not wired.");
                fixes.push_back("Wire " + joined(freePins) + " of " + name +
                                " to the board's pins of the same purpose.");
            }
        }
        if (here.empty()) return generic({"warning", type + std::string(PARTIAL_MARK)});
        return {joinedSentences(here), joinedSentences(fixes)};
    }

    // Which of the board's pins its sketch needs wired, from the sketch the request carries.
    std::optional<Paragraph> boardAdvice(std::size_t index,
                                         const std::vector<std::string>& wiredPins) const {
        const Component& board = facts_.components[index];
        const std::string& name = facts_.parts[index].name;
        // Sketches are matched to boards by component id, so with several boards each gets advice
        // from its own sketch. No match gives an empty result, and partial() then writes its
        // general text.
        const auto sketch = std::find_if(sketches_.begin(), sketches_.end(),
                                         [&](const BoardSketch& s) { return s.id == board.id; });
        if (sketch == sketches_.end()) return std::nullopt;
        const auto used = pinsTheSketchUses(sketch->code, board);
        if (!used) {
            return Paragraph{name +
                                 "'s sketch does not compile, so it drives none of its pins; "
                                 "which of them it will need is not known yet.",
                             "Fix the sketch first (Review with AI names the line); then wire "
                             "GND and the pins it uses."};
        }
        auto isWired = [&](const std::string& pin) {
            return std::find(wiredPins.begin(), wiredPins.end(), pin) != wiredPins.end();
        };
        std::vector<std::string> usedPins;
        std::vector<std::string> freeUsed;
        // Walking the terminals instead of the set keeps the pins in the board's order and drops
        // names that are no pin of this board.
        for (const Terminal& terminal : board.terminals) {
            const std::string pin = terminal.label.value_or("");
            if (!used->count(pin)) continue;
            usedPins.push_back(pin);
            if (!isWired(pin)) freeUsed.push_back(pin);
        }
        // Counts the pins that are neither wired nor needed: 30 terminals with 4 wired and 1
        // needed but free leave 25. A pin enters freeUsed only when its label is not among the
        // wired ones, so no terminal is subtracted twice and the unsigned result cannot wrap below
        // zero.
        const std::size_t others = board.terminals.size() - wiredPins.size() - freeUsed.size();
        if (usedPins.empty()) {
            return Paragraph{name + "'s sketch uses none of its pins, so none of the " +
                                 std::to_string(others) + " without a wire matters.",
                             "Nothing to wire for the sketch as it is."};
        }
        std::string here = name + "'s sketch uses " + joined(usedPins) + "; ";
        here += freeUsed.empty()
                    ? std::string(usedPins.size() == 1 ? "it is" : "all are") + " wired"
                    : joined(freeUsed) + (freeUsed.size() == 1 ? " is" : " are") + " not wired";
        here += ". The other " + std::to_string(others) +
                " pins without a wire do not matter for this sketch.";
        // GND is checked apart from the sketch's pins because a sketch need not name it, yet parts
        // on the pins have no return path without it.
        if (!isWired("GND")) {
            here += " GND is not wired: the parts on the pins need it to return their current.";
        }
        std::string fix = freeUsed.empty()
                              ? "Nothing more to wire for the sketch; leave the other pins free."
                              : "Wire " + joined(freeUsed) +
                                    " to the part the sketch drives or reads there, and that "
                                    "part's other end to GND.";
        return Paragraph{here, fix};
    }

    Paragraph shorted(const std::string& type) const {
        std::vector<std::string> names;
        for (std::size_t i : ofType(type)) {
            if (facts_.nodes.terminalCount(i) >= 2 &&
                facts_.nodes.nodeOf(i, 0) == facts_.nodes.nodeOf(i, 1)) {
                names.push_back(facts_.named(i));
            }
        }
        if (names.empty()) return generic({"error", type + std::string(SHORT_MARK)});
        return {joined(names) + (names.size() == 1 ? " has its" : " have their") +
                    " + and - terminals joined with nothing between them: a real battery would "
                    "drive a huge current, heat up and drain.",
                "Remove the wire between the terminals and put the parts to power (for example "
                "a resistor and an LED) in the loop instead."};
    }

    Paragraph noResistor() const {
        std::vector<std::string> here;
        std::vector<std::string> fixes;
        for (const LedFact& led : facts_.leds) {
            const PartFact& part = facts_.parts[led.part];
            // LEDs with a series resistor pass the check, and unwired ones belong to another rule,
            // so neither is named here.
            if (led.seriesResistor || !part.wired) continue;
            // Recorded even when the current turns out to be fine. ledFacts() only tests for
            // membership, so an LED recorded twice does no harm.
            flaggedLeds_.push_back(led.part);
            const std::vector<std::string> touching = resistorsTouching(led.part);
            std::string text =
                touching.empty()
                    ? facts_.named(led.part) + " has no resistor on either lead"
                    : facts_.named(led.part) + " has no resistor of its own: " + joined(touching) +
                          (touching.size() == 1 ? " touches" : " touch") +
                          " a lead it shares with other parts, which the check does not count "
                          "as directly in series";
            // A missing reading counts as zero and so falls through to the last two branches. The
            // order of the branches matters: a board-side LED is described by its pin, and the 20
            // mA limit is tested before the branch that calls the current safe.
            const double current = part.readings.current.value_or(0);
            if (part.boardSide) {
                text +=
                    "; it sits on a board pin, which drives it at 3.3 V when the sketch "
                    "writes HIGH.";
            } else if (std::fabs(current) > LED_HIGH_AMPS) {
                text += " and carries " + amps(current) +
                        " here, more than the 20 mA or so a standard LED is made for: a real "
                        "one would burn out.";
            } else if (outputWorks("led", current)) {
                text += ", yet it carries a safe " + amps(current) +
                        ": something else in its loop limits the current (the check looks only "
                        "at the parts touching the LED).";
                here.push_back(text);
                fixes.push_back("Nothing needs to change for " + part.name +
                                "'s current; the warning goes once a resistor is the only "
                                "other part on one of its leads.");
                // Skips the resistor advice below, since this LED needs no change; its own text
                // and fix have already been added.
                continue;
            } else if (!facts_.solve.converged) {
                text +=
                    "; while the circuit does not solve, the simulator has no current for "
                    "it.";
            } else {
                text += "; it carries no current right now.";
            }
            here.push_back(text);
            // An LED whose driving or forward voltage is unknown gets no formula. If that holds
            // for all the LEDs named, fixes is still empty after the loop and the plain sentence
            // below fills in.
            if (auto driving = drivingVolts(led); driving && led.forwardVolts) {
                fixes.push_back("Put a resistor in series with " + part.name + ": " +
                                resistorAdvice(*driving, *led.forwardVolts) + ".");
            }
        }
        if (here.empty()) return generic({"warning", std::string(NO_RESISTOR_MARK)});
        if (fixes.empty()) fixes.push_back("Put a resistor in series with each LED named.");
        return {joinedSentences(here), joinedSentences(fixes)};
    }

    void ledFacts(const LedFact& led, std::vector<std::string>& lines) const {
        const PartFact& part = facts_.parts[led.part];
        if (part.boardSide || !part.wired || !facts_.solve.converged) return;
        const double current = part.readings.current.value_or(0);
        const auto across = part.readings.voltage;
        // Has to come before the rest of the method, which dereferences forwardVolts without
        // another test.
        if (!led.forwardVolts) {
            lines.push_back(facts_.named(led.part) +
                            " has a colour Voltaro does not know, so it never lights.");
            return;
        }
        if (!outputWorks("led", current)) {
            // The voltage is taken from anode to cathode, so a negative value means that the LED
            // is reversed. Between -0.05 V and 0.05 V nothing is reported, since so small a
            // reading says neither that it is reversed nor that it is short of voltage.
            if (across && *across < -0.05) {
                std::string text =
                    facts_.named(led.part) + " is in backwards: its anode (the + end) sits " +
                    volts(*across) + " below its cathode, so it blocks and stays dark. ";
                // Turning the LED helps only if the reverse voltage would be enough to light it.
                // At -1.5 V with a 1.8 V forward voltage it would still stay dark, so the text
                // gives both figures instead of telling the reader to turn it.
                text += std::fabs(*across) >= *led.forwardVolts
                            ? "Turn it around (rotate it by 180° or swap its two wires)."
                            : "Turned around it would still get only " + volts(*across) +
                                  ", less than the " + volts(*led.forwardVolts) +
                                  " it needs to light.";
                lines.push_back(text);
            } else if (across && *across > 0.05) {
                lines.push_back(facts_.named(led.part) + " gets " + volts(*across) +
                                ", less than the " + volts(*led.forwardVolts) +
                                " it needs to light, so it stays dark.");
            }
            return;
        }
        const bool flagged =
            std::find(flaggedLeds_.begin(), flaggedLeds_.end(), led.part) != flaggedLeds_.end();
        // An LED that noResistor() has already described is left out here, because its excess
        // current and the resistor to add are in that paragraph.
        if (std::fabs(current) > LED_HIGH_AMPS && !flagged) {
            std::string text = facts_.named(led.part) + " carries " + amps(current) +
                               ", more than the 20 mA a standard LED is made for: a real one "
                               "would glare and wear out quickly.";
            if (auto driving = drivingVolts(led)) {
                text += " " + std::string(led.seriesResistor ? "For 10-20 mA" : "Fix") + ": " +
                        resistorAdvice(*driving, *led.forwardVolts) + ".";
            }
            lines.push_back(text);
        } else if (std::fabs(current) < LED_LOW_AMPS) {
            lines.push_back(facts_.named(led.part) + " is lit but dim at " + amps(current) +
                            ", below the 10-20 mA an LED usually runs at.");
        }
    }

    void weakOutput(const PartFact& part, std::vector<std::string>& lines) const {
        const std::string& type = facts_.components[part.index].type;
        if (type != "motor" && type != "lightbulb" && type != "buzzer") return;
        if (part.boardSide || !part.readings.current || !part.readings.voltage) return;
        const double across = std::fabs(*part.readings.voltage);
        const double current = std::fabs(*part.readings.current);
        // A part with no current at all is not weak but off, which switchFact() may explain.
        // Writing the test as a negated comparison also turns away a current that is not a number.
        if (!(current > 0) || across >= LOW_OUTPUT_VOLTS) return;
        std::string text =
            facts_.named(part.index) + " gets only " + volts(across) + " (" + amps(current) + ").";
        if (type == "motor") {
            // Speed grows in proportion to current up to 50 mA and then stays at full: 20 mA gives
            // 40 %, while 50 mA or more gives 100 %.
            const int speed = static_cast<int>(std::round(100 * std::min(1.0, current / 0.05)));
            text += " Voltaro draws it turning at " + std::to_string(speed) +
                    " % speed, but a real small DC motor usually needs 1.5 V or more to start: "
                    "use a 3 V to 6 V supply.";
        } else if (type == "lightbulb") {
            text +=
                " A real small bulb would barely glow, if at all: give it a source of a few "
                "volts.";
        } else {
            text += " A real buzzer usually needs 1.5 V or more to sound.";
        }
        lines.push_back(text);
    }

    void switchFact(const SwitchEffect& effect, std::vector<std::string>& lines) const {
        const Component& part = facts_.components[effect.part];
        const std::string& name = facts_.parts[effect.part].name;
        // The default wording fits an ordinary switch; the branches below replace both phrases for
        // parts that are opened or restored in another way.
        std::string state = name + " is open";
        std::string action = "closing it";
        if (part.type == "pushbutton") {
            state = name + " is not pressed";
            action = "holding it down";
        } else if (part.type == "fuse") {
            state = name + " is blown";
            action = "replacing it (set it intact in the inspector)";
        } else if (part.type == "breaker") {
            state = name + " has tripped";
            action = "resetting it";
        }
        // Two lists are built in step from the parts that would start to work: idle has the bare
        // names, woken adds a verb and the predicted current. The sentence then reads like "S1 is
        // open, so LED1 gets no current; closing it would light LED1 at 15 mA."
        std::vector<std::string> idle;
        std::vector<std::string> woken;
        for (const auto& [index, current] : effect.wakes) {
            const std::string& type = facts_.components[index].type;
            const std::string& other = facts_.parts[index].name;
            idle.push_back(other);
            const char* verb = type == "motor" ? "run " : type == "buzzer" ? "sound " : "light ";
            woken.push_back(verb + other + " at " + amps(current));
        }
        lines.push_back(state + ", so " + joined(idle) + (idle.size() == 1 ? " gets" : " get") +
                        " no current; " + action + " would " + joined(woken) + ".");
    }

    // Expects a part that has a current; readings() filters out the others. The leading dash is
    // part of the line, unlike the lines from otherFacts(), so callers must not add another one.
    std::string readingLine(const PartFact& part) const {
        const Component& component = facts_.components[part.index];
        const double current = *part.readings.current;
        std::string line = "- " + facts_.named(part.index) + ": " + amps(current);
        if (part.readings.voltage && !isVoltageSource(component.type)) {
            // The sign matters where the part has a direction: a reversed LED reads negative.
            const double across = *part.readings.voltage;
            line += ", " + (isDiodeFamily(component.type) ? formatVolts(across) : volts(across)) +
                    " across it";
        }
        if (isVoltageSource(component.type) || isCurrentBased(component.type)) {
            // Negative power means that the source gives energy to the circuit. A source that
            // absorbs power, such as a battery being charged, gets no such word.
            line += part.readings.power && *part.readings.power < 0 ? ", delivering" : "";
        } else if (component.type == "led") {
            line += outputWorks("led", current) ? ", lit" : ", dark";
        } else if (component.type == "motor") {
            line += outputWorks("motor", current) ? ", turning" : ", still";
        } else if (component.type == "buzzer") {
            line += outputWorks("buzzer", current) ? ", sounding" : ", silent";
        }
        // Added last for any type of part, so that a zero current on a broken part is not mistaken
        // for a wiring problem.
        if (facts_.solve.brokenComponentIds.count(component.id)) line += ", broken (open)";
        return line;
    }

    // Puts one space between the items and adds no full stops, so each item must already be a
    // finished sentence.
    static std::string joinedSentences(const std::vector<std::string>& sentences) {
        std::string text;
        for (const std::string& sentence : sentences) text += (text.empty() ? "" : " ") + sentence;
        return text;
    }

    // Facts and sketches are held by reference, so both must outlive the explainer and stay
    // unchanged while it is in use.
    const CircuitFacts& facts_;
    const std::vector<BoardSketch>& sketches_;
    mutable std::vector<std::size_t> flaggedLeds_;  // named by the no-resistor finding
};

// Merges findings with the same message and keeps the order in which the messages first appear.
// The map stores a position in the vector rather than a pointer, because push_back may move the
// groups. The severity shown later is that of the first finding in the group.
std::vector<Group> grouped(const std::vector<FindingText>& findings) {
    std::vector<Group> groups;
    std::map<std::string, std::size_t, std::less<>> byMessage;
    for (const FindingText& finding : findings) {
        auto [it, added] = byMessage.try_emplace(finding.message, groups.size());
        if (added) groups.push_back({&finding, 0});
        ++groups[it->second].count;
    }
    return groups;
}

}  // namespace

// Builds the whole explanation: an opening line, one block for each distinct message, then the
// other facts and the readings. If the circuit cannot be rebuilt from the summary, the blocks hold
// general text and the last two sections are left out.
std::string explainFindings(const DiagnoseRequest& request) {
    const std::vector<FindingText>& findings = request.findings;
    // Declared before the explainer on purpose: the explainer refers to these facts, and locals
    // are destroyed in reverse order, so the facts are still there when it goes.
    std::optional<CircuitFacts> facts;
    if (auto circuit = circuitFromSummary(request.circuitSummary)) facts = computeFacts(*circuit);
    std::optional<Explainer> explainer;
    if (facts) explainer.emplace(*facts, request.sketches);

    std::string text;
    if (findings.empty()) {
        text = "The checks found no problems in this circuit.";
    } else {
        // Counts the findings before merging. Three findings with one message are announced as 3
        // things and then appear as a single block marked "(3 parts)".
        text = findings.size() == 1
                   ? std::string("The checks found one thing to look at.")
                   : "The checks found " + std::to_string(findings.size()) +
                         " things to look at, in the order the Diagnostics panel lists them.";
    }
    for (const Group& group : grouped(findings)) {
        const FindingText& finding = *group.finding;
        text += "\n\n" + severityWord(finding.severity) + ": " + finding.message;
        if (group.count > 1) text += " (" + std::to_string(group.count) + " parts)";
        std::optional<Paragraph> paragraph;
        if (explainer) paragraph = explainer->specific(finding);
        // The heading tells the reader which kind of text follows: one from the rebuilt circuit,
        // or the rule's general meaning.
        if (paragraph) {
            text += "\nIn this circuit: " + paragraph->here + "\nFix: " + paragraph->fix;
        } else {
            const Paragraph meaning = generic(finding);
            text += "\nWhat it means: " + meaning.here + "\nFix: " + meaning.fix;
        }
    }
    if (!explainer) {
        if (findings.empty()) {
            text += " If it still does not behave as you expect, ask the assistant about it.";
        }
        return text;
    }
    // Placed after the loop over the findings because that loop fills the list of LEDs already
    // described.
    const std::vector<std::string> others = explainer->otherFacts();
    if (!others.empty()) {
        // With no findings, these lines contradict the opening sentence that no problems were
        // found, so the heading starts with "But"; otherwise they just add to the list.
        text += findings.empty() ? "\n\nBut the simulator shows:" : "\n\nAlso in this circuit:";
        for (const std::string& line : others) text += "\n- " + line;
    }
    const std::vector<std::string> readings = explainer->readings();
    if (!readings.empty()) {
        text += "\n\nReadings now:";
        for (const std::string& line : readings) text += "\n" + line;
    }
    return text;
}

// Gives the numbers alone, without findings or fixes. The result is never empty: a summary that
// cannot be rebuilt and a circuit with nothing to report each have their own bracketed note.
std::string computedCircuitFacts(std::string_view summary) {
    auto circuit = circuitFromSummary(summary);
    if (!circuit) {
        return "(not computed: the summary leaves parts out or could not be read back)";
    }
    const CircuitFacts facts = computeFacts(*circuit);
    // No finding passes through this explainer, so flaggedLeds_ stays empty and otherFacts()
    // reports excess LED current in full. The facts are a local declared earlier, which keeps the
    // explainer's reference valid.
    Explainer explainer(facts);
    std::string text;
    for (const std::string& line : explainer.readings()) text += (text.empty() ? "" : "\n") + line;
    // These lines come without a dash, so it is added here, while the reading lines above already
    // start with one.
    for (const std::string& line : explainer.otherFacts()) {
        text += (text.empty() ? "- " : "\n- ") + line;
    }
    return text.empty() ? "(nothing to report)" : text;
}

}  // namespace voltaro::backend
