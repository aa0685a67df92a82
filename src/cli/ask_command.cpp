/*
 * Sends one user question plus a summary of the chosen circuit to the backend's chat call and
 * prints the reply, ending with status 2 when the arguments or circuit cannot be used and 1 when
 * no usable reply comes back.
 */
#include <iostream>

#include "ai/ai_errors.h"
#include "analysis/circuit_summary.h"
#include "backend_call.h"
#include "command_registry.h"

namespace voltaro::cli {

namespace {

constexpr const char* ASK_USAGE = "ask FILE QUESTION [--circuit ID_OR_NAME]";

int runAsk(const std::vector<std::string>& args) {
    auto input = readCircuitAndText("ask", ASK_USAGE, "QUESTION", args);
    if (!input) return 2;
    const std::string summary = summarizeCircuit(input->chosen.circuit().circuit);
    const ApiResult result = callBackend([&](ApiClient& client, ApiCompletion done) {
        client.apiAiChat({ChatMessage{"user", input->text}}, summary, std::move(done));
    });
    // A successful answer without a reply text also becomes nullopt, so it ends as a failure.
    auto reply = result.ok() ? result.textField("reply") : std::nullopt;
    if (!reply) return backendFailure(describeAiError(result));
    std::cout << *reply << "\n";
    return 0;
}

}  // namespace

VOLTARO_CLI_COMMAND("ask", ASK_USAGE,
                    "Asks the AI assistant a question about the circuit and prints the reply.",
                    runAsk);

}  // namespace voltaro::cli
