#pragma once
// The AI endpoints' wire format, the one description both sides use: the window's client
// builds requests and reads answers with it, voltaro-backend reads requests, checks a model's
// answers and builds its own with it. Every reader is total: bad input gives an error text,
// never a throw.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/result.h"

namespace voltaro {

using AiJson = nlohmann::ordered_json;

enum class Endpoint { Chat, Diagnose, ReviewCode, Narrate, GenerateChallenge, ReconstructCircuit };

// A photo may be 6 000 000 bytes (decimal); a file of exactly that size is accepted.
inline constexpr std::size_t MAX_PHOTO_BYTES = 6'000'000;
// Room for the Base64 of the largest photo plus its media type and the JSON around it.
inline constexpr std::size_t MAX_PHOTO_BODY_BYTES = 8'000'000 + 4096;
// Every other endpoint carries texts only; a long chat with a 60-part summary is far below.
inline constexpr std::size_t MAX_TEXT_BODY_BYTES = 1'000'000;
// Deeper nesting than any request of the wire format needs is refused before parsing.
inline constexpr std::size_t MAX_REQUEST_DEPTH = 32;

struct EndpointSpec {
    Endpoint endpoint;
    std::string_view path;
    // The answer's field the client reads; empty when it reads the whole answer.
    std::string_view answerField;
    std::size_t maxBodyBytes;
};

// One row per endpoint, in the order of Endpoint.
inline constexpr std::array<EndpointSpec, 6> ENDPOINTS = {{
    {Endpoint::Chat, "/api/ai/chat", "reply", MAX_TEXT_BODY_BYTES},
    {Endpoint::Diagnose, "/api/ai/diagnose", "explanation", MAX_TEXT_BODY_BYTES},
    {Endpoint::ReviewCode, "/api/ai/review-code", "review", MAX_TEXT_BODY_BYTES},
    {Endpoint::Narrate, "/api/ai/narrate", "narration", MAX_TEXT_BODY_BYTES},
    {Endpoint::GenerateChallenge, "/api/ai/generate-challenge", "challenge", MAX_TEXT_BODY_BYTES},
    {Endpoint::ReconstructCircuit, "/api/ai/reconstruct-circuit", "", MAX_PHOTO_BODY_BYTES},
}};

constexpr bool endpointsInOrder() {
    for (std::size_t i = 0; i < ENDPOINTS.size(); ++i) {
        if (static_cast<std::size_t>(ENDPOINTS[i].endpoint) != i) return false;
    }
    return true;
}
static_assert(endpointsInOrder(), "each ENDPOINTS row sits at its Endpoint's index");

constexpr const EndpointSpec& endpointSpec(Endpoint endpoint) {
    return ENDPOINTS[static_cast<std::size_t>(endpoint)];
}

inline constexpr std::string_view CHAT_PATH = endpointSpec(Endpoint::Chat).path;
inline constexpr std::string_view DIAGNOSE_PATH = endpointSpec(Endpoint::Diagnose).path;
inline constexpr std::string_view REVIEW_CODE_PATH = endpointSpec(Endpoint::ReviewCode).path;
inline constexpr std::string_view NARRATE_PATH = endpointSpec(Endpoint::Narrate).path;
inline constexpr std::string_view GENERATE_CHALLENGE_PATH =
    endpointSpec(Endpoint::GenerateChallenge).path;
inline constexpr std::string_view RECONSTRUCT_CIRCUIT_PATH =
    endpointSpec(Endpoint::ReconstructCircuit).path;

// The error codes of a failure answer that the client gives a meaning to.
inline constexpr std::string_view RATE_LIMITED = "rate_limited";
inline constexpr std::string_view AI_UNAVAILABLE = "ai_unavailable";
inline constexpr std::string_view AI_INVALID_RESPONSE = "ai_invalid_response";
inline constexpr std::string_view REQUEST_FAILED = "request_failed";
inline constexpr std::string_view INVALID_REQUEST = "invalid_request";
inline constexpr std::string_view PAYLOAD_TOO_LARGE = "payload_too_large";
// A backend without a model has no challenge for the goal; its message says which it has.
inline constexpr std::string_view NO_MATCHING_CHALLENGE = "no_matching_challenge";

// What a challenge's expectation can measure: a part's current, the voltage across its first
// two terminals, or the characters of lit text an OLED display shows (while a board draws
// on it).
inline constexpr std::array<std::string_view, 3> CHALLENGE_METRICS = {"current", "voltage",
                                                                      "oledText"};
inline constexpr std::string_view OLED_TEXT_METRIC = CHALLENGE_METRICS[2];
bool isChallengeMetric(std::string_view metric);
// "\"current\", \"voltage\" or \"oledText\"", for messages.
std::string challengeMetricList();
// The comparisons an expectation can make.
inline constexpr std::array<std::string_view, 4> CHALLENGE_COMPARATORS = {">", "<", ">=", "<="};
bool isChallengeComparator(std::string_view comparator);

struct ChatMessage {
    std::string role;  // "user" or "assistant"
    std::string content;

