/*
 * Checks which resistances count as out of range, above all the narrower range for a plain
 * resistor that is alone with an LED on one node. Circuits come from CircuitBuilder, and
 * buildGraph normally numbers their nodes first, because parts are matched by the node ids on
 * their terminals. Two questions then go to the same parts: which resistors stand in series with
 * an LED, and which parts are broken, by that narrow range or by their own type's. The last test
 * asks both through node numbers instead of ids and expects the same answers.
 */
#include "analysis/ratings.h"

#include <gtest/gtest.h>

#include "analysis/netlist.h"
#include "circuit_builder.h"

namespace voltaro {
namespace {

using testing::CircuitBuilder;

// The parts come back in the order they were added, now with a node id on each terminal, so tests
// can pick them by index.
std::vector<Component> graphOf(const CircuitBuilder& b) {
    return buildGraph(b.build()).components;
}

// Battery, the part under test and an LED in one loop; the part sits alone on one LED terminal.
CircuitBuilder ledLoop(const std::string& type, double ohms) {
    CircuitBuilder b;
    b.part("bat", "battery").part("r", type, {{"resistance", ohms}}).part("led", "led");
    b.loop({"bat", "r", "led"});
    return b;
}

TEST(Ratings, LedSeriesResistorGetsTheNarrowRange) {
    struct Case {
        double ohms;
        bool broken;
    };
    // 100 and 470 ohms lie inside a plain resistor's normal range of 1 to 10,000,000, so only the
    // narrow range can break them. 110 and 109.999 show that the lower bound itself passes.
    for (const Case& c : {Case{220, false}, Case{110, false}, Case{400, false}, Case{100, true},
                          Case{470, true}, Case{109.999, true}}) {
        auto components = graphOf(ledLoop("resistor", c.ohms));
        // The series resistor is found whatever its value; only the next check depends on the
        // ohms.
        EXPECT_EQ(findLedSeriesResistorIds(components), IdSet{"r"});
        EXPECT_EQ(computeBrokenResistanceIds(components).count("r") == 1, c.broken) << c.ohms;
    }
}

TEST(Ratings, AThirdPartOnTheNodeRestoresTheNormalRange) {
    CircuitBuilder b = ledLoop("resistor", 100);
    // The voltmeter joins the node of resistor terminal 1 and LED terminal 0, which makes three
    // parts there. The 100 ohms, too low for the narrow range, then pass under the normal one.
    b.part("vm", "voltmeter").wire("vm", 0, "r", 1).wire("vm", 1, "bat", 0);
    auto components = graphOf(b);
    EXPECT_TRUE(findLedSeriesResistorIds(components).empty());
    EXPECT_TRUE(computeBrokenResistanceIds(components).empty());

    // A board pin counts as the third connection too.
    CircuitBuilder board = ledLoop("resistor", 100);
    board.part("esp", "esp32").wire("esp", 5, "led", 0);
    EXPECT_TRUE(findLedSeriesResistorIds(graphOf(board)).empty());
}

TEST(Ratings, OnlyPlainResistorsQualifyAsSeriesResistors) {
    // 50 ohms is under the narrow range's 110 but within a potentiometer's own 1 to 1,000,000, so
    // it would be reported broken if the type were ignored.
    auto components = graphOf(ledLoop("potentiometer", 50));
    EXPECT_TRUE(findLedSeriesResistorIds(components).empty());
    EXPECT_TRUE(computeBrokenResistanceIds(components).empty());
}

TEST(Ratings, TheLedsOwnOtherTerminalDoesNotCount) {
    // Both LED terminals and one resistor terminal on one node: the resistor is still alone.
    CircuitBuilder b;
    b.part("led", "led").part("r", "resistor", {{"resistance", 100}});
    // Three terminals meet here but only two parts, so the count must go by part. Counted by
    // terminal, the LED's second end would pass for a third connection and the 100 ohms would not
    // break.
    b.wire("led", 0, "led", 1).wire("led", 1, "r", 0);
    auto components = graphOf(b);
    EXPECT_EQ(findLedSeriesResistorIds(components), IdSet{"r"});
    EXPECT_EQ(computeBrokenResistanceIds(components), IdSet{"r"});
}

TEST(Ratings, AResistorBetweenTwoLedsServesBoth) {
    CircuitBuilder b;
    b.part("bat", "battery", {{"voltage", 9}}).part("led1", "led").part("r", "resistor");
    b.part("led2", "led");
    b.loop({"bat", "led1", "r", "led2"});
    auto components = graphOf(b);
    EXPECT_EQ(findLedSeriesResistorIds(components), IdSet{"r"});
    auto series = findLedSeriesResistorIds(components);
    EXPECT_EQ(getEffectiveRange(components[2], series), LED_SERIES_RESISTOR_RANGE);
}

TEST(Ratings, TypeRangesDecideAlonePartsBothBoundsIncluded) {
    struct Case {
        std::string type;
        double ohms;
        bool broken;
    };
    // Each part stands alone, so its type's range decides. Pairs such as 10'000'000 and 10'000'001
    // straddle a bound. The meters have no range, so 0, 1e12 and -5 ohms do not break them.
    const std::vector<Case> cases = {
        {"resistor", 0.5, true},         {"resistor", 1, false},
        {"resistor", 10'000'000, false}, {"resistor", 10'000'001, true},
        {"motor", 500, false},           {"motor", 600, true},
        {"lightbulb", 1000, false},      {"lightbulb", 1001, true},
        {"photoresistor", 49, true},     {"photodiode", 999, true},
        {"forcesensor", 200, false},     {"gassensor", 2'000'000, true},
        {"ammeter", 0, false},           {"voltmeter", 1e12, false},
        {"voltmeter", -5, false},
    };
    for (const Case& c : cases) {
        CircuitBuilder b;
        b.part("p", c.type, {{"resistance", c.ohms}});
        EXPECT_EQ(computeBrokenResistanceIds(graphOf(b)).count("p") == 1, c.broken)
            << c.type << " " << c.ohms;
    }
}

TEST(Ratings, AMissingResistanceCountsAsZero) {
    CircuitBuilder b;
    // Zero is below the ranges of the resistor, the bulb and the thermistor, whose text value
    // counts as zero too. The ammeter has no range and stays out of the set.
    b.bare("r", "resistor").bare("amm", "ammeter").bare("bulb", "lightbulb");
    b.part("t", "thermistor", {{"resistance", "lots"}});
    EXPECT_EQ(computeBrokenResistanceIds(graphOf(b)), (IdSet{"bulb", "r", "t"}));
}

TEST(Ratings, EffectiveRange) {
    CircuitBuilder b;
    b.part("r", "resistor").part("pot", "potentiometer").part("amm", "ammeter");
    b.part("led", "led").part("bat", "battery");
    const auto components = graphOf(b);
    const IdSet claimed = {"r", "pot", "led"};  // as if all three were series resistors
    // Being in the set narrows the range only for a plain resistor: the potentiometer keeps its
    // own, and the LED still has none.
    EXPECT_EQ(getEffectiveRange(components[0], claimed), LED_SERIES_RESISTOR_RANGE);
    EXPECT_EQ(getEffectiveRange(components[0], {}), (ResistanceRange{1, 10'000'000}));
    EXPECT_EQ(getEffectiveRange(components[1], claimed), (ResistanceRange{1, 1'000'000}));
    EXPECT_EQ(getEffectiveRange(components[2], claimed), std::nullopt);
    EXPECT_EQ(getEffectiveRange(components[3], claimed), std::nullopt);
    EXPECT_EQ(getEffectiveRange(components[4], {}), std::nullopt);
}

TEST(Ratings, TerminalsWithoutNodeIdsMatchNothing) {
    // The stored form, not passed through buildGraph: no terminal shares a node.
    CircuitBuilder b = ledLoop("resistor", 100);
    EXPECT_TRUE(findLedSeriesResistorIds(b.components()).empty());
    EXPECT_TRUE(computeBrokenResistanceIds(b.components()).empty());
}

TEST(Ratings, NodeNumberFormAgreesWithTheNodeIdForm) {
    CircuitBuilder b = ledLoop("resistor", 100);
    // The motor is one ohm over its limit of 500. r2 keeps its default resistance and meets the
    // second LED's terminal 1, so it is in series without being broken, and the two expected sets
    // differ.
    b.part("m", "motor", {{"resistance", 501}}).part("led2", "led").part("r2", "resistor");
    b.wire("led2", 1, "r2", 0);
    const Circuit circuit = b.build();
    const NodeAssignment nodes = assignNodes(*circuit.components, *circuit.wires);
    const std::vector<bool> broken = markBrokenParts(*circuit.components, nodes);
    const std::vector<bool> series = markLedSeriesResistors(*circuit.components, nodes);
    IdSet brokenIds, seriesIds;
    // Both vectors hold one flag per part in list order, so the index leads back to the id.
    for (std::size_t i = 0; i < broken.size(); ++i) {
        if (broken[i]) brokenIds.insert((*circuit.components)[i].id);
        if (series[i]) seriesIds.insert((*circuit.components)[i].id);
    }
    const auto components = buildGraph(circuit).components;
    EXPECT_EQ(brokenIds, (IdSet{"m", "r"}));
    EXPECT_EQ(brokenIds, computeBrokenResistanceIds(components));
    EXPECT_EQ(seriesIds, (IdSet{"r", "r2"}));
    EXPECT_EQ(seriesIds, findLedSeriesResistorIds(components));
}

}  // namespace
}  // namespace voltaro
