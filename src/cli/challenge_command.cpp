#include <iostream>

#include "ai/ai_errors.h"
#include "analysis/circuit_summary.h"
#include "backend_call.h"
#include "command_registry.h"

namespace voltaro::cli {

namespace {

constexpr const char* CHALLENGE_USAGE = "challenge FILE GOAL [--circuit ID_OR_NAME]";

int runChallenge(const std::vector<std::string>& args) {
    auto input = readCircuitAndText("challenge", CHALLENGE_USAGE, "GOAL", args);
    if (!input) return 2;
    const std::string summary = summarizeCircuit(input->chosen.circuit().circuit);
    const ApiResult result = callBackend([&](ApiClient& client, ApiCompletion done) {
        client.apiGenerateChallenge(input->text, summary, std::move(done));
    });
    if (!result.ok()) return backendFailure(describeChallengeError(result));
    auto challenge = result.answer().find("challenge");
    // An answer without a challenge object is one the command cannot use.
    if (challenge == result.answer().end() || !challenge->is_object()) {
        return backendFailure(describeChallengeError(result));
    }
    // As received, so that verify reads exactly what the backend wrote.
    printJsonLine(*challenge);
    return 0;
}

}  // namespace

VOLTARO_CLI_COMMAND("challenge", CHALLENGE_USAGE,
                    "Asks the AI backend for a challenge towards GOAL and prints it as JSON.",
                    runChallenge);

}  // namespace voltaro::cli