    bool operator==(const ChatMessage&) const = default;
};

struct FindingText {
    std::string severity;
    std::string message;

    bool operator==(const FindingText&) const = default;
};

struct ChatRequest {
    std::vector<ChatMessage> messages;  // oldest first, ending with the user's new message
    std::string circuitSummary;
    // The live state beside the summary (chatContext); sent only when not empty.
    std::string circuitContext;
};

// A board's sketch, so that an explanation can tell which of its pins matter.
struct BoardSketch {
    std::string id;  // the board's component id
    std::string code;

    bool operator==(const BoardSketch&) const = default;
};

struct DiagnoseRequest {
    std::string circuitSummary;
    std::vector<FindingText> findings;
    // Sent only when not empty.
    std::vector<BoardSketch> sketches;
};

struct ReviewRequest {
    std::string code;
};

struct NarrateRequest {
    std::vector<std::string> events;
    std::string circuitSummary;
};

struct ChallengeRequest {
    std::string goal;  // trimmed
    std::string circuitSummary;
};

struct PhotoRequest {
    std::string imageDataUrl;
    std::string mediaType;  // read from the data URL, e.g. "image/jpeg"
    std::size_t imageBytes = 0;
};

// Request bodies, fields in wire order (what the client sends).
AiJson requestBody(const ChatRequest& request);
AiJson requestBody(const DiagnoseRequest& request);
AiJson requestBody(const ReviewRequest& request);
AiJson requestBody(const NarrateRequest& request);
AiJson requestBody(const ChallengeRequest& request);
AiJson requestBody(const PhotoRequest& request);

// Parses a request body (or a model's JSON answer) into a JSON object: error when it is not
// JSON, not an object, or nested deeper than MAX_REQUEST_DEPTH.
Result<AiJson> parseRequestObject(std::string_view body);

// What the backend reads from a request body.
Result<ChatRequest> readChatRequest(const AiJson& body);
Result<DiagnoseRequest> readDiagnoseRequest(const AiJson& body);
Result<ReviewRequest> readReviewRequest(const AiJson& body);
Result<NarrateRequest> readNarrateRequest(const AiJson& body);
Result<ChallengeRequest> readChallengeRequest(const AiJson& body);
// The data URL's size is checked by the caller (413), so this only reads its form.
Result<PhotoRequest> readPhotoRequest(const AiJson& body);

// The answer of a text endpoint (chat, diagnose, review-code, narrate): {field: text}.
AiJson textAnswer(Endpoint endpoint, std::string text);
// {"challenge": challenge}
AiJson challengeAnswer(AiJson challenge);
// The text an answer of a text endpoint carries; none when absent or of another kind.
std::optional<std::string> answerText(const AiJson& answer, Endpoint endpoint);

// The number of bytes a standard Base64 text decodes to; none when it is not Base64.
std::optional<std::size_t> base64DecodedSize(std::string_view text);

// A challenge object checked against the wire format and the catalogue: the result holds
// only the wire's fields, in wire order.
Result<AiJson> validateChallenge(const AiJson& challenge);
// A reconstruction object checked the same way: connections naming listed components and
// terminals the created part has. A type outside the catalogue is kept as it is, so that the
// client imports the rest and notes each part it skips.
Result<AiJson> validateReconstruction(const AiJson& reconstruction);

// {"error": code, "message": message}: the body of every failure answer. The client reads
// the code from ERROR_FIELD.
inline constexpr const char* ERROR_FIELD = "error";
AiJson errorBody(std::string_view code, std::string_view message);
// The code of a failure answer's body; none when the body holds no text code.
std::optional<std::string> errorCode(const AiJson& body);
// The backend's own reason in a failure answer's body; none when it holds no text.
std::optional<std::string> errorMessage(const AiJson& body);

// The text with white space cut from both ends.
std::string trimmed(std::string_view text);

}  // namespace voltaro
