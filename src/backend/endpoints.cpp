/*
 * Turns the body of a request into an answer: parse it as a JSON object, read it into the
 * endpoint's request type, then call the matching provider method. A failure in either of the
 * first two steps becomes a 400 carrying the reader's reason, and the provider is not called. The
 * path lookups work on a list built once from ENDPOINTS.
 */
#include "backend/endpoints.h"

namespace voltaro::backend {

namespace {

AiAnswer badRequest(const std::string& reason) {
    return AiAnswer::failure(400, INVALID_REQUEST, reason);
}

// Request cannot be deduced from the arguments, so callers name it. call runs only with a request
// that read accepted.
template <typename Request, typename Reader, typename Call>
AiAnswer handOver(const Json& body, Reader read, Call call) {
    Result<Request> request = read(body);
    if (!request) return badRequest(request.error());
    return call(request.value());
}

}  // namespace

// Built on first use, which C++ makes safe between threads; the reference stays valid until the
// program ends.
const std::vector<EndpointInfo>& allEndpoints() {
    static const std::vector<EndpointInfo> endpoints = [] {
        std::vector<EndpointInfo> list;
        for (const EndpointSpec& spec : ENDPOINTS) {
            list.push_back({spec.endpoint, std::string(spec.path), spec.maxBodyBytes});
        }
        return list;
    }();
    return endpoints;
}

// The match is exact, so a trailing slash or a query string finds nothing.
std::optional<EndpointInfo> endpointAt(std::string_view path) {
    for (const EndpointInfo& info : allEndpoints()) {
        if (info.path == path) return info;
    }
    return std::nullopt;
}

AiAnswer answerRequest(const AiProvider& provider, Endpoint endpoint, std::string_view body) {
    Result<Json> parsed = parseRequestObject(body);
    if (!parsed) return badRequest(parsed.error());
    const Json& json = parsed.value();
    switch (endpoint) {
        case Endpoint::Chat:
            return handOver<ChatRequest>(json, readChatRequest,
                                         [&](const auto& r) { return provider.chat(r); });
        case Endpoint::Diagnose:
            return handOver<DiagnoseRequest>(json, readDiagnoseRequest,
                                             [&](const auto& r) { return provider.diagnose(r); });
        case Endpoint::ReviewCode:
            return handOver<ReviewRequest>(json, readReviewRequest,
                                           [&](const auto& r) { return provider.reviewCode(r); });
        case Endpoint::Narrate:
            return handOver<NarrateRequest>(json, readNarrateRequest,
                                            [&](const auto& r) { return provider.narrate(r); });
        case Endpoint::GenerateChallenge:
            return handOver<ChallengeRequest>(json, readChallengeRequest, [&](const auto& r) {
                return provider.generateChallenge(r);
            });
        case Endpoint::ReconstructCircuit:
            return handOver<PhotoRequest>(json, readPhotoRequest, [&](const PhotoRequest& r) {
                // The photo's size is known only after reading. The message spells the limit out
                // and must change together with MAX_PHOTO_BYTES.
                if (r.imageBytes > MAX_PHOTO_BYTES) {
                    return AiAnswer::failure(413, PAYLOAD_TOO_LARGE,
                                             "The photo is larger than 6000000 bytes.");
                }
                return provider.reconstructCircuit(r);
            });
    }
    // Reached only by a value outside the cases; without a default, compilers can warn when a new
    // endpoint has no case.
    return badRequest("Unknown endpoint.");
}

}  // namespace voltaro::backend
