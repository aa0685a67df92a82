/*
 * Turns the argument list and the environment, read through the given lookup, into one
 * configuration, or into an error for the first bad value met. Arguments come first, as pairs of
 * flag and value laid over the defaults of the server options. The provider's URL then decides
 * whether the rest of the environment counts: without one the result has no LLM settings, and the
 * other variables are neither read nor checked.
 */
#include "backend/backend_config.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "ai/api_client.h"

namespace voltaro::backend {

namespace {

// The whole text must be the number: "60s", " 60", "+60" and the empty string give none, as does a
// value too large for long long.
std::optional<long long> wholeNumber(const std::string& text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "HOST:PORT", or "[V6]:PORT".
bool readListen(const std::string& text, ServerOptions& server) {
    std::string host;
    std::string port;
    // "[::1]:8080" has its "]:" at index 4, so the host is the 3 characters "::1" and the port
    // text starts at index 6.
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find("]:");
        if (close == std::string::npos) return false;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const auto colon = text.rfind(':');
        if (colon == std::string::npos) return false;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    // Port 0 passes, as the system then picks one. The options are written only once both parts
    // hold, so a failure leaves them as they were.
    auto number = wholeNumber(port);
    if (host.empty() || !number || *number < 0 || *number > 65535) return false;
    server.host = host;
    server.port = static_cast<int>(*number);
    return true;
}

}  // namespace

Result<BackendConfig> readBackendConfig(const std::vector<std::string>& args,
                                        const EnvironmentLookup& environment) {
    BackendConfig config;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (i + 1 >= args.size() || (arg != "--listen" && arg != "--rate-per-minute")) {
            return Result<BackendConfig>::failure(arg == "--listen" || arg == "--rate-per-minute"
                                                      ? arg + " needs a value"
                                                      : "unknown argument " + arg);
        }
        // Stepping i here keeps the value from being read as the next flag. A flag given twice
        // keeps its last value.
        const std::string& value = args[++i];
        if (arg == "--listen" && !readListen(value, config.server)) {
            return Result<BackendConfig>::failure("--listen takes HOST:PORT, not " + value);
        }
        // 90 gives 90 requests at once and 1.5 back per second. Dividing by 60.0 keeps the
        // fraction: in whole numbers a rate of 1 would come back at 0.
        if (arg == "--rate-per-minute") {
            auto rate = wholeNumber(value);
            if (!rate || *rate < 1 || *rate > 1'000'000) {
                return Result<BackendConfig>::failure(
                    "--rate-per-minute takes a whole number from 1, not " + value);
            }
            // A minute's worth may come at once; then they come back steadily.
            config.server.rateLimit = {static_cast<double>(*rate), *rate / 60.0};
        }
    }

    auto url = environment("VOLTARO_LLM_URL");
    if (!url || trimmed(*url).empty()) return Result<BackendConfig>::success(std::move(config));
    LlmSettings llm;
    llm.url = trimmed(*url);
    if (llm.url.rfind("http://", 0) != 0 && llm.url.rfind("https://", 0) != 0) {
        return Result<BackendConfig>::failure(
            "VOLTARO_LLM_URL must start with http:// or https://");
    }
    llm.model = trimmed(environment("VOLTARO_LLM_MODEL").value_or(""));
    // A key given directly wins over the key file, and a blank one counts as not set.
    if (auto key = environment("VOLTARO_LLM_API_KEY"); key && !trimmed(*key).empty()) {
        llm.apiKey = trimmed(*key);
    } else if (auto file = environment("VOLTARO_LLM_API_KEY_FILE"); file && !file->empty()) {
        std::ifstream in(*file, std::ios::binary);
        std::stringstream text;
        if (in.is_open()) text << in.rdbuf();
        if (!in.is_open() || in.bad()) {
            return Result<BackendConfig>::failure(
                "cannot read the key file named by "
                "VOLTARO_LLM_API_KEY_FILE: " +
                *file);
        }
        // Trimming drops the line break that usually ends a text file, which would otherwise
        // become part of the key.
        llm.apiKey = trimmed(text.str());
    }
    // Unset keeps the default of LlmSettings, but set and blank is an error. The upper limit,
    // 3,600,000 ms, fits an int.
    if (auto timeout = environment("VOLTARO_LLM_TIMEOUT_SECONDS")) {
        auto seconds = wholeNumber(trimmed(*timeout));
        if (!seconds || *seconds < 1 || *seconds > 3600) {
            return Result<BackendConfig>::failure(
                "VOLTARO_LLM_TIMEOUT_SECONDS takes a whole number of seconds from 1 to 3600");
        }
        llm.timeoutMs = static_cast<int>(*seconds * 1000);
    }
    config.llm = std::move(llm);
    return Result<BackendConfig>::success(std::move(config));
}

}  // namespace voltaro::backend
