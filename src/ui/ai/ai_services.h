#pragma once
// The window's assistant: the scoped HTTP client to the backend, the API client on it and the
// one assistant store, and the dialogs and blocks built on them.

#include <functional>
#include <string>

#include "ai/ai_store.h"
#include "ai/api_client.h"
#include "net/scoped_http_client.h"
#include "state/circuit_store.h"
#include "state/clock.h"

namespace voltaro {

class DialogFrame;
class InspectorPanel;
enum class DialogId;

struct AiServices {
    // baseUrl: apiBaseUrl() in the window (the environment variable, or the built-in address).
    explicit AiServices(const std::string& baseUrl);

    ScopedHttpClient transport;
    ApiClient client;
    AiStore store;
};

// Fills the four AI frames and puts "Explain with AI" under the Diagnostics divider.
void installAiDialogs(AiServices& ai, CircuitStore& circuit, const Clock& clock,
                      const std::function<DialogFrame*(DialogId)>& frameOf);

// Puts "Review with AI" into the sketch section of every board the inspector shows.
void installReviewBlock(AiServices& ai, CircuitStore& circuit, InspectorPanel& inspector);

}  // namespace voltaro
