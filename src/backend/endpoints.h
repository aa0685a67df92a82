#pragma once
// How a request body to one of the endpoints (the ENDPOINTS table of the wire format)
// becomes an answer: read, checked, handed to the provider.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/provider.h"

namespace voltaro::backend {

struct EndpointInfo {
    Endpoint endpoint;
    std::string path;
    std::size_t maxBodyBytes;
};

const std::vector<EndpointInfo>& allEndpoints();
std::optional<EndpointInfo> endpointAt(std::string_view path);

// The answer to one request: 400 "invalid_request" for a body the wire format does not
// allow, 413 "payload_too_large" for a photo over MAX_PHOTO_BYTES, else the provider's.
AiAnswer answerRequest(const AiProvider& provider, Endpoint endpoint, std::string_view body);

}  // namespace voltaro::backend
