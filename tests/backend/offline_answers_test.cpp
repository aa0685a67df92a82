// What the offline provider says: explanations of the real diagnostics, the sketch review
// and the narration.

#include <gtest/gtest.h>

#include "analysis/diagnostics.h"
#include "analysis/netlist.h"
#include "analysis/solver.h"
#include "backend/offline_answers.h"
#include "model/parts/catalog.h"
#include "model/parts/component_factory.h"

namespace voltaro::backend {

namespace {

// Takes terminal indexes, not labels, and does no bounds check, so a and b must exist on their
// parts. The static counter runs on across calls, which gives each wire an id of its own: "w1",
// "w2" and so on.
Wire wire(const Component& from, std::size_t a, const Component& to, std::size_t b) {
    static int count = 0;
    return {"w" + std::to_string(++count), from.terminals[a].id, to.terminals[b].id};
}

Component part(const std::string& id, const std::string& type) {
    return createComponent(id, type, 0, 0);
}

bool has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

}  // namespace

// Collects findings from two circuits, because a circuit with batteries cannot also show the case
// of no source. Each finding is then explained alone and its id reduced to a rule prefix, and the
// prefixes must equal a fixed set.
TEST(OfflineDiagnose, ExplainsEveryRuleOfTheRealDiagnostics) {
    // One circuit that breaks every rule, and one without a source.
    const Component lit = part("b1", "battery");
    const Component led = part("l1", "led");
    const Component shorted = part("b2", "battery");
    const Component lone = part("r1", "resistor");
    const Component loose = part("r2", "resistor");
    Component broken = part("r3", "resistor");
    broken.properties["resistance"] = -5;
    // The LED sits straight across b1 with no resistor in its loop, b2 has its own two terminals
    // joined, and r2 has one terminal connected. r1 appears in no wire, while r3 is fully wired so
    // that its negative resistance is what stands out.
    const std::vector<Wire> wires = {wire(lit, 1, led, 0),         wire(led, 1, lit, 0),
                                     wire(shorted, 0, shorted, 1), wire(loose, 0, lit, 1),
                                     wire(broken, 0, lit, 0),      wire(broken, 1, lit, 1)};
    const Circuit faulty{makeComponentList({lit, led, shorted, lone, loose, broken}),
                         makeWireList(wires)};
    // The failed solve is written by hand instead of run, so the solver error and the blamed part
    // r3 do not depend on how the solver treats this circuit.
    SolveResult failed;
    failed.converged = false;
    failed.error = SINGULAR_MATRIX_ERROR;
    failed.brokenComponentIds = {"r3"};
    std::vector<Finding> findings = diagnoseCircuit(buildGraph(faulty), &failed);
    const Circuit sourceless{makeComponentList({lone}), makeWireList({})};
    for (const Finding& finding : diagnoseCircuit(buildGraph(sourceless), &EMPTY_SOLVE_RESULT)) {
        findings.push_back(finding);
    }

    std::set<std::string> rules;
    for (const Finding& finding : findings) {
        SCOPED_TRACE(finding.id);
        // Cuts the id at its second dash, which drops whatever follows the first two words. An id
        // with one dash, such as "short-b2", has no second one: find returns npos and substr keeps
        // the whole id.
        rules.insert(finding.id.substr(0, finding.id.find('-', finding.id.find('-') + 1)));
        // One finding per call, so the message and the "Fix: " found in the text must belong to
        // this finding and cannot come from a neighbour's explanation.
        const std::string text = explainFindings({"", {{finding.severity, finding.message}}, {}});
        EXPECT_TRUE(has(text, finding.message));
        EXPECT_TRUE(has(text, "Fix: "));
        EXPECT_FALSE(has(text, "the rule-based checks flagged this")) << "no rule matched";
    }
    // The comparison is exact, so a lost rule and an unexpected extra one both fail. Being a set,
    // it counts a rule once even if both circuits report it.
    EXPECT_EQ(rules, (std::set<std::string>{"broken-resistance", "led-no", "no-power", "partial-r2",
                                            "short-b2", "solver-error", "unwired-r1"}));

    // Two findings check what a single one cannot: the count in the text and the order, with the
    // error ahead of the info, which is worded as "Note".
    const std::string both = explainFindings({"", {{"error", "x"}, {"info", "y"}}, {}});
    EXPECT_TRUE(has(both, "2 things"));
    EXPECT_LT(both.find("Error: x"), both.find("Note: y"));
    EXPECT_TRUE(has(explainFindings({}), "no problems"));
}

TEST(OfflineReview, ReportsTheCompilerErrorOrTheDesignChecks) {
    // A row passes when the review contains each piece in mentions and none in absent. The absent
    // pieces catch false alarms, which a search for expected text would miss.
    struct Case {
        const char* what;
        std::string code;
        std::vector<std::string> mentions;
        std::vector<std::string> absent;
    };
    const std::vector<Case> cases = {
        {"syntax error",
         "void setup() {\n  int a = 1 b = 2;\n}\n",
         {"does not compile: Line 2: expected ';' but found 'b'", "Nothing runs"},
         {"compiles and loads"}},
        {"the starting sketch", DEFAULT_SKETCH, {"compiles and loads", "found nothing"}, {"Line"}},
        {"empty", "  \n", {"empty"}, {"compiles"}},
        {"driven without pinMode",
         "void setup() { pinMode(D12, OUTPUT); }\nvoid loop() {\n  digitalWrite(13, HIGH);\n"
         "  digitalWrite(D12, LOW);\n  delay(100);\n}\n",
         {"Line 3: digitalWrite drives D13, but the sketch never calls pinMode(D13, OUTPUT)"},
         {"D12,", "never calls delay"}},
        {"a pin through a constant variable",
         "int led = 13;\nvoid setup() { pinMode(led, OUTPUT); }\n"
         "void loop() { digitalWrite(led, HIGH); delay(5); }\n",
         {"found nothing"},
         {"pinMode(D13"}},
        {"loop without delay",
         "void loop() {\n  Serial.println(1);\n}\n",
         {"loop() never calls delay()"},
         {}},
        {"analogWrite out of range",
         "void setup() { pinMode(D5, OUTPUT); }\nvoid loop() {\n  analogWrite(D5, 300);\n"
         "  analogWrite(D5, -1);\n  delay(10);\n}\n",
         {"Line 3: analogWrite with 300 is outside 0 to 255; the value is clamped to 255.",
          "Line 4: analogWrite with -1 is outside 0 to 255; the value is clamped to 0."},
         {}},
        {"reads nothing drives",
         "void setup() { pinMode(D2, INPUT_PULLUP); }\nvoid loop() {\n"
         "  int a = digitalRead(D2);\n  int b = analogRead(0);\n  int c = digitalRead(\"D99\");\n"
         "  int d = analogRead(A0);\n  delay(10);\n}\n",
         {"Line 3: digitalRead reads D2, which is set to INPUT_PULLUP",
          "Line 4: analogRead of a number reads the D pin of that number (D0)",
          "Line 5: digitalRead reads \"D99\", which the board does not have"},
         {"A0,"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string review = reviewSketch(c.code);
        for (const std::string& piece : c.mentions) EXPECT_TRUE(has(review, piece)) << review;
        for (const std::string& piece : c.absent) EXPECT_FALSE(has(review, piece)) << review;
    }
}

TEST(OfflineNarrate, TurnsEventLinesIntoOneOrTwoSentences) {
    // The comparison is on the full text. Events of one part merge at the place of its first
    // event: LED 1 on, LED 2 off, LED 1 off puts LED 1 first. An on and off pair becomes "on and
    // off again", three switches become a count plus the final state, and an unrecognised line is
    // only counted.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "Nothing has changed since the last update."},
        {{"LED (l1) turned on."}, "LED (l1) turned on."},
        {{"LED (l1) turned on.", "LED (l1) turned off."}, "LED (l1) turned on and off again."},
        {{"LED 1 turned on.", "LED 2 turned off.", "LED 1 turned off."},
         "LED 1 turned on and off again and LED 2 turned off."},
        {{"LED (l1) turned off.", "LED (l1) turned on.", "LED (l1) turned off.",
          "DC Motor (m1) turned on."},
         "LED (l1) switched 3 times and is now off and DC Motor (m1) turned on."},
        {{"New warning: LED has no current-limiting resistor.", "Resolved: battery is shorted."},
         "A new problem appeared: \"LED has no current-limiting resistor\" and \"battery is "
         "shorted\" was resolved."},
        {{"Buzzer (z1) turned on.", "Circuit stopped solving: Singular matrix."},
         "Buzzer (z1) turned on. Meanwhile the circuit stopped solving (\"Singular matrix\")."},
        {{"Circuit stopped solving: x.", "Circuit is solving again.", "something else"},
         "The circuit is solving again and 1 other change happened."},
    };
    for (const auto& [events, narration] : cases) EXPECT_EQ(narrateEvents(events), narration);
}

}  // namespace voltaro::backend
