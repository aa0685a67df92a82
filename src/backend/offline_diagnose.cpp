#include <string>

#include "analysis/solver.h"
#include "backend/offline_answers.h"

namespace voltaro::backend {

namespace {

struct RuleText {
    std::string_view marker;  // a piece of the finding's message that names its rule
    std::string_view meaning;
    std::string_view fix;
};

// The diagnostics rules by the words of their messages; the first match wins.
constexpr RuleText RULES[] = {
    {" is out of its valid resistance range at ",
     "This part is set to a resistance it cannot really have, so the simulator treats it as "
     "broken: no current flows through it.",
     "Select it and set its resistance inside the range shown. A resistor that is the only "
     "partner of an LED is expected to be 110 to 400 ohms."},
    {"This circuit has no power source",
     "Nothing in the circuit pushes current: without a battery, solar cell, current source or "
     "board, every voltage stays at zero.",
     "Add a battery (or a board) from the Power section of the palette and wire it into the "
     "loop."},
    {" isn't wired to anything yet.",
     "The part sits on the canvas but none of its terminals is connected, so it takes no part "
     "in the circuit.",
     "Press on one of its terminals and then on a terminal of another part to wire it in, or "
     "delete it if you do not need it."},
    {" has an unconnected terminal (",
     "Some of this part's terminals are wired and others are not. Current needs a closed loop, "
     "so a part with a loose lead usually carries nothing.",
     "Wire the terminals named in the message, or check that the wire ends really sit on "
     "them."},
    {" is short-circuited -- ",
     "The source's two terminals are joined by a wire with nothing in between, which would "
     "drive a huge current and drain or damage a real battery.",
     "Remove the wire between its terminals and put the parts it should power (for example a "
     "resistor and an LED) in the loop instead."},
    {"LED has no current-limiting resistor",
     "An LED connected straight to a source draws far more current than it can take; a real "
     "one would burn out.",
     "Put a resistor in series with the LED, 220 ohms is a good start for a 5 V battery."},
};

std::string_view severityWord(const std::string& severity) {
    if (severity == "error") return "Error";
    if (severity == "warning") return "Warning";
    if (severity == "info") return "Note";
    return "Finding";
}

std::string solverText(const std::string& message) {
    if (message == SINGULAR_MATRIX_ERROR) {
        return "What it means: the solver could not find one set of voltages, usually because "
               "part of the circuit floats (connected to nothing that fixes its voltage) or a "
               "source is shorted.\nUsual fix: make sure every part is in a closed loop with a "
               "source and that no wire joins a source's terminals directly.";
    }
    if (message == DIODE_OSCILLATION_ERROR) {
        return "What it means: the diodes or LEDs keep switching between on and off as the "
               "solver tries to settle, so there is no steady answer.\nUsual fix: add a series "
               "resistor to each diode or LED, and avoid diodes in parallel with no resistance "
               "between them.";
    }
    return "What it means: the simulator could not solve the circuit this tick.\nUsual fix: "
           "look for loose wires, parts that float, or a source shorted by a wire.";
}

std::string explainOne(const FindingText& finding) {
    std::string text = std::string(severityWord(finding.severity)) + ": " + finding.message + "\n";
    for (const RuleText& rule : RULES) {
        if (finding.message.find(rule.marker) != std::string::npos) {
            return text + "What it means: " + std::string(rule.meaning) +
                   "\nUsual fix: " + std::string(rule.fix);
        }
    }
    if (finding.severity == "error") return text + solverText(finding.message);
    return text +
           "What it means: the rule-based checks flagged this; the message says what "
           "they saw.\nUsual fix: check the parts it names and their wiring.";
}

}  // namespace

std::string explainFindings(const std::vector<FindingText>& findings) {
    if (findings.empty()) {
        return "The checks found no problems in this circuit, so there is nothing to explain. "
               "If it still does not behave as you expect, ask the assistant about it.";
    }
    std::string text =
        findings.size() == 1
            ? std::string("The checks found one thing to look at.")
            : "The checks found " + std::to_string(findings.size()) +
                  " things to look at, in the order the Diagnostics panel lists them.";
    for (const FindingText& finding : findings) text += "\n\n" + explainOne(finding);
    return text;
}

}  // namespace voltaro::backend
