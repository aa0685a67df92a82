/*
 * Checks the findings that diagnoseCircuit derives from a netlist and an optional solve result:
 * their ids, severities, wording, parts and order. The diagnose helper builds the netlist and
 * passes a default SolveResult unless a test supplies another, so the wiring rules can be tested
 * without running the solver. Solver errors and broken parts are set by hand in SolveResult
 * fields. Many expectations compare the whole id list, so an extra finding fails them as well as a
 * missing one.
 */
#include "analysis/diagnostics.h"

#include <gtest/gtest.h>

#include "analysis/netlist.h"
#include "analysis/ratings.h"
#include "analysis/solver.h"
#include "circuit_builder.h"

namespace voltaro {
namespace {

using testing::CircuitBuilder;

// A default result adds no findings of its own, as the empty circuit shows. It lives at namespace
// scope because diagnose takes its address as a default argument.
const SolveResult CLEAN{};

// Passing nullptr means there is no solve result at all; with a pointer, the result's error and
// broken ids take part in the findings.
std::vector<Finding> diagnose(const CircuitBuilder& builder, const SolveResult* solve = &CLEAN) {
    return diagnoseCircuit(buildGraph(builder.build()), solve);
}

// Keeps order and repeats, so comparing the list checks rule order and uniqueness as well as which
// findings appear.
std::vector<std::string> idsOf(const std::vector<Finding>& findings) {
    std::vector<std::string> ids;
    for (const Finding& finding : findings) ids.push_back(finding.id);
    return ids;
}

// Battery, resistor and LED in one loop: nothing to report.
CircuitBuilder seriesLoop(double ohms) {
    // The LED's terminal 0 shares a node with r1 and nothing else, which is what makes r1 its
    // series resistor. Callers attach further parts by the ids b1, r1 and l1, so these must stay
    // as they are.
    CircuitBuilder b;
    b.add("b1", "battery", {{"voltage", 5}});
    b.add("r1", "resistor", {{"resistance", ohms}});
    b.add("l1", "led");
    b.wire("b1", "1", "r1", "0").wire("r1", "1", "l1", "0").wire("l1", "1", "b1", "0");
    return b;
}

TEST(DiagnoseCircuit, EmptyCircuitReportsOnlyASolverError) {
    CircuitBuilder empty;
    EXPECT_TRUE(diagnose(empty).empty());
    EXPECT_TRUE(diagnose(empty, nullptr).empty());

    // The finding must repeat the solver's text word for word, with an empty part list, even
    // though there are no parts to diagnose.
    SolveResult failed;
    failed.converged = false;
    failed.error = "The circuit could not be solved.";
    auto findings = diagnose(empty, &failed);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0],
              (Finding{"solver-error", "error", "The circuit could not be solved.", {}}));
}

TEST(DiagnoseCircuit, LonePartsAndPowerSources) {
    struct Case {
        std::string type;
        std::vector<std::string> ids;
    };
    // The first four types are power sources, so a lone one is merely unwired. The other two also
    // bring the circuit-wide no-power-source finding, which comes first; that is why the unwired
    // finding is read from the back of the list.
    const std::vector<Case> cases = {
        {"battery", {"unwired-p"}},
        {"solarcell", {"unwired-p"}},
        {"currentsource", {"unwired-p"}},
        {"esp32", {"unwired-p"}},
        {"resistor", {"no-power-source", "unwired-p"}},
        {"led", {"no-power-source", "unwired-p"}},
    };
    for (const Case& c : cases) {
        CircuitBuilder b;
        b.add("p", c.type);
        auto findings = diagnose(b);
        EXPECT_EQ(idsOf(findings), c.ids) << c.type;
        const Finding& last = findings.back();
        EXPECT_EQ(last.severity, "info");
        EXPECT_EQ(last.message, c.type + " isn't wired to anything yet.");
        EXPECT_EQ(last.componentIds, std::vector<std::string>{"p"});
    }

    CircuitBuilder b;
    b.add("r", "resistor");
    auto findings = diagnose(b);
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].severity, "info");
    EXPECT_EQ(findings[0].message,
              "This circuit has no power source (battery, solar cell, current source, or ESP32) "
              "yet, so nothing will be driven.");
    EXPECT_TRUE(findings[0].componentIds.empty());
}

TEST(DiagnoseCircuit, PartlyWiredPartsNameTheirLooseTerminals) {
    CircuitBuilder resistor;
    resistor.add("b1", "battery");
    resistor.add("r1", "resistor");
    // r1 touches the battery with one lead, so it is partly wired rather than unwired, and its
    // terminal 1 is the loose one.
    resistor.wire("b1", "1", "r1", "0").wire("b1", "0", "b1", "0");
    auto findings = diagnose(resistor);
    // The battery's terminal 0 is wired only to itself, so it is loose too.
    ASSERT_EQ(idsOf(findings), (std::vector<std::string>{"partial-b1", "partial-r1"}));
    EXPECT_EQ(findings[1].severity, "warning");
    EXPECT_EQ(findings[1].message, "resistor has an unconnected terminal (one lead not wired).");

    CircuitBuilder board;
    board.add("u1", "esp32");
    board.add("b1", "battery");
    // Both battery terminals reach the board, so the battery is complete, and a single finding
    // carries the board's 28 loose pins in one message.
    board.wire("u1", "GND", "b1", "0").wire("u1", "3V3", "b1", "1");
    findings = diagnose(board);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].id, "partial-u1");
    EXPECT_EQ(
        findings[0].message,
        "esp32 has an unconnected terminal (D0, D1, D2, D3, D4, D5, D6, D7, D8, D9, D10, D11, "
        "D12, D13, SCL, SDA, A0, A1, A2, A3, A4, A5, A6, A7, VIN, 5V, RST, AREF not wired).");
}

