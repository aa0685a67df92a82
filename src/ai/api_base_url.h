#pragma once

#include <string>
#include <string_view>

namespace voltaro {

inline constexpr const char* API_BASE_URL_VARIABLE = "VOLTARO_API_BASE_URL";

// The backend address fixed at build time.
std::string builtInApiBaseUrl();
// The address to use: the environment variable when it is set and not empty, otherwise the
// built-in one. Read once per call; the window and voltaro-cli call it at start-up.
std::string apiBaseUrl();
// Paths are appended directly, so trailing "/" are dropped.
std::string normalizedBaseUrl(std::string_view url);
// Whether the address can be sent to at all: "http://" or "https://" and a host.
bool isUsableBaseUrl(std::string_view url);
// Whether its host is this machine (127.0.0.1, localhost, ::1), where voltaro-backend runs.
bool isLocalBaseUrl(std::string_view url);

}  // namespace voltaro
