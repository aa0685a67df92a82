#include <iostream>

#include "challenge_input.h"
#include "cli_common.h"
#include "command_registry.h"

namespace voltaro::cli {

namespace {

constexpr const char* VERIFY_USAGE =
    "verify FILE CHALLENGE.json [--circuit ID_OR_NAME] [--lenient] [--exit-status]";

int runVerify(const std::vector<std::string>& args) {
    ParsedArgs parsed = parseArgs(args, {"circuit"}, {"lenient", "exit-status"});
    if (parsed.error.empty() && parsed.positional.size() != 2) {
        parsed.error =
            parsed.positional.size() < 2 ? "missing FILE or CHALLENGE.json" : "too many arguments";
    }
    if (parsed.error.empty() && parsed.positional[0] == STDIN_PATH &&
        parsed.positional[1] == STDIN_PATH) {
        parsed.error = "standard input can be only one of FILE and CHALLENGE.json";
    }
    if (!parsed.error.empty()) return usageError("verify", VERIFY_USAGE, parsed.error);

    // The challenge first: a bad one is refused before any circuit is read or solved.
    auto challenge = readChallengeFile(parsed.positional[1], parsed.has("lenient"));
    if (!challenge) return 2;
    auto chosen = openChosenCircuit(parsed.positional[0], parsed.last("circuit").value_or(""));
    if (!chosen) return 2;
    const VerificationResult verification = verifyChallenge(*challenge, chosen->circuit().circuit);
    printJsonLine(verificationToJson(verification));
    // As jq -e does: a script can tell a failed verification by the status alone.
    return parsed.has("exit-status") && !verification.passed ? 1 : 0;
}

}  // namespace

VOLTARO_CLI_COMMAND("verify", VERIFY_USAGE,
                    "Verifies a challenge against the circuit locally and prints each check's "
                    "result; --exit-status makes a failure status 1.",
                    runVerify);

}  // namespace voltaro::cli
