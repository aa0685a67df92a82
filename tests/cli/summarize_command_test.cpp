/*
 * Runs the summarize command and checks the text it prints: a list of parts with their values and
 * nodes, then the nodes that join more than one part. The first test covers the default circuit
 * and one chosen by name, and the second covers input that must end with status 2 and nothing on
 * standard output.
 */
#include <gtest/gtest.h>

#include "process_runner.h"

namespace voltaro {
namespace {

using testing::dataFile;
using testing::runCli;

const std::string PROJECT = dataFile("summarize_project.json");

TEST(SummarizeCommand, PrintsTheSummaryOfTheChosenCircuit) {
    auto output = runCli({"summarize", PROJECT});
    ASSERT_EQ(output.status, 0) << output.err;
    // Compared as a whole, so part order, node order and wording are all fixed here.
    EXPECT_EQ(output.out,
              "3 component(s):\n"
              "- Battery (id b1), value: 5 V, terminals on nodes: n0, n1\n"
              "- Resistor (id r1), value: 220 \u03a9, terminals on nodes: n1, n2\n"
              "- LED (id l1), value: red, terminals on nodes: n2, n0\n"
              "Nodes with more than one component attached (i.e. wired together):\n"
              "- n0: Battery (b1), LED (l1)\n"
              "- n1: Battery (b1), Resistor (r1)\n"
              "- n2: Resistor (r1), LED (l1)\n");

    output = runCli({"summarize", PROJECT, "--circuit", "Board"});
    ASSERT_EQ(output.status, 0) << output.err;
    // For the board just a few fragments are checked: the pin-to-node pairs, a resistor from D13's
    // node n13 to n27, and n27 listed as shared by both parts.
    EXPECT_NE(output.out.find("D12=n12, D13=n13, SCL=n14"), std::string::npos) << output.out;
    EXPECT_NE(
        output.out.find("- Resistor (id r2), value: 1 k\u03a9, terminals on nodes: n13, n27\n"),
        std::string::npos)
        << output.out;
    EXPECT_NE(output.out.find("- n27: ESP32 (Arduino-compatible) (u1), Resistor (r2)\n"),
              std::string::npos)
        << output.out;
}

TEST(SummarizeCommand, BadInputExitsWithStatusTwo) {
    // No file at all, a file that cannot be opened, and a circuit the project does not have.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"summarize"},
             {"summarize", dataFile("summarize_missing.json")},
             {"summarize", PROJECT, "--circuit", "c9"},
         }) {
        auto output = runCli(args);
        EXPECT_EQ(output.status, 2) << ::testing::PrintToString(args);
        EXPECT_TRUE(output.out.empty());
        EXPECT_FALSE(output.err.empty());
    }
}

}  // namespace
}  // namespace voltaro
