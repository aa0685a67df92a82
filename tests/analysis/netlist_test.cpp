/*
 * Checks how buildGraph turns parts and wires into electrical nodes. Terminals joined by wires,
 * directly or through other terminals, share a node. Nodes are named n0, n1 and so on in the order
 * their first terminal appears in the part list, and a copy of the parts comes back with a node id
 * on each terminal. assignNodes must give the same numbering as plain integers, and nodeNameLess
 * must order those integers as their names sort as text.
 */
#include "analysis/netlist.h"

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "circuit_builder.h"

namespace voltaro {
namespace {

using testing::CircuitBuilder;

// Node ids of every terminal, part by part, in list order.
std::vector<std::vector<std::string>> nodeIds(const Netlist& netlist) {
    std::vector<std::vector<std::string>> ids;
    for (const auto& component : netlist.components) {
        auto& row = ids.emplace_back();
        // A terminal left without a node shows as a question mark, so it fails the comparison with
        // the expected names instead of going unnoticed.
        for (const auto& terminal : component.terminals)
            row.push_back(terminal.nodeId.value_or("?"));
    }
    return ids;
}

TEST(BuildGraph, EmptyCircuitHasNoNodes) {
    Netlist netlist = buildGraph(Circuit{});
    EXPECT_TRUE(netlist.components.empty());
    EXPECT_EQ(netlist.nodeCount, 0);
}

TEST(BuildGraph, UnwiredTerminalsAreNodesOfTheirOwn) {
    CircuitBuilder b;
    b.part("r", "resistor");
    Netlist netlist = buildGraph(b.build());
    EXPECT_EQ(nodeIds(netlist), (std::vector<std::vector<std::string>>{{"n0", "n1"}}));
    EXPECT_EQ(netlist.nodeCount, 2);
}

TEST(BuildGraph, NamesIgnoreWireOrderAndDirection) {
    CircuitBuilder b;
    b.part("bat", "battery").part("r", "resistor");
    // The terminal ids are read once from b; the copies made for each wiring keep the same ids, so
    // the pairs below fit all of them.
    const std::string bat0 = b.terminalId("bat", 0), bat1 = b.terminalId("bat", 1);
    const std::string r0 = b.terminalId("r", 0), r1 = b.terminalId("r", 1);
    const std::vector<std::vector<std::pair<std::string, std::string>>> wirings = {
        {{bat1, r0}, {r1, bat0}},
        {{r1, bat0}, {bat1, r0}},
        {{r0, bat1}, {bat0, r1}},
        {{bat0, r1}, {r0, bat1}},
    };
    // The battery comes first in the part list, so its terminals are n0 and n1 and the resistor
    // reads n1, n0, whichever wire is joined first and whichever end it starts from.
    for (const auto& wiring : wirings) {
        CircuitBuilder c = b;
        for (const auto& [from, to] : wiring) c.wireIds(from, to);
        Netlist netlist = buildGraph(c.build());
        EXPECT_EQ(nodeIds(netlist),
                  (std::vector<std::vector<std::string>>{{"n0", "n1"}, {"n1", "n0"}}));
        EXPECT_EQ(netlist.nodeCount, 2);
    }
}

TEST(BuildGraph, NamesFollowFirstAppearanceOfTerminals) {
    // r3's terminal 0 joins r1's terminal 1, so it takes r1's name; r3's terminal 1 is new.
    CircuitBuilder b;
    b.part("r1", "resistor").part("r2", "resistor").part("r3", "resistor");
    b.wire("r3", 0, "r1", 1);
    Netlist netlist = buildGraph(b.build());
    EXPECT_EQ(nodeIds(netlist),
              (std::vector<std::vector<std::string>>{{"n0", "n1"}, {"n2", "n3"}, {"n1", "n4"}}));
    // Six terminals less one join.
    EXPECT_EQ(netlist.nodeCount, 5);
}

TEST(BuildGraph, WiresThatJoinNothingNewChangeNothing) {
    CircuitBuilder b;
    b.part("r1", "resistor").part("r2", "resistor");
    b.wire("r1", 1, "r2", 0);
    const auto expected = nodeIds(buildGraph(b.build()));

    CircuitBuilder dangling = b;
    // First a wire with one end in the circuit, then one with neither. They must not join anything
    // or add a node.
    dangling.wireIds(b.terminalId("r2", 1), "t-removed-part");
    dangling.wireIds("t-gone", "t-also-gone");
    CircuitBuilder repeated = b;
    // A terminal wired to itself, the existing wire reversed, and the same wire once more. Four
    // terminals with one real join still make three nodes.
    repeated.wire("r1", 0, "r1", 0).wire("r2", 0, "r1", 1).wire("r1", 1, "r2", 0);
    for (const CircuitBuilder* c : {&dangling, &repeated}) {
        Netlist netlist = buildGraph(c->build());
        EXPECT_EQ(nodeIds(netlist), expected);
        EXPECT_EQ(netlist.nodeCount, 3);
    }
}

TEST(BuildGraph, AWireAcrossOnePartJoinsItsTerminals) {
    CircuitBuilder b;
    b.part("bat", "battery").wire("bat", 0, "bat", 1);
    Netlist netlist = buildGraph(b.build());
    EXPECT_EQ(nodeIds(netlist), (std::vector<std::vector<std::string>>{{"n0", "n0"}}));
    EXPECT_EQ(netlist.nodeCount, 1);
}

TEST(BuildGraph, BoardPinsGetNodesWiredOrNot) {
    CircuitBuilder b;
    b.part("r", "resistor").part("esp", "esp32");
    // The resistor precedes the board in the part list, so its terminals take n0 and n1, and the
    // board pins wired to them share those names. The count is 2 + 30 terminals less 2 joins,
    // which is 30.
    b.wire("esp", b.pin("esp", "D13"), "r", 1).wire("esp", b.pin("esp", "GND"), "r", 0);
    Netlist netlist = buildGraph(b.build());
    ASSERT_EQ(netlist.components[1].terminals.size(), 30u);
    const auto ids = nodeIds(netlist);
    EXPECT_EQ(ids[0], (std::vector<std::string>{"n0", "n1"}));
    EXPECT_EQ(ids[1][13], "n1");  // D13
    EXPECT_EQ(ids[1][b.pin("esp", "GND")], "n0");
    EXPECT_EQ(ids[1][0], "n2");    // D0, the board's first unwired pin
    EXPECT_EQ(ids[1][29], "n29");  // AREF: 28 unwired pins after n0 and n1
    EXPECT_EQ(netlist.nodeCount, 30);
}

TEST(BuildGraph, CopiesEverythingAndLeavesTheInputAlone) {
    CircuitBuilder b;
    b.part("esp", "esp32").part("r", "resistor", {{"resistance", 330}});
    b.wire("esp", 0, "r", 0);
    const Circuit circuit = b.build();
    // Copied before the call, because circuit.components points at the parts: a change made in
    // place would otherwise show on both sides of the comparison.
    const std::vector<Component> before = *circuit.components;

    Netlist netlist = buildGraph(circuit);
    EXPECT_EQ(*circuit.components, before);
    ASSERT_EQ(netlist.components.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        Component withoutNodes = netlist.components[i];
        // The node id is the one field buildGraph may fill in. Once it is cleared, each part must
        // equal its input, whose terminals carry no node ids.
        for (auto& terminal : withoutNodes.terminals) {
            EXPECT_TRUE(terminal.nodeId.has_value());
            terminal.nodeId.reset();
        }
        EXPECT_EQ(withoutNodes, before[i]);
    }
}

TEST(BuildGraph, LongChainsInAnyWireOrderFormOneNode) {
    // 500 resistors with every terminal on one wire chain, wired in shuffled order and both
    // directions: one node, named n0 because the first terminal of the first part is in it.
    CircuitBuilder b;
    const int parts = 500;
    for (int i = 0; i < parts; ++i) b.part("r" + std::to_string(i), "resistor");
    std::vector<std::string> terminals;
    for (int i = 0; i < parts; ++i) {
        terminals.push_back(b.terminalId("r" + std::to_string(i), 0));
        terminals.push_back(b.terminalId("r" + std::to_string(i), 1));
    }
    // The 1000 terminals need 999 links. Entry k stands for the wire between terminals k and k +
    // 1, so shuffling the entries changes the order without losing a link.
    std::vector<int> order(terminals.size() - 1);
    std::iota(order.begin(), order.end(), 0);
    // The seed is fixed, but std::shuffle may give another order with another standard library.
    // The single expected node holds for any order.
    std::mt19937 random(7);
    std::shuffle(order.begin(), order.end(), random);
    for (int k : order) {
        if (random() % 2) {
            b.wireIds(terminals[k], terminals[k + 1]);
        } else {
            b.wireIds(terminals[k + 1], terminals[k]);
        }
    }
    Netlist netlist = buildGraph(b.build());
    EXPECT_EQ(netlist.nodeCount, 1);
    for (const auto& row : nodeIds(netlist)) {
        EXPECT_EQ(row, (std::vector<std::string>{"n0", "n0"}));
    }
}

TEST(AssignNodes, MatchesTheNamesOfBuildGraph) {
    CircuitBuilder b;
    b.part("a", "battery").part("r1", "resistor").part("esp", "esp32").part("r2", "resistor");
    // These wires reach both back to earlier parts and forward to later ones. Part a has n0 and
    // n1, r1 has n2 and n3, board pins 3 and 27 fall on n1 and n2, and r2 terminal 1 returns to
    // n0: 36 terminals less 3 joins make 33 nodes.
    b.wire("r2", 1, "a", 0).wire("esp", 27, "r1", 0).wire("a", 1, "esp", 3);
    const Circuit circuit = b.build();
    const Netlist netlist = buildGraph(circuit);
    const NodeAssignment nodes = assignNodes(*circuit.components, *circuit.wires);
    ASSERT_EQ(nodes.nodeCount, netlist.nodeCount);
    for (std::size_t i = 0; i < netlist.components.size(); ++i) {
        // Fatal on a mismatch, since the loop below indexes both terminal lists with the same t.
        ASSERT_EQ(nodes.terminalCount(i), netlist.components[i].terminals.size());
        for (std::size_t t = 0; t < nodes.terminalCount(i); ++t) {
            // The netlist side is optional, and an empty one equals no name, so a missing node id
            // fails here too.
            EXPECT_EQ(nodeName(nodes.nodeOf(i, t)), netlist.components[i].terminals[t].nodeId);
        }
    }
}

TEST(NodeNameLess, OrdersLikeTheNamesAsText) {
    // The solver numbers its unknowns in this order; it must be the names' own.
    std::vector<int> numbers;
    // Numbers of one to four digits are compared with each other, where text order departs from
    // numeric order: n10 sorts before n2. The extra values add longer names and the largest 32-bit
    // int.
    for (int n = 0; n < 1200; ++n) numbers.push_back(n);
    for (int n : {9999, 10000, 10001, 99999, 100000, 123456, 199999, 200000, 2147483647}) {
        numbers.push_back(n);
    }
    for (int x : numbers) {
        // Pairs each number with itself as well, where less must be false, and takes every pair in
        // both orders.
        for (int y : numbers) {
            if (nodeNameLess(x, y) != (nodeName(x) < nodeName(y))) {
                // ADD_FAILURE does not end the test, so the return keeps a wrong comparison from
                // printing a message for each of over a million pairs.
                ADD_FAILURE() << nodeName(x) << " and " << nodeName(y);
                return;
            }
        }
    }
}

}  // namespace
}  // namespace voltaro
