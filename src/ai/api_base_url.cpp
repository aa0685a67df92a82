/*
 * Chooses the backend address, from the environment or from the build, and tells whether it can be
 * used and whether it is local. Both tests go through hostOf, where an empty host stands for an
 * unusable address.
 */
#include "ai/api_base_url.h"

#include <cstdlib>

#include "model/ascii_text.h"

#ifndef VOLTARO_API_BASE_URL
#define VOLTARO_API_BASE_URL "http://127.0.0.1:8787"
#endif

namespace voltaro {

std::string builtInApiBaseUrl() {
    return normalizedBaseUrl(VOLTARO_API_BASE_URL);
}

std::string apiBaseUrl() {
    const char* fromEnvironment = std::getenv(API_BASE_URL_VARIABLE);
    if (fromEnvironment && *fromEnvironment) return normalizedBaseUrl(fromEnvironment);
    return builtInApiBaseUrl();
}

std::string normalizedBaseUrl(std::string_view url) {
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    return std::string(url);
}

namespace {

// The host of a usable address, without brackets, user or port; empty otherwise.
std::string hostOf(std::string_view url) {
    const std::string text = asciiLowered(url);
    std::string_view rest = text;
    if (rest.substr(0, 7) == "http://") {
        rest.remove_prefix(7);
    } else if (rest.substr(0, 8) == "https://") {
        rest.remove_prefix(8);
    } else {
        return {};
    }
    // The path is cut off before the search for "@", so that an "@" in the path is not taken for
    // the end of the user part.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    if (rest.find_first_of(" \t\r\n") != std::string_view::npos) return {};
    // A bracketed IPv6 host contains colons, so it is handled before the cut at ":"; "[::1]:8787"
    // gives "::1".
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        return close == std::string_view::npos ? std::string()
                                               : std::string(rest.substr(1, close - 1));
    }
    return std::string(rest.substr(0, rest.find(':')));
}

}  // namespace

bool isUsableBaseUrl(std::string_view url) {
    return !hostOf(url).empty();
}

bool isLocalBaseUrl(std::string_view url) {
    const std::string host = hostOf(url);
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

}  // namespace voltaro
