// Inputs that are not regular files have no size to refuse them by: the bytes actually read
// are bounded, so a device, a FIFO or an endless pipe ends with the size error instead of
// filling memory.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "ai/reconstruction.h"
#include "cli_test_files.h"
#include "process_runner.h"

namespace voltaro {
namespace {

using testing::linesOf;
using testing::runShell;
using testing::ScratchFolder;

const std::string TOO_LARGE = "the file is larger than 1000000000 bytes";

TEST(InputBounds, EndlessInputsEndWithTheSizeError) {
    ScratchFolder scratch;
    const std::string fifo = scratch.path("endless.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string quotedFifo = testing::shellQuoted(fifo);
    struct Case {
        std::string script;
        std::string where;  // how the message names the input
    };
    const Case cases[] = {
        {"\"$CLI\" solve /dev/zero", "/dev/zero"},
        {"\"$CLI\" verify /dev/zero /dev/zero", "/dev/zero"},
        {"yes 2>/dev/null | \"$CLI\" check -", "standard input"},
        {"yes 2>/dev/null | \"$CLI\" check /dev/stdin", "/dev/stdin"},
        {"yes '{\"version\":2,' 2>/dev/null | \"$CLI\" run -", "standard input"},
        // The writer is ended by SIGPIPE once the reader has gone.
        {"cat /dev/zero > " + quotedFifo + " 2>/dev/null & \"$CLI\" diagnose " + quotedFifo +
             "; status=$?; wait; exit $status",
         fifo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const auto output = runShell(c.script);
        EXPECT_EQ(output.status, 2) << output.err;
        ASSERT_EQ(linesOf(output.err).size(), 1u) << output.err;
        EXPECT_EQ(output.err, "voltaro-cli: " + c.where + ": " + TOO_LARGE + "\n");
        EXPECT_EQ(output.out, "");
    }
}

TEST(InputBounds, APhotoFromAPipeIsCutOffAtItsOwnLimit) {
    // Refused before anything is sent, as an oversized photo file is: no backend is needed.
    const auto output =
        runShell("VOLTARO_API_BASE_URL=http://127.0.0.1:9 \"$CLI\" photo /dev/zero");
    EXPECT_EQ(output.status, 1) << output.err;
    EXPECT_EQ(output.err, std::string(PHOTO_TOO_LARGE_MESSAGE) + "\n");
}

}  // namespace
}  // namespace voltaro
