#pragma once
// How voltaro-backend is started: its command line and the VOLTARO_LLM_* variables.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backend/backend_server.h"
#include "backend/llm_provider.h"
#include "model/result.h"

namespace voltaro::backend {

inline constexpr const char* BACKEND_USAGE =
    "usage: voltaro-backend [--listen HOST:PORT] [--rate-per-minute N]\n"
    "  --listen HOST:PORT    address to serve on (default 127.0.0.1:8787; port 0 picks one)\n"
    "  --rate-per-minute N   requests each client may make per minute (default 60)\n"
    "Provider: offline, unless VOLTARO_LLM_URL names a chat-completions server; then also\n"
    "VOLTARO_LLM_MODEL, VOLTARO_LLM_API_KEY or VOLTARO_LLM_API_KEY_FILE, and\n"
    "VOLTARO_LLM_TIMEOUT_SECONDS (default 60).\n";

struct BackendConfig {
    ServerOptions server;
    std::optional<LlmSettings> llm;  // none: the offline provider
};

// The environment, one variable at a time (none when it is not set).
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// args are the arguments after the program name. The error never holds the key.
Result<BackendConfig> readBackendConfig(const std::vector<std::string>& args,
                                        const EnvironmentLookup& environment);

}  // namespace voltaro::backend
