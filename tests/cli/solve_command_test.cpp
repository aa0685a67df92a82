/*
 * Runs the solve command on project files and checks its exit status, its one line of JSON and its
 * error text. Most tests of an answer go through solveJson, which insists on status 0 and a single
 * line; tests that need the raw text or another status call runCli themselves. A circuit that
 * cannot be solved is still an answer: status 0 with "converged" false. A file that cannot be read
 * or a bad argument gives status 2 and an empty standard output. Small circuits come from fixture
 * files, while the very large ones are generated into a scratch folder.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_test_files.h"
#include "process_runner.h"

namespace voltaro {
namespace {

using nlohmann::json;
using testing::dataFile;
using testing::linesOf;
using testing::runCli;
using testing::ScratchFolder;

// Uses EXPECT because gtest's ASSERT macros return without a value and so need a void function.
// After a failed check it goes on to parse, and with exceptions turned off bad text gives a
// discarded value, not a throw. The caller's own checks then fail on that value.
json solveJson(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"solve", dataFile("solve_project.json")};
    args.insert(args.end(), extra.begin(), extra.end());
    auto output = runCli(args);
    EXPECT_EQ(output.status, 0) << output.err;
    EXPECT_EQ(linesOf(output.out).size(), 1u) << output.out;
    return json::parse(output.out, nullptr, false);
}

TEST(SolveCommand, SolvesTheActiveCircuitByDefault) {
    json result = solveJson({});
    ASSERT_TRUE(result.is_object());
    // Members in a fixed order; "error" only when the solve failed.
    auto printed = runCli({"solve", dataFile("solve_project.json")});
    // Plain json sorts its members by key, which would hide the order they were printed in.
    // ordered_json keeps it.
    const auto ordered = nlohmann::ordered_json::parse(printed.out, nullptr, false);
    std::vector<std::string> keys;
    for (const auto& [key, value] : ordered.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"converged", "nodeVoltages", "branchCurrents",
                                              "brokenComponentIds"}));
    // Inside the maps, ids in byte order.
    keys.clear();
    for (const auto& [key, value] : ordered["branchCurrents"].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"bat", "led", "r"}));
    EXPECT_EQ(result["converged"], true);
    // The LED is modelled as 1.8 V plus 10 ohms. 5 - 1.8 = 3.2 V over 220 + 10 = 230 ohms gives
    // about 13.9 mA, and the LED's node stands at 1.8 + 10 * 0.0139, about 1.94 V.
    const double current = 3.2 / 230;
    EXPECT_EQ(result["nodeVoltages"]["n0"], 0);
    EXPECT_NEAR(result["nodeVoltages"]["n1"].get<double>(), 5, 1e-12);
    EXPECT_NEAR(result["nodeVoltages"]["n2"].get<double>(), 1.8 + 10 * current, 1e-12);
    // The three parts form one series loop, so they carry the same current, and it is reported
    // with the same sign for each.
    for (const char* id : {"bat", "r", "led"}) {
        EXPECT_NEAR(result["branchCurrents"][id].get<double>(), current, 1e-12) << id;
    }
    EXPECT_EQ(result["brokenComponentIds"], json::array());
}

TEST(SolveCommand, ChoosesACircuitByIdOrName) {
    const json byId = solveJson({"--circuit", "c-loop"});
    // The id, the name and the --circuit=NAME spelling must all lead to the same result.
    EXPECT_EQ(byId, solveJson({"--circuit", "Loop"}));
    EXPECT_EQ(byId, solveJson({"--circuit=Loop"}));
    EXPECT_EQ(byId["nodeVoltages"], (json{{"n0", 0}, {"n1", 5}}));
    EXPECT_NEAR(byId["branchCurrents"]["r"].get<double>(), 0.005, 1e-15);

    auto missing = runCli({"solve", dataFile("solve_project.json"), "--circuit", "Nope"});
    // Asking for a circuit the file does not have is a usage error, not a failed solve, so there
    // is no JSON and the message quotes the name that was asked for.
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.out.empty());
    EXPECT_NE(missing.err.find("\"Nope\""), std::string::npos) << missing.err;
}

TEST(SolveCommand, FailedSolveCarriesTheErrorAndBrokenParts) {
    // solveJson also checks for status 0 here, so this pins that an unsolvable circuit does not
    // fail the command. The voltage and current maps are present but empty, while the broken part
    // is still named.
    const json result = solveJson({"--circuit", "Short"});
    EXPECT_EQ(result["converged"], false);
    EXPECT_EQ(result["error"],
              "Singular matrix \xE2\x80\x94 check for floating nodes or short circuits.");
    EXPECT_EQ(result["nodeVoltages"], json::object());
    EXPECT_EQ(result["branchCurrents"], json::object());
    EXPECT_EQ(result["brokenComponentIds"], json::array({"m"}));
}

TEST(SolveCommand, IslandsSayWhatTheyAreMeasuredAgainst) {
    // A 5 V loop, a 9 V loop wired to nothing else, and a resistor wired only to an LED.
    const json result = solveJson({"--circuit", "Islands"});
    EXPECT_EQ(result["converged"], true);
    // n2 is the zero of the second loop, so n3 reads 9 against n2 and not against n0. Nodes n4 to
    // n6 get no voltage at all and are listed as unpowered instead.
    EXPECT_EQ(result["nodeVoltages"], json({{"n0", 0}, {"n1", 5}, {"n2", 0}, {"n3", 9}}));
    EXPECT_EQ(result["branchCurrents"]["r3"], 0);
    EXPECT_EQ(result["branchCurrents"]["r2"], 0.009);
    EXPECT_EQ(result["unpoweredNodeIds"], json({"n4", "n5", "n6"}));
    // Holds just the nodes measured against something other than n0, the reference node itself
    // included.
    EXPECT_EQ(result["nodeReferences"], json({{"n2", "n2"}, {"n3", "n2"}}));
    // A circuit in one piece carries neither field.
    const json loop = solveJson({"--circuit", "Loop"});
    EXPECT_FALSE(loop.contains("unpoweredNodeIds"));
    EXPECT_FALSE(loop.contains("nodeReferences"));
}

TEST(SolveCommand, AnAnswerBeyondWhatANumberHoldsIsNotReportedAsSolved) {
    // 1e308 A through a megohm overflows the node voltage.
    const json result = solveJson({"--circuit", "Overflow"});
    EXPECT_EQ(result["converged"], false);
    EXPECT_EQ(result["error"],
              "Circuit cannot be solved accurately \xE2\x80\x94 its values are too far apart "
              "(for example a huge resistance beside a closed switch).");
    EXPECT_EQ(result["nodeVoltages"], json::object());
}

TEST(SolveCommand, ACircuitOverTheSizeLimitIsRefusedAsTheSolverRefusesIt) {
    // A chain of n resistors on a battery has n + 2 unknowns.
    constexpr int LIMIT = 200000;
    ScratchFolder scratch;
    const auto atLimit =
        runCli({"solve", scratch.write("at.json", testing::chainProject(LIMIT - 2))});
    EXPECT_EQ(atLimit.status, 0) << atLimit.err;
    EXPECT_EQ(json::parse(atLimit.out, nullptr, false)["converged"], true);

    const std::string over = testing::chainProject(LIMIT - 1);
    const auto refused = runCli({"solve", scratch.write("over.json", over)});
    EXPECT_EQ(refused.status, 0) << refused.err;
    // The last resistor, beside the LED, is far below an LED resistor's range.
    EXPECT_EQ(refused.out,
              "{\"converged\":false,\"error\":\"Circuit too large to solve \xE2\x80\x94 keep it "
              "under 200,000 nodes and sources.\",\"nodeVoltages\":{},\"branchCurrents\":{},"
              "\"brokenComponentIds\":[\"r199999\"]}\n");
    EXPECT_EQ(refused.err, "");
    // An integer too wide for 64 bits makes the file one that only the full reader takes, so
    // the solver itself refuses it: the same answer.
    const std::string wide = "{\"note\":123456789012345678901234567890," + over.substr(1);
    const auto solverRefused = runCli({"solve", scratch.write("wide.json", wide)});
    EXPECT_EQ(solverRefused.status, refused.status);
    EXPECT_EQ(solverRefused.out, refused.out);
    EXPECT_EQ(solverRefused.err, refused.err);
    // A fault anywhere in the file comes before the size: the file cannot be read.
    std::string broken = over;
    // 1e400 does not fit a double, so the number cannot be read. The search relies on chainProject
    // writing "x":0 somewhere: without it find returns npos and replace throws.
    broken.replace(broken.find("\"x\":0"), 5, "\"x\":1e400");
    const std::string brokenPath = scratch.write("broken.json", broken);
    const auto unreadable = runCli({"solve", brokenPath});
    EXPECT_EQ(unreadable.status, 2);
    // rfind with position 0 matches at the very start or nowhere, so this is a starts-with test.
    // What follows the prefix is left open.
    EXPECT_EQ(unreadable.out, "");
    EXPECT_EQ(unreadable.err.rfind("voltaro-cli: " + brokenPath + ": not a JSON file", 0), 0u)
        << unreadable.err;
}

TEST(SolveCommand, UnreadableFilesExitWithStatusTwo) {
    struct Case {
        std::string file;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"solve_not_json.json", "not a JSON file"},
        {"solve_not_object.json", "not a JSON object"},
        {"solve_no_circuits.json", "no \"circuits\" list"},
        {"solve_unknown_type.json", "component mystery-part has unknown type \"fluxcapacitor\""},
        {"solve_no_such_file.json", "cannot open"},
    };
    for (const Case& c : cases) {
        auto output = runCli({"solve", dataFile(c.file)});
        EXPECT_EQ(output.status, 2) << c.file;
        EXPECT_TRUE(output.out.empty()) << c.file;
        // The whole complaint must fit on one line, so that a script can take it as one message.
        EXPECT_EQ(linesOf(output.err).size(), 1u) << output.err;
        EXPECT_NE(output.err.find(c.reason), std::string::npos) << output.err;
    }
}

TEST(SolveCommand, BadArgumentsExitWithStatusTwo) {
    // The first list spells out its type because the type of the whole braced range is deduced
    // from it. The cases are no file, two files, an option without its value, and an option solve
    // does not take.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"solve"},
          {"solve", dataFile("solve_project.json"), dataFile("solve_project.json")},
          {"solve", dataFile("solve_project.json"), "--circuit"},
          {"solve", dataFile("solve_project.json"), "--ms", "5"}}) {
        auto output = runCli(args);
        EXPECT_EQ(output.status, 2) << output.err;
        EXPECT_TRUE(output.out.empty());
        EXPECT_NE(output.err.find("usage: voltaro-cli solve FILE"), std::string::npos)
            << output.err;
    }
}

}  // namespace
}  // namespace voltaro
