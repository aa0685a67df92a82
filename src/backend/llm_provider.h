#pragma once
// Answers from any server that speaks the chat-completions HTTP API (local model servers and
// hosted services alike). The key goes only into the Authorization header: it is never
// logged and never part of an answer.

#include <functional>
#include <memory>
#include <string>

#include "backend/provider.h"

namespace voltaro::backend {

struct LlmSettings {
    // ".../v1" or the whole ".../v1/chat/completions" address.
    std::string url;
    std::string model;   // may be empty for servers that serve one model
    std::string apiKey;  // may be empty for local servers
    // The most one model request may take, from sending to the last byte.
    int timeoutMs = 60000;
};

// The most one backend request may spend on the model, retries included: under the window
// client's own 120 s limit, so the backend's answer (an error at worst) always arrives.
inline constexpr int BACKEND_REQUEST_DEADLINE_MS = 100'000;

// Receives one line about a failure of the model server (never a body, a key or a URL).
using LogSink = std::function<void(const std::string& line)>;

// The address requests go to: the given one, with "/chat/completions" added to its path
// when it is missing; a query stays at the end.
std::string chatCompletionsUrl(const std::string& url);

std::unique_ptr<AiProvider> makeLlmProvider(LlmSettings settings, LogSink log);

}  // namespace voltaro::backend
