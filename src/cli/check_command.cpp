/*
 * Loads one sketch into a BoardRuntime and turns the outcome into an exit status: 0 with ok, 1
 * with the compile error, 2 when the arguments are wrong or the file cannot be read. The compile
 * error goes to standard output, usage and read failures to standard error.
 */
#include <iostream>

#include "cli_common.h"
#include "command_registry.h"
#include "runtime/board_runtime.h"

namespace voltaro::cli {

namespace {

constexpr const char* CHECK_USAGE = "check FILE.ino";

int runCheck(const std::vector<std::string>& args) {
    ParsedArgs parsed = parseArgs(args, {});
    if (parsed.error.empty()) parsed.error = requireOneFile(parsed, "FILE.ino");
    if (!parsed.error.empty()) return usageError("check", CHECK_USAGE, parsed.error);
    auto code = readTextFile(parsed.positional.front());
    if (!code) return 2;
    // Loading runs the top-level declarations too, so this finds every error a board would.
    BoardRuntime board(*code);
    if (const auto& error = board.getCompileError()) {
        std::cout << *error << "\n";
        return 1;
    }
    std::cout << "ok\n";
    return 0;
}

}  // namespace

VOLTARO_CLI_COMMAND("check", CHECK_USAGE,
                    "Compiles a sketch and prints ok or the compile error (status 1).", runCheck);

}  // namespace voltaro::cli
