/*
 * Runs the built CLI's diagnose command on data files and checks its exit status and output. A
 * solved circuit gives a JSON array of findings on standard output with status 0, even when some
 * findings are errors. Arguments or files the command cannot use give status 2, with the reason on
 * standard error only.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "process_runner.h"

namespace voltaro {
namespace {

using nlohmann::json;
using testing::dataFile;
using testing::runCli;

TEST(DiagnoseCommand, ListsFindingsOfTheSolvedCircuitInRuleOrder) {
    // A 47-ohm series resistor, a switch with one lead wired, a shorted battery and an LED
    // straight across another battery.
    auto output = runCli({"diagnose", dataFile("diagnose_faults.json")});
    ASSERT_EQ(output.status, 0) << output.err;
    EXPECT_EQ(json::parse(output.out), json::parse(R"([
      {"id": "solver-error", "severity": "error",
       "message": "Singular matrix \u2014 check for floating nodes or short circuits.",
       "componentIds": []},
      {"id": "broken-resistance-r1", "severity": "warning",
       "message": "resistor is out of its valid resistance range at 47 \u03a9 (valid range: 110 \u03a9\u2013400 \u03a9) and is being treated as an open circuit.",
       "componentIds": ["r1"]},
      {"id": "partial-s1", "severity": "warning",
       "message": "switch has an unconnected terminal (one lead not wired).",
       "componentIds": ["s1"]},
      {"id": "short-b2", "severity": "error",
       "message": "battery is short-circuited -- its two terminals are wired directly together.",
       "componentIds": ["b2"]},
      {"id": "led-no-resistor-l2", "severity": "warning",
       "message": "LED has no current-limiting resistor directly in series with it -- this usually draws excessive current.",
       "componentIds": ["l2"]}
    ])"));
}

TEST(DiagnoseCommand, CleanAndEmptyCircuitsGiveAnEmptyList) {
    // The empty entry stands for leaving --circuit out; the other two are passed as its value.
    for (const std::string circuit : {"", "Series loop", "c2"}) {
        std::vector<std::string> args = {"diagnose", dataFile("diagnose_clean.json")};
        if (!circuit.empty()) args.insert(args.end(), {"--circuit", circuit});
        auto output = runCli(args);
        ASSERT_EQ(output.status, 0) << output.err;
        EXPECT_EQ(output.out, "[]\n") << circuit;
    }
}

TEST(DiagnoseCommand, BadInputExitsWithStatusTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"diagnose"},
        {"diagnose", dataFile("diagnose_missing.json")},
        {"diagnose", dataFile("diagnose_clean.json"), "--circuit", "nope"},
        {"diagnose", dataFile("diagnose_clean.json"), "--verbose"},
    };
    // The cases are, in turn, no file, a file name expected not to open, an unknown circuit and an
    // unknown option.
    for (const auto& args : cases) {
        auto output = runCli(args);
        EXPECT_EQ(output.status, 2) << ::testing::PrintToString(args);
        EXPECT_TRUE(output.out.empty());
        EXPECT_FALSE(output.err.empty());
    }
}

}  // namespace
}  // namespace voltaro
