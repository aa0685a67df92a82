/*
 * Checks the text that summarizeCircuit produces, wording and line order included. Circuits are
 * put together with CircuitBuilder and the result is compared with literal strings. The node names
 * in those strings follow the order in which terminals first appear, so reordering the add calls
 * changes the expected text even when the wiring stays the same.
 */
#include "analysis/circuit_summary.h"

#include <gtest/gtest.h>

#include "circuit_builder.h"

namespace voltaro {
namespace {

using testing::CircuitBuilder;

TEST(SummarizeCircuit, EmptyCanvas) {
    EXPECT_EQ(summarizeCircuit(Circuit{}),
              "The circuit canvas is empty -- no components placed yet.");
}

TEST(SummarizeCircuit, SeriesLoopListsPartsAndSharedNodes) {
    CircuitBuilder b;
    b.add("b1", "battery", {{"voltage", 5}});
    b.add("r1", "resistor", {{"resistance", 220}});
    b.add("l1", "led", {{"color", "red"}});
    // Closes the loop: b1 has n0 and n1, r1 takes n1 and opens n2, and l1 runs from n2 back to n0,
    // so each node holds two parts.
    b.wire("b1", "1", "r1", "0").wire("r1", "1", "l1", "0").wire("l1", "1", "b1", "0");
    EXPECT_EQ(summarizeCircuit(b.build()),
              "3 component(s):\n"
              "- Battery (id b1), value: 5 V, terminals on nodes: n0, n1\n"
              "- Resistor (id r1), value: 220 \u03a9, terminals on nodes: n1, n2\n"
              "- LED (id l1), value: red, terminals on nodes: n2, n0\n"
              "Nodes with more than one component attached (i.e. wired together):\n"
              "- n0: Battery (b1), LED (l1)\n"
              "- n1: Battery (b1), Resistor (r1)\n"
              "- n2: Resistor (r1), LED (l1)");
}

TEST(SummarizeCircuit, LabelledPinsPartsWithoutValueAndSelfWiredParts) {
    CircuitBuilder b;
    b.add("o1", "oled96");
    b.add("j1", "jumper");
    // The second wire joins both jumper terminals, so each reads n2, yet the jumper is named once
    // under n2. The other display pins are alone on their nodes and stay out of the shared list.
    b.wire("o1", "SCL", "j1", "1").wire("j1", "0", "j1", "1");
    EXPECT_EQ(summarizeCircuit(b.build()),
              "2 component(s):\n"
              "- 0.96\" OLED Display (id o1), terminals on nodes: GND=n0, VCC=n1, SCL=n2, SDA=n3\n"
              "- Jumper (id j1), terminals on nodes: n2, n2\n"
              "Nodes with more than one component attached (i.e. wired together):\n"
              "- n2: 0.96\" OLED Display (o1), Jumper (j1)");
}

TEST(SummarizeCircuit, ListsTheFirstSixtyComponentsOnly) {
    CircuitBuilder b;
    // One part more than gets listed. With the first wire below, r1 has n1 and n2, r2 has n3 and
    // n4, and so on up to r59 with n117 and n118.
    for (int i = 0; i < 61; ++i) b.add("r" + std::to_string(i), "resistor");
    b.wire("r0", "1", "r1", "0");    // shared among listed parts
    b.wire("r59", "1", "r60", "0");  // n118, shared only with the unlisted one
    std::string text = summarizeCircuit(b.build());

    EXPECT_EQ(text.substr(0, text.find('\n')), "61 component(s):");
    const std::string tail =
        "- Resistor (id r59), value: 220 \u03a9, terminals on nodes: n117, n118\n"
        "... and 1 more component(s) not listed.\n"
        "Nodes with more than one component attached (i.e. wired together):\n"
        "- n1: Resistor (r0), Resistor (r1)";
    // Stops on a text that is too short: the unsigned subtraction below would wrap and substr
    // would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(text.find("(id r60)"), std::string::npos);
    EXPECT_EQ(text.find("- n118:"), std::string::npos);
}

}  // namespace
}  // namespace voltaro
