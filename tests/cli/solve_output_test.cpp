// The solve result written straight to text against the tree every other command prints:
// the same bytes for every result, so that solve's output did not change with its writer.

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/solver.h"
#include "model/files/project_file.h"
#include "output_json.h"

namespace voltaro {
namespace {

namespace fs = std::filesystem;

// The reference text. An indent of -1 keeps it on one line, false leaves non-ASCII characters
// unescaped, and the replace handler swaps invalid UTF-8 for the replacement character where the
// default would throw.
std::string treeLine(const SolveResult& result) {
    return cli::solveResultToJson(result).dump(-1, ' ', false,
                                               nlohmann::ordered_json::error_handler_t::replace);
}

std::string writtenLine(const SolveResult& result) {
    std::string out;
    cli::writeSolveResult(out, result);
    return out;
}

TEST(SolveOutput, WritesTheTreesBytesForEveryExampleAndFixture) {
    // Counts the circuits compared, so that a wrong folder or a reader that rejects everything
    // cannot let the test pass with nothing checked.
    int solved = 0;
    for (const char* folder : {VOLTARO_EXAMPLES_DIR, VOLTARO_TEST_DATA_DIR}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() != ".json") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            const auto file = parseProjectExport(text.str(), ProjectFileRules::Lenient);
            // A JSON file that does not read as a project, even leniently, has no circuit to
            // compare and is passed over.
            if (!file) continue;
            for (const auto& circuit : file->circuits) {
                SCOPED_TRACE(entry.path().string() + " " + circuit.id);
                const SolveResult result = solveCircuit(circuit.circuit);
                EXPECT_EQ(writtenLine(result), treeLine(result));
                ++solved;
            }
        }
    }
    EXPECT_GT(solved, 10);
}

TEST(SolveOutput, WritesOddNumbersAndTextsAsTheTreeDoes) {
    const double inf = std::numeric_limits<double>::infinity();
    SolveResult odd;
    // NaN and the infinities have no JSON form, -0.0 has a sign to keep or lose, and 5e-324 is the
    // smallest double. 9007199254740993 is 2^53 + 1, which a double rounds to 9007199254740992. In
    // byte order "n10" comes before "n2".
    odd.nodeVoltages = {{"n0", 0.0},
                        {"n1", std::numeric_limits<double>::quiet_NaN()},
                        {"n10", inf},
                        {"n2", -inf},
                        {"n3", -0.0},
                        {"n4", 5e-324},
                        {"n5", 9007199254740993.0},
                        {"n6", 1.0 / 3}};
    // Keys that are empty, need escaping, hold valid multi-byte characters, or are not valid
    // UTF-8, as the 0xff byte is not.
    odd.branchCurrents = {
        {"", 1},        {"a\"b\\c", 2},     {"tab\there", 3}, {"\x01", 4}, {"caf\xc3\xa9", 5},
        {"bad\xff", 6}, {"\xe2\x80\x94", 7}};
    odd.brokenComponentIds = {"a\"b\\c", "bad\xfe"};
    SolveResult failed;
    failed.converged = false;
    failed.error = SINGULAR_MATRIX_ERROR;
    failed.brokenComponentIds = {"r"};
    SolveResult islands;
    islands.nodeVoltages = {{"n0", 0}, {"n2", 9}};
    islands.unpoweredNodeIds = {"n4", "n5"};
    islands.nodeReferences = {{"n2", "n2"}, {"n3", "n2"}};
    // The default result covers empty maps, the failed one the error member, and the last one the
    // two members for separate islands.
    for (const SolveResult& result : {SolveResult{}, odd, failed, islands}) {
        EXPECT_EQ(writtenLine(result), treeLine(result));
    }
}

}  // namespace
}  // namespace voltaro
