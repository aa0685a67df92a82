// Out of memory under an address-space limit: every command that reads a project ends with one
// line on standard error and status 3 (or finishes), never with an abort and a core dump.
#include <gtest/gtest.h>

#include <string>

#include "cli_test_files.h"
#include "process_runner.h"

namespace voltaro {
namespace {

using testing::linesOf;
using testing::runShell;
using testing::ScratchFolder;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;  // the sanitizer's shadow memory cannot live under a limit
#else
constexpr bool SANITIZED = false;
#endif

TEST(OutOfMemory, SolveRunAndVerifyEndWithStatusThreeAtEverySize) {
    if (SANITIZED) GTEST_SKIP() << "an address-space limit does not fit the sanitizers";
    if (runShell("command -v prlimit").status != 0) GTEST_SKIP() << "prlimit is not installed";
    ScratchFolder scratch;
    const std::string project =
        testing::shellQuoted(scratch.write("chain.json", testing::chainProject(40000)));
    const std::string challenge = testing::shellQuoted(scratch.write(
        "challenge.json",
        R"({"title":"t","goal":"g","checks":[{"description":"lit","switchSettings":[],)"
        R"("expectations":[{"ref":{"type":"led","occurrence":1},"metric":"current",)"
        R"("comparator":">","thresholdAbs":0,"description":"on"}]}]})"));
    const std::string commands[] = {"solve " + project, "run " + project + " --ms 200",
                                    "verify " + project + " " + challenge};
    int outOfMemory = 0;
    // From too little to hold the file's tree to enough for some commands to finish.
    for (int megabytes : {90, 120, 160, 220, 300}) {
        for (const std::string& command : commands) {
            const std::string script = "prlimit --as=" + std::to_string(megabytes * 1024 * 1024) +
                                       " \"$CLI\" " + command + " > /dev/null";
            SCOPED_TRACE(script);
            const auto output = runShell(script);
            if (output.status == 0) continue;
            ++outOfMemory;
            EXPECT_EQ(output.status, 3) << output.err;
            const std::string name = command.substr(0, command.find(' '));
            EXPECT_EQ(output.err, "voltaro-cli " + name +
                                      ": not enough memory to finish (the input is too large)\n");
            EXPECT_EQ(linesOf(output.err).size(), 1u);
        }
    }
    EXPECT_GT(outOfMemory, 0) << "no limit was small enough to run out";
}

}  // namespace
}  // namespace voltaro
