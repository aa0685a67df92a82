/*
 * Reads a challenge from JSON and verifies it against a circuit. parseChallenge refuses oversized
 * input and otherwise keeps incomplete entries, with values that cannot pass or resolve.
 * verifyChallenge runs each check on its own copy of the parts with the switches forced: a circuit
 * without a board is solved once, one with a board is simulated tick by tick until all
 * expectations hold together. References name a part by type and occurrence, and an unresolved one
 * fails its check.
 */
#include "ai/challenge.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/netlist.h"
#include "analysis/solver.h"
#include "model/parts/catalog.h"
#include "runtime/oled_framebuffer.h"
#include "state/simulation.h"

namespace voltaro {

namespace {

// A missing field and one of another type both read as empty text, so parsing goes on past a
// malformed field.
std::string textOf(const AiJson& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<double> numberOf(const AiJson& object, const char* key) {
    auto it = object.find(key);
    // Integers and fractions are both accepted; a number written as a string is not.
    if (it == object.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// The objects of a list field; anything else in it is passed over.
std::vector<const AiJson*> objectsOf(const AiJson& object, const char* key) {
    // The pointers lead into the caller's JSON, which must outlive the returned list and stay
    // unmodified while it is used.
    std::vector<const AiJson*> objects;
    auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return objects;
    for (const AiJson& entry : *it) {
        if (entry.is_object()) objects.push_back(&entry);
    }
    return objects;
}

// A missing or malformed "ref" leaves the occurrence unset, which resolveReference answers with
// null.
ComponentRef refOf(const AiJson& object) {
    ComponentRef ref;
    auto it = object.find("ref");
    if (it == object.end() || !it->is_object()) return ref;
    ref.type = textOf(*it, "type");
    ref.occurrence = numberOf(*it, "occurrence");
    return ref;
}

// An unknown comparator never holds. Neither does a NaN threshold, since all four comparisons with
// NaN are false.
bool compare(double measured, const std::string& comparator, double threshold) {
    if (comparator == ">") return measured > threshold;
    if (comparator == "<") return measured < threshold;
    if (comparator == ">=") return measured >= threshold;
    if (comparator == "<=") return measured <= threshold;
    return false;
}

// Something the solver has no entry for measures 0, so "<" expectations can hold on it.
double lookup(const std::map<std::string, double, std::less<>>& values, const std::string& key) {
    auto it = values.find(key);
    return it != values.end() ? it->second : 0.0;
}

// The characters of lit text the display shows; 0 without a framebuffer (nothing drew).
double oledText(const Component& part, const OledFramebufferMap* frames) {
    if (frames == nullptr) return 0;
    auto it = frames->find(part.id);
    if (it == frames->end() || !it->second) return 0;
    double count = 0;
    for (const OledTextCommand& text : it->second->textCommands) {
        if (!text.on) continue;
        for (char c : text.text) {
            const auto u = static_cast<unsigned char>(c);
            if (u > ' ' && (u & 0xC0) != 0x80) ++count;  // visible, one per UTF-8 character
        }
    }
    return count;
}

// Current and voltage are magnitudes, so neither the direction of a part nor the order of its
// terminals matters. Any metric other than the two named ones is measured as voltage.
double measure(const Component& part, const std::string& metric, const SolveResult& solve,
               const OledFramebufferMap* frames) {
    if (metric == "current") return std::fabs(lookup(solve.branchCurrents, part.id));
    if (metric == OLED_TEXT_METRIC) return oledText(part, frames);
    auto voltageAt = [&](std::size_t index) {
        // A part with fewer than two terminals, or with an unconnected one, has 0 V taken for the
        // missing side.
        if (index >= part.terminals.size() || !part.terminals[index].nodeId) return 0.0;
        return lookup(solve.nodeVoltages, *part.terminals[index].nodeId);
    };
    // With 5 V on the first terminal and 3.2 V on the second, or the other way round, this gives
    // 1.8.
    return std::fabs(voltageAt(0) - voltageAt(1));
}

bool hasBoard(const std::vector<Component>& parts) {
    return std::any_of(parts.begin(), parts.end(),
                       [](const Component& part) { return part.type == "esp32"; });
}

// The expectations measured against one solve; true when all of them held.
bool measureAll(const ChallengeCheck& check, const Netlist& graph, const SolveResult& solve,
                std::vector<ExpectationResult>& results, bool& resolved,
                const OledFramebufferMap* frames = nullptr) {
    // The results are rebuilt on each call, while `resolved` is only ever lowered to false here;
    // the caller sets its starting value.
    results.clear();
    // Stays true when there are no expectations, so such a check depends on its switch references
    // alone.
    bool allPassed = true;
    for (const Expectation& expectation : check.expectations) {
        ExpectationResult measured;
        measured.expectation = expectation;
        if (const Component* part = resolveReference(graph.components, expectation.ref)) {
            measured.actual = measure(*part, expectation.metric, solve, frames);
            measured.passed =
                compare(*measured.actual, expectation.comparator, expectation.thresholdAbs);
        } else {
            // The entry is still added to the results, without a measured value, so they keep the
            // order and number of the expectations.
            resolved = false;
        }
        allPassed = allPassed && measured.passed;
        results.push_back(std::move(measured));
    }
    return allPassed;
}

// Forces the switches on a copy, measures the outcome, and passes only if every reference was
// found as well. The circuit passed in is left as it was.
CheckResult verifyCheck(const ChallengeCheck& check, const Circuit& circuit) {
    CheckResult result;
    result.check = check;
    const std::vector<Component>& parts = *circuit.components;

    std::vector<const Component*> targets;
    for (const SwitchSetting& setting : check.switchSettings) {
        // A null is pushed too, because targets[i] has to stay in step with
        // check.switchSettings[i].
        targets.push_back(resolveReference(parts, setting.ref));
        if (!targets.back()) result.resolvedAllRefs = false;
    }
    std::vector<Component> copy;
    copy.reserve(parts.size());
    for (const Component& part : parts) {
        copy.push_back(part);
        for (std::size_t i = 0; i < targets.size(); ++i) {
            // The comparison is by address, so it must be made against the original part and not
            // against its copy.
            if (targets[i] != &part) continue;
            // A setting without a boolean "closed", or one aimed at a part that does not work by
            // "closed", changes nothing. The break below still applies: when two settings name the
            // same part, the first alone counts.
            if (isClosedBased(part.type) && check.switchSettings[i].closed &&
                copy.back().properties.is_object()) {
                copy.back().properties["closed"] = *check.switchSettings[i].closed;
            }
            break;
        }
    }

    // Has to be read before `copy` is moved into the component list.
    const bool withBoard = hasBoard(copy);
    const Circuit forced{makeComponentList(std::move(copy)), circuit.wires};
    const Netlist graph = buildGraph(forced);
    bool allPassed = false;
    if (!withBoard) {
        // No framebuffers are passed, so the display text metric measures 0 in a circuit without a
        // board.
        allPassed = measureAll(check, graph, solveCircuit(forced), result.expectationResults,
                               result.resolvedAllRefs);
    } else {
        // The sketches run on a simulated clock, as in the window. The check holds when the
        // circuit reaches a moment where all its expectations hold at once, so "lit" and
        // "dark" as two checks ask for an LED that switches; the values shown are those of
        // that moment, or of the first moment where the most of them held.
        // A tick whose solve failed measures 0 everywhere, which is no moment of the
        // circuit's: it counts only when no tick solves.
        SimulationRuntimes runtimes;
        bool solved = false;
        SolveResult lastFailed;
        // Starting below zero lets the first solved tick be kept even when none of its
        // expectations hold. With 0, 2, 1 and 2 held on successive ticks, the values of the second
        // tick remain.
        std::ptrdiff_t bestHeld = -1;
        // Time starts at 0 and the end of the run is included. The loop stops at the first tick
        // where everything holds, so later changes in the circuit cannot undo a pass.
        for (double t = 0; t <= BOARD_VERIFY_RUN_MS && !allPassed; t += BOARD_VERIFY_TICK_MS) {
            const CircuitTickResult tick =
                runtimes.simulateCircuit("verify", forced.components, forced.wires, t);
            const SolveResult& solve = tick.solveResult ? *tick.solveResult : EMPTY_SOLVE_RESULT;
            if (!solve.converged) {
                // Copied, because `solve` may refer into `tick`, which ends with this pass of the
                // loop.
                lastFailed = solve;
                continue;
            }
            solved = true;
            std::vector<ExpectationResult> now;
            // Measured into a local list, so that a worse moment does not overwrite the best one
            // kept so far.
            allPassed = measureAll(check, graph, solve, now, result.resolvedAllRefs,
                                   &tick.oledFramebuffers);
            const auto held = std::count_if(now.begin(), now.end(),
                                            [](const ExpectationResult& e) { return e.passed; });
            // Without a moment that passes, the one closest to passing is shown.
            if (allPassed || held > bestHeld) {
                bestHeld = held;
                result.expectationResults = std::move(now);
            }
        }
        if (!solved) {
            // Gives the user a measured entry for each resolved expectation even when no tick
            // could be solved.
            allPassed = measureAll(check, graph, lastFailed, result.expectationResults,
                                   result.resolvedAllRefs);
        }
    }
    // Reference failures are combined only here, so the measured values are still reported for a
    // check that cannot pass.
    result.passed = result.resolvedAllRefs && allPassed;
    return result;
}

}  // namespace

// Returns a sentence for the first limit exceeded, or none. Only objects are counted, the same
// entries parseChallenge would read. JSON that is not an object has no size problem;
// parseChallenge turns it down separately.
std::optional<std::string> challengeSizeProblem(const AiJson& json) {
    if (!json.is_object()) return std::nullopt;
    const std::vector<const AiJson*> checks = objectsOf(json, "checks");
    if (checks.size() > MAX_CHALLENGE_CHECKS) {
        return "the challenge has " + std::to_string(checks.size()) + " checks; at most " +
               std::to_string(MAX_CHALLENGE_CHECKS) + " are verified";
    }
    for (std::size_t i = 0; i < checks.size(); ++i) {
        for (const char* list : {"expectations", "switchSettings"}) {
            const std::size_t count = objectsOf(*checks[i], list).size();
            if (count > MAX_CHECK_EXPECTATIONS) {
                // Checks are numbered from 1 in the message, so index 0 is reported as "check 1".
                return "check " + std::to_string(i + 1) + " has " + std::to_string(count) + " " +
                       list + "; at most " + std::to_string(MAX_CHECK_EXPECTATIONS) +
                       " are verified";
            }
        }
    }
    return std::nullopt;
}

std::optional<Challenge> parseChallenge(const AiJson& json) {
    // The limits are applied before anything is built, so too large a challenge is refused whole
    // and not cut short.
    if (!json.is_object() || challengeSizeProblem(json)) return std::nullopt;
    Challenge challenge;
    challenge.title = textOf(json, "title");
    challenge.goal = textOf(json, "goal");
    challenge.source = json;
    for (const AiJson* checkJson : objectsOf(json, "checks")) {
        ChallengeCheck check;
        check.description = textOf(*checkJson, "description");
        check.source = *checkJson;
        for (const AiJson* settingJson : objectsOf(*checkJson, "switchSettings")) {
            SwitchSetting setting;
            setting.ref = refOf(*settingJson);
            auto closed = settingJson->find("closed");
            if (closed != settingJson->end() && closed->is_boolean()) {
                // Left unset when the field is absent or not a boolean, which keeps "not given"
                // apart from "open".
                setting.closed = closed->get<bool>();
            }
            check.switchSettings.push_back(std::move(setting));
        }
        for (const AiJson* expectationJson : objectsOf(*checkJson, "expectations")) {
            Expectation expectation;
            expectation.ref = refOf(*expectationJson);
            expectation.metric = textOf(*expectationJson, "metric");
            expectation.comparator = textOf(*expectationJson, "comparator");
            // NaN makes a missing threshold fail every comparator. A default of 0 would let
            // "current >= 0" pass on any circuit.
            expectation.thresholdAbs = numberOf(*expectationJson, "thresholdAbs")
                                           .value_or(std::numeric_limits<double>::quiet_NaN());
            expectation.description = textOf(*expectationJson, "description");
            expectation.source = *expectationJson;
            check.expectations.push_back(std::move(expectation));
        }
        challenge.checks.push_back(std::move(check));
    }
    return challenge;
}

// Counts the components of the wanted type in list order, from 1. In the list led, resistor, led,
// the reference led 2 takes `wanted` from 2 to 1 at the first entry and to 0 at the third, which
// is returned. Null means no match. The pointer is into `components` and lasts only as long as
// that list is unchanged.
const Component* resolveReference(const std::vector<Component>& components,
                                  const ComponentRef& ref) {
    if (!ref.occurrence) return nullptr;
    const double occurrence = *ref.occurrence;
    // Written as a negated >= so that NaN is refused along with 0 and negative numbers; 1.5 fails
    // the floor test.
    if (!(occurrence >= 1) || occurrence != std::floor(occurrence)) return nullptr;
    // Bounding the number by the list size also keeps the conversion to size_t within range.
    if (occurrence > static_cast<double>(components.size())) return nullptr;
    auto wanted = static_cast<std::size_t>(occurrence);
    for (const Component& component : components) {
        // The decrement runs only when the type matches, so other parts do not use up the count.
        if (component.type == ref.type && --wanted == 0) return &component;
    }
    return nullptr;
}

VerificationResult verifyChallenge(const Challenge& challenge, const Circuit& circuit) {
    VerificationResult result;
    for (const ChallengeCheck& check : challenge.checks) {
        result.checkResults.push_back(verifyCheck(check, circuit));
        // One failed check makes the whole result fail, but the later checks are still run so that
        // each has its own result to show.
        result.passed = result.passed && result.checkResults.back().passed;
    }
    return result;
}

}  // namespace voltaro
