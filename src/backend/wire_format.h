#pragma once
// The six endpoints' request and answer fields, read from and checked against what a client
// or a model sent. Every reader is total: bad input gives an error text, never a throw.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/result.h"

namespace voltaro::backend {

using Json = nlohmann::ordered_json;

// A photo may be 6 000 000 bytes; its data URL is a third longer.
inline constexpr std::size_t MAX_PHOTO_BYTES = 6'000'000;
// Room for the Base64 of the largest photo plus its media type and the JSON around it.
inline constexpr std::size_t MAX_PHOTO_BODY_BYTES = 8'000'000 + 4096;
// Every other endpoint carries texts only; a long chat with a 60-part summary is far below.
inline constexpr std::size_t MAX_TEXT_BODY_BYTES = 1'000'000;
// Deeper nesting than any request of the wire format needs is refused before parsing.
inline constexpr std::size_t MAX_REQUEST_DEPTH = 32;

struct ChatMessage {
    std::string role;  // "user" or "assistant"
    std::string content;
};

struct ChatRequest {
    std::vector<ChatMessage> messages;
    std::string circuitSummary;
};

struct FindingText {
    std::string severity;
    std::string message;
};

struct DiagnoseRequest {
    std::string circuitSummary;
    std::vector<FindingText> findings;
};

struct ReviewRequest {
    std::string code;
};

struct NarrateRequest {
    std::vector<std::string> events;
    std::string circuitSummary;
};

struct ChallengeRequest {
    std::string goal;
    std::string circuitSummary;
};

struct PhotoRequest {
    std::string imageDataUrl;
    std::string mediaType;  // from the data URL, e.g. "image/jpeg"
    std::size_t imageBytes = 0;
};

// Parses a request body (or a model's JSON answer) into a JSON object: error when it is not
// JSON, not an object, or nested deeper than MAX_REQUEST_DEPTH.
Result<Json> parseRequestObject(std::string_view body);

Result<ChatRequest> readChatRequest(const Json& body);
Result<DiagnoseRequest> readDiagnoseRequest(const Json& body);
Result<ReviewRequest> readReviewRequest(const Json& body);
Result<NarrateRequest> readNarrateRequest(const Json& body);
Result<ChallengeRequest> readChallengeRequest(const Json& body);
// The data URL's size is checked by the caller (413), so this only reads its form.
Result<PhotoRequest> readPhotoRequest(const Json& body);

// The number of bytes a standard Base64 text decodes to; none when it is not Base64.
std::optional<std::size_t> base64DecodedSize(std::string_view text);

// A challenge object checked against the wire format and the catalogue: the result holds
// only the wire's fields, in wire order.
Result<Json> validateChallenge(const Json& challenge);
// A reconstruction object checked the same way: known types, connections naming listed
// components and terminals the created part has.
Result<Json> validateReconstruction(const Json& reconstruction);

// {"error": code, "message": message}: the body of every failure answer.
Json errorBody(std::string_view code, std::string_view message);

}  // namespace voltaro::backend
