// verify and verify-all: a challenge that would grade something other than its author meant is
// refused loudly, --lenient reads it as the window does, --exit-status makes a failure status 1.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "cli_test_files.h"
#include "process_runner.h"

namespace voltaro {
namespace {

using nlohmann::json;
using testing::dataFile;
using testing::linesOf;
using testing::runCli;
using testing::ScratchFolder;

// The "LED" circuit of the fixture: 5 V, 220 Ω and a red LED, about 13.9 mA.
const std::string PROJECT = dataFile("solve_project.json");

// The fields are pasted in as raw JSON, so a case can misspell a key or give a value of the wrong
// type. The reference is fixed to the first LED.
std::string expectation(const std::string& fields) {
    return R"({"ref":{"type":"led","occurrence":1},)" + fields + "}";
}
// The fixture's 13.9 mA is over the 10 mA threshold, so this expectation passes there.
const std::string LIT =
    expectation(R"("metric":"current","comparator":">","thresholdAbs":0.01,"description":"lit")");

// Wraps the expectations in a challenge with a single check and no switch settings. An empty
// string leaves the check with an empty list, which the "nothing expected" case relies on.
std::string challengeWith(const std::string& expectations, const std::string& extra = "") {
    return R"({"title":"Light it","goal":"An LED on",)" + extra +
           R"("checks":[{"description":"on","switchSettings":[],"expectations":[)" + expectations +
           "]}]}";
}

TEST(VerifyCommand, RefusesAChallengeThatWouldGradeTheWrongThing) {
    ScratchFolder scratch;
    struct Case {
        std::string name;
        std::string challenge;
        std::string reason;
    };
    // Each challenge has a fault the strict reader must name, and most messages also say where it
    // sits, counting checks and expectations from 1. The name also serves as the file name in the
    // scratch folder.
    const Case cases[] = {
        {"metric",
         challengeWith(expectation(R"("metric":"curent","comparator":">","thresholdAbs":0.01)")),
         "check 1, expectation 1: unknown metric \"curent\""},
        {"key", R"({"title":"t","goal":"g","chekcs":[]})",
         "unknown key \"chekcs\" in the challenge"},
        {"inner key",
         challengeWith(expectation(R"("metric":"current","comparator":">","treshold":0.01)")),
         "unknown key \"treshold\" in the challenge, check 1, expectation 1"},
        {"comparator",
         challengeWith(expectation(R"("metric":"current","comparator":"=>","thresholdAbs":0)")),
         "unknown comparator \"=>\""},
        {"type",
         challengeWith(
             R"({"ref":{"type":"lamp","occurrence":1},"metric":"current","comparator":">","thresholdAbs":0})"),
         "unknown part type \"lamp\""},
        {"occurrence",
         challengeWith(
             R"({"ref":{"type":"led","occurrence":0},"metric":"current","comparator":">","thresholdAbs":0})"),
         "ref.occurrence must be a whole number from 1"},
        {"threshold",
         challengeWith(expectation(R"("metric":"current","comparator":">","thresholdAbs":"1")")),
         "thresholdAbs must be a number"},
        {"no checks", R"({"title":"t","goal":"g","checks":[]})", "the challenge has no checks"},
        {"nothing expected", challengeWith(""), "check 1 expects nothing"},
        {"switch",
         R"({"checks":[{"switchSettings":[{"ref":{"type":"resistor","occurrence":1},"closed":true}],"expectations":[)" +
             LIT + "]}]}",
         "a part of type \"resistor\" is not a switch"},
        {"closed",
         R"({"checks":[{"switchSettings":[{"ref":{"type":"switch","occurrence":1},"closed":"yes"}],"expectations":[)" +
             LIT + "]}]}",
         "closed must be true or false"},
        {"wrapped", R"({"challenge":)" + challengeWith(LIT) + R"(,"note":"x"})",
         "unknown key \"challenge\" in the challenge"},
        {"not an object", "[1,2]", "not a challenge object"},
        {"project", "", "unknown key \"version\" in the challenge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty challenge stands for the project file itself, passed by mistake in the
        // challenge's place. The others are written out and stay on disk, which the lenient run
        // after the loop needs for metric.json.
        const std::string path =
            c.challenge.empty() ? PROJECT : scratch.write(c.name + ".json", c.challenge);
        const auto output = runCli({"verify", PROJECT, path});
        // Nothing is graded once the challenge is refused, so standard output stays empty and the
        // reason is a single line on standard error.
        EXPECT_EQ(output.status, 2) << output.out;
        EXPECT_EQ(output.out, "");
        ASSERT_EQ(linesOf(output.err).size(), 1u) << output.err;
        EXPECT_NE(output.err.find(c.reason), std::string::npos) << output.err;
    }
    // The Part's exact reading still grades the misspelt metric, as a voltage.
    const auto lenient = runCli({"verify", PROJECT, scratch.path("metric.json"), "--lenient"});
    EXPECT_EQ(lenient.status, 0) << lenient.err;
    // The LED's voltage of about 1.94 V is over the 0.01 meant as amperes, so the check passes
    // without looking at the current. This is the kind of wrong verdict the strict reading
    // prevents.
    EXPECT_TRUE(json::parse(lenient.out)["passed"].get<bool>());
}

TEST(VerifyCommand, ExitStatusTellsAFailedVerification) {
    ScratchFolder scratch;
    const std::string passes = scratch.write("passes.json", challengeWith(LIT));
    // The LED stands at about 1.94 V, so asking for more than 4 V fails. This challenge sits in an
    // object whose one member is "challenge", a form that is accepted; the same wrapper with a
    // "note" beside it is refused in the test above.
    const std::string fails = scratch.write(
        "fails.json",
        R"({"challenge":)" +
            challengeWith(expectation(R"("metric":"voltage","comparator":">","thresholdAbs":4)")) +
            "}");
    struct Case {
        std::string challenge;
        bool exitStatus;
        int status;
        bool passed;
    };
    // The verdict is printed in all three runs. Without --exit-status a failed verification still
    // ends with status 0, so a script has to read "passed".
    for (const Case& c :
         {Case{passes, true, 0, true}, Case{fails, false, 0, false}, Case{fails, true, 1, false}}) {
        std::vector<std::string> args{"verify", PROJECT, c.challenge};
        if (c.exitStatus) args.push_back("--exit-status");
        const auto output = runCli(args);
        EXPECT_EQ(output.status, c.status) << output.err;
        EXPECT_EQ(json::parse(output.out)["passed"], c.passed);
    }
}

TEST(VerifyCommand, VerifyAllGradesAFolderOneLinePerFile) {
    ScratchFolder scratch;
    const std::string challenge = scratch.write("challenge.json", challengeWith(LIT));
    // A single 220-ohm resistor lets the LED pass the 10 mA check. The chain of forty adds up to
    // 8800 ohms.
    const std::string lit = testing::chainProject(1, 220);
    // Forty 220 Ω resistors: far too much for 10 mA.
    const std::string dim = testing::chainProject(40, 220);
    scratch.write("class/alice.json", lit);
    scratch.write("class/bob.json", dim);
    // Cut off in the middle of the object, so it is not JSON. It must get a line of its own
    // without stopping the run.
    scratch.write("class/carol.json", "{\"version\":2");
    // Not a .json file, so it gets no line: four files in the folder, three lines of output.
    scratch.write("class/notes.txt", "not a submission");

    const auto output = runCli({"verify-all", scratch.path("class"), challenge});
    // One submission fails and one cannot be read, yet the status is 0 because --exit-status was
    // not given.
    ASSERT_EQ(output.status, 0) << output.err;
    const auto lines = linesOf(output.out);
    ASSERT_EQ(lines.size(), 3u) << output.out;
    // The lines are expected in order of file name, so each can be matched to a submission by
    // position.
    const json alice = json::parse(lines[0]);
    const json bob = json::parse(lines[1]);
    const json carol = json::parse(lines[2]);
    EXPECT_EQ(alice["file"], "alice.json");
    EXPECT_EQ(alice["passed"], true);
    EXPECT_EQ(alice["passedChecks"], 1);
    EXPECT_EQ(alice["checks"], 1);
    EXPECT_EQ(bob["file"], "bob.json");
    EXPECT_EQ(bob["passed"], false);
    EXPECT_EQ(bob["passedChecks"], 0);
    EXPECT_EQ(carol["file"], "carol.json");
    EXPECT_EQ(carol["passed"], false);
    // The parse error is carried in the submission's own line, and standard error stays empty.
    EXPECT_NE(carol["error"].get<std::string>().find("not a JSON file"), std::string::npos);
    EXPECT_EQ(output.err, "");

    // The same folder again: one failing submission is enough for status 1 when the option is
    // given.
    EXPECT_EQ(runCli({"verify-all", scratch.path("class"), challenge, "--exit-status"}).status, 1);
    // A bad challenge fails the whole run before any file is graded.
    const std::string bad = scratch.write("bad.json", R"({"checks":[],"titel":"x"})");
    const auto refused = runCli({"verify-all", scratch.path("class"), bad});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    // A folder that does not exist is a usage error with status 2, not an empty class.
    EXPECT_EQ(runCli({"verify-all", scratch.path("nowhere"), challenge}).status, 2);
}

TEST(VerifyCommand, VerifyAllGivesTheReasonVerifyPrints) {
    ScratchFolder scratch;
    const std::string challenge = scratch.write("challenge.json", challengeWith(LIT));
    struct Case {
        std::string text;
        std::string circuit;  // --circuit, when given
    };
    // Text that is not JSON, an object without circuits, an empty circuit list, and a sound
    // project asked for a circuit it does not have.
    const Case cases[] = {
        {"{\"version\":2", ""},
        {"{\"version\":2}", ""},
        {R"({"circuits":[]})", ""},
        {testing::chainProject(1, 220), "Nope"},
    };
    int folders = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80) + " " + c.circuit);
        // A folder for each case means verify-all finds one submission, so its whole output can be
        // parsed as one JSON document.
        const std::string folder = "case" + std::to_string(folders++);
        const std::string file = scratch.write(folder + "/sub.json", c.text);
        std::vector<std::string> single = {"verify", file, challenge};
        std::vector<std::string> all = {"verify-all", scratch.path(folder), challenge};
        if (!c.circuit.empty()) {
            // Both commands get the same circuit name, so they meet the same fault.
            for (auto* args : {&single, &all}) {
                args->push_back("--circuit");
                args->push_back(c.circuit);
            }
        }
        const auto alone = runCli(single);
        EXPECT_EQ(alone.status, 2);
        const std::string prefix = "voltaro-cli: " + file + ": ";
        ASSERT_EQ(alone.err.rfind(prefix, 0), 0u) << alone.err;
        // Cuts the prefix from the front and the newline from the end, which leaves the bare
        // reason to compare with the "error" member.
        const std::string reason =
            alone.err.substr(prefix.size(), alone.err.size() - prefix.size() - 1);
        const auto graded = runCli(all);
        // The same fault has a different weight in the two commands: verify ends with status 2,
        // while verify-all records it as a failed submission and ends with status 0.
        EXPECT_EQ(graded.status, 0) << graded.err;
        EXPECT_EQ(graded.err, "");
        const json line = json::parse(graded.out, nullptr, false);
        EXPECT_EQ(line["passed"], false);
        EXPECT_EQ(line["error"], reason);
    }
}

}  // namespace
}  // namespace voltaro