TEST(DiagnoseCircuit, HalfBuiltPiecesAreNotedNotFlagged) {
    // A resistor and an LED wired to each other beside a working loop: unpowered, not wrong.
    CircuitBuilder b = seriesLoop(220);
    b.part("r2", "resistor").part("l2", "led");
    // The two parts form a closed ring without loose leads, and r2 is in series with the LED.
    // Neither the loose-terminal rule nor the LED rule applies, which leaves the missing power as
    // the one thing to report.
    b.wire("r2", "1", "l2", "0").wire("r2", "0", "l2", "1");
    const SolveResult solved = solveCircuit(b.build());
    ASSERT_TRUE(solved.converged);
    const auto findings = diagnose(b, &solved);
    ASSERT_EQ(findings.size(), 1u) << findings[0].message;
    // The whole piece gets one finding, with its first part in the id and both parts in
    // componentIds.
    EXPECT_EQ(findings[0].id, "unpowered-r2");
    EXPECT_EQ(findings[0].severity, "info");
    EXPECT_EQ(findings[0].message, "Resistor 2 and LED 2 are not connected to a power source yet.");
    EXPECT_EQ(findings[0].componentIds, (std::vector<std::string>{"r2", "l2"}));

    // Three parts read as a list; a piece joined to the source through an open switch is
    // powered, just switched off.
    b.part("r3", "resistor").wire("r3", "0", "r2", "0").wire("r3", "1", "l2", "1");
    // The result in solved was computed before r3 was added. Both leads of r3 land on the node
    // that r2 terminal 0 and l2 terminal 1 already share, so r3 brings no node that the solve has
    // not seen.
    EXPECT_EQ(diagnose(b, &solved)[0].message,
              "Resistor 2, LED 2 and Resistor 3 are not connected to a power source yet.");
    CircuitBuilder switched = seriesLoop(220);
    switched.part("sw", "pushbutton", {{"closed", false}}).part("r2", "resistor");
    switched.wire("sw", "0", "b1", "1").wire("sw", "1", "r2", "0").wire("r2", "1", "b1", "0");
    EXPECT_TRUE(diagnose(switched).empty());
    // A board powers what is wired to it even before its sketch drives a pin.
    CircuitBuilder board;
    board.part("u1", "esp32").part("r1", "resistor");
    board.wire("u1", "D13", "r1", "0").wire("r1", "1", "u1", "GND");
    for (const Finding& finding : diagnose(board)) {
        // With position 0, rfind looks for the prefix at the very start, and a result of 0 means
        // it is there. Other findings are let through because 28 of the board's pins are unwired
        // here.
        EXPECT_NE(finding.id.rfind("unpowered-", 0), 0u) << finding.message;
    }
}

TEST(DiagnoseCircuit, ShortedSourceIsAnErrorAndNotLoose) {
    CircuitBuilder b;
    b.add("b1", "battery");
    // Unlike a wire from a terminal to itself, this one joins two different terminals, so they
    // count as connected although no other part is there. The short is reported alone, without a
    // finding about loose terminals.
    b.wire("b1", "0", "b1", "1");
    auto findings = diagnose(b);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(
        findings[0],
        (Finding{"short-b1",
                 "error",
                 "battery is short-circuited -- its two terminals are wired directly together.",
                 {"b1"}}));
}

TEST(DiagnoseCircuit, LedNeedsASeriesResistorOnceWired) {
    CircuitBuilder across;
    across.add("b1", "battery");
    across.add("l1", "led");
    // The battery and the LED are the only parts on either node. The battery's terminals stay on
    // separate nodes, so this is not a short.
    across.wire("b1", "1", "l1", "0").wire("l1", "1", "b1", "0");
    auto findings = diagnose(across);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0],
              (Finding{"led-no-resistor-l1",
                       "warning",
                       "LED has no current-limiting resistor directly in series with it -- this "
                       "usually draws excessive current.",
                       {"l1"}}));

    EXPECT_TRUE(diagnose(seriesLoop(220)).empty());

    // A third part on the LED's node means the resistor is no longer its series resistor.
    CircuitBuilder shared = seriesLoop(220);
    shared.add("v1", "voltmeter");
    shared.wire("v1", "0", "l1", "0").wire("v1", "1", "l1", "1");
    EXPECT_EQ(idsOf(diagnose(shared)), std::vector<std::string>{"led-no-resistor-l1"});

    // A potentiometer never counts as a series resistor.
    CircuitBuilder pot;
    pot.add("b1", "battery");
    pot.add("p1", "potentiometer");
    pot.add("l1", "led");
    pot.wire("b1", "1", "p1", "0").wire("p1", "1", "l1", "0").wire("l1", "1", "b1", "0");
    EXPECT_EQ(idsOf(diagnose(pot)), std::vector<std::string>{"led-no-resistor-l1"});

    CircuitBuilder alone;
    alone.add("b1", "battery");
    alone.add("l1", "led");
    // The LED has no wires, so it gets the unwired finding and not the resistor one. The battery
    // was added first, yet unwired-l1 precedes short-b1: findings are grouped by rule, not by
    // part.
    alone.wire("b1", "0", "b1", "1");
    EXPECT_EQ(idsOf(diagnose(alone)), (std::vector<std::string>{"unwired-l1", "short-b1"}));
}

