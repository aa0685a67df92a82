#pragma once
// What the AI commands share: one backend request through the window's own scoped client,
// waited for on a Qt event loop, and the FILE-plus-text argument form.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ai/api_client.h"
#include "cli_common.h"

namespace voltaro::cli {

// Sends one request to the backend at apiBaseUrl() and waits for its outcome.
ApiResult callBackend(const std::function<void(ApiClient& client, ApiCompletion done)>& call);

// The feature's failure sentence on standard error; returns exit status 1.
int backendFailure(const std::string& message);

// For "COMMAND FILE TEXT [--circuit ID_OR_NAME]": the circuit and the text, trimmed. None
// once the reason has been printed (exit status 2); an empty text is a usage error.
struct CircuitAndText {
    ChosenCircuit chosen;
    std::string text;
};
std::optional<CircuitAndText> readCircuitAndText(const std::string& command,
                                                 const std::string& usage,
                                                 const std::string& textName,
                                                 const std::vector<std::string>& args);

}  // namespace voltaro::cli
