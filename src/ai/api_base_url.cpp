#include "ai/api_base_url.h"

#include <cstdlib>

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

}  // namespace voltaro