TEST(DiagnoseCircuit, BrokenPartsQuoteTheirEffectiveRange) {
    // In series with the LED, r1 is held to 110 to 400 Ω, so 47 Ω is too low. By contrast r2,
    // wired straight across the battery, has the wide range of 1 Ω to 10 MΩ. The motor's 600 Ω is
    // over its limit of 500 Ω.
    CircuitBuilder b = seriesLoop(47);
    b.add("m1", "motor", {{"resistance", 600}});
    b.add("r2", "resistor");
    // This reaches r2 only while it is the last part added. Without the property its resistance
    // reads as 0 Ω, below the minimum of 1 Ω.
    b.components().back().properties.erase("resistance");
    b.wire("m1", "0", "b1", "1").wire("m1", "1", "b1", "0");
    b.wire("r2", "0", "b1", "1").wire("r2", "1", "b1", "0");
    Netlist graph = buildGraph(b.build());
    SolveResult solve;
    // The ids come from the rating check on the netlist's parts instead of a solve, so the check
    // and the range quoted in each message are tested against each other.
    solve.brokenComponentIds = computeBrokenResistanceIds(graph.components);
    ASSERT_EQ(solve.brokenComponentIds, (IdSet{"m1", "r1", "r2"}));
    solve.brokenComponentIds.insert("gone");  // no longer in the circuit: skipped

    auto findings = diagnoseCircuit(graph, &solve);
    // The order is by id, not by part: r1 was added before m1. The id that matches no part leaves
    // no entry.
    ASSERT_EQ(idsOf(findings),
              (std::vector<std::string>{"broken-resistance-m1", "broken-resistance-r1",
                                        "broken-resistance-r2"}));
    EXPECT_EQ(
        findings[0].message,
        "motor is out of its valid resistance range at 600 \u03a9 (valid range: 1 \u03a9\u2013"
        "500 \u03a9) and is being treated as an open circuit.");
    EXPECT_EQ(findings[1].message,
              "resistor is out of its valid resistance range at 47 \u03a9 (valid range: 110 "
              "\u03a9\u2013400 \u03a9) and is being treated as an open circuit.");
    EXPECT_EQ(findings[1].severity, "warning");
    EXPECT_EQ(findings[1].componentIds, std::vector<std::string>{"r1"});
    EXPECT_EQ(
        findings[2].message,
        "resistor is out of its valid resistance range at 0 \u03a9 (valid range: 1 \u03a9\u2013"
        "10 M\u03a9) and is being treated as an open circuit.");

    // A part without a range (only a stale result could call it broken) shows no range.
    CircuitBuilder meter;
    meter.add("a1", "ammeter", {{"resistance", 2}});
    SolveResult stale;
    stale.brokenComponentIds = {"a1"};
    findings = diagnose(meter, &stale);
    ASSERT_FALSE(findings.empty());
    // Index 0 is the broken part because such findings come ahead of those for missing power and
    // loose wiring, which this lone ammeter also lacks.
    EXPECT_EQ(findings[0].message,
              "ammeter is out of its valid resistance range at 2 \u03a9 and is being treated as an "
              "open circuit.");
}

TEST(DiagnoseCircuit, RulesComeInOrderWithUniqueIds) {
    CircuitBuilder b;
    b.add("r1", "resistor", {{"resistance", 0.5}});
    b.add("r1", "resistor", {{"resistance", 0.5}});  // a damaged file repeating an id
    b.add("l1", "led");
    // Joining the LED's two leads makes it count as wired, so it gets the resistor finding instead
    // of unwired-l1.
    b.wire("l1", "0", "l1", "1");
    SolveResult solve;
    solve.converged = false;
    solve.error = "singular";
    solve.brokenComponentIds = {"r1"};
    // Both r1 parts are broken and unwired, yet each finding id appears once.
    EXPECT_EQ(idsOf(diagnose(b, &solve)),
              (std::vector<std::string>{"solver-error", "broken-resistance-r1", "no-power-source",
                                        "unwired-r1", "led-no-resistor-l1"}));
}

}  // namespace
}  // namespace voltaro
