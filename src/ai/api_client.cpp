/*
 * Turns each AI operation into a JSON POST and each transport response into one ApiResult. The
 * endpoint methods build a body and go through post to apiRequest, which adds the base address,
 * sends the request and sorts the response into no answer, error status or success. Callers then
 * read the result through answeredText or the accessors, so they do not handle raw responses. The
 * client keeps no state per request.
 */
#include "ai/api_client.h"

#include <algorithm>
#include <cctype>

#include "ai/api_base_url.h"
#include "model/files/json_reader.h"

namespace voltaro {

namespace {

// Header names are compared without regard to case, so a caller's "content-type" also stops the
// default from being added. The four-iterator std::equal returns false for names of different
// length. The casts are needed because std::tolower is undefined for negative char values.
bool hasHeader(const std::vector<std::pair<std::string, std::string>>& headers,
               std::string_view name) {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& header) {
        return std::equal(header.first.begin(), header.first.end(), name.begin(), name.end(),
                          [](char a, char b) {
                              return std::tolower(static_cast<unsigned char>(a)) ==
                                     std::tolower(static_cast<unsigned char>(b));
                          });
    });
}

}  // namespace

ApiResult ApiResult::success(AiJson answer) {
    ApiResult result;
    result.answer_ = std::move(answer);
    return result;
}

// A failure leaves answer_ empty, which is what makes ok() false; apiError() then tells an error
// status from a missing answer.
ApiResult ApiResult::failure(ApiError error, std::string reason) {
    ApiResult result;
    result.apiError_ = std::move(error);
    result.errorReason_ = std::move(reason);
    return result;
}

ApiResult ApiResult::transportFailure(std::string reason) {
    ApiResult result;
    result.transportError_ = std::move(reason);
    return result;
}

// Builds on transportFailure, so apiError() stays null here as well and only the address details
// are added.
ApiResult ApiResult::unreachable(std::string address, std::string reason, bool badAddress) {
    ApiResult result = transportFailure(std::move(reason));
    result.address_ = std::move(address);
    result.badAddress_ = badAddress;
    return result;
}

std::optional<std::string> ApiResult::textField(std::string_view key) const {
    if (!answer_) return std::nullopt;
    auto it = answer_->find(key);
    // The type is checked first because get<std::string>() throws on a value that is not a string.
    if (it == answer_->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::string> answeredText(const ApiResult& result, Endpoint endpoint) {
    // The ok() test guards answer(), which dereferences an optional that is empty after a failure.
    return result.ok() ? answerText(result.answer(), endpoint) : std::nullopt;
}

AiJson parseAnswerBody(std::string_view body) {
    auto parsed = readJson(body);
    // Returning an empty object for an unreadable body lets the callers look up fields without
    // checking the type again.
    if (!parsed || !parsed->is_object()) return AiJson::object();
    return std::move(parsed).value();
}

ApiClient::ApiClient(HttpTransport& transport, std::string baseUrl)
    : transport_(transport), baseUrl_(std::move(baseUrl)) {}

// Every path through the completion calls `done` once and returns. The completion owns copies of
// the address and of the verdict on it, and does not refer back to the client.
void ApiClient::apiRequest(std::string_view path, ApiRequestOptions options, ApiCompletion done) {
    HttpRequest request;
    request.method = std::move(options.method);
    request.url = baseUrl_ + std::string(path);
    request.headers = std::move(options.headers);
    // The check looks at request.headers because options.headers has already been moved from.
    if (options.body && !hasHeader(request.headers, "Content-Type")) {
        request.headers.emplace_back("Content-Type", "application/json");
    }
    request.body = std::move(options.body);
    // A bad address still goes through the transport, which refuses it, so that the answer
    // comes later like every other.
    transport_.send(std::move(request), [done = std::move(done), address = baseUrl_,
                                         bad = !isUsableBaseUrl(baseUrl_)](HttpResponse response) {
        // Tested before anything else, since without an answer there is no status or body to
        // judge.
        if (!response.answered()) {
            done(ApiResult::unreachable(address, *response.transportError, bad));
            return;
        }
        // Parsed before the status is looked at, because error answers carry their code and
        // message in the body too.
        AiJson answer = parseAnswerBody(response.body);
        if (response.status < 200 || response.status > 299) {
            // An error answer without a readable code, such as an HTML page from a proxy, gets
            // REQUEST_FAILED; its HTTP status is kept either way.
            std::string code = errorCode(answer).value_or(std::string(REQUEST_FAILED));
            done(ApiResult::failure(ApiError{response.status, std::move(code)},
                                    errorMessage(answer).value_or(std::string())));
            return;
        }
        // A 2xx answer with an unreadable body still counts as a success here, with an empty
        // object. The missing text comes to light in answeredText.
        done(ApiResult::success(std::move(answer)));
    });
}

void ApiClient::post(std::string_view path, const AiJson& body, ApiCompletion done) {
    ApiRequestOptions options;
    // Invalid UTF-8 in a sketch or a summary is sent replaced rather than failing the request.
    options.body = body.dump(-1, ' ', false, AiJson::error_handler_t::replace);
    apiRequest(path, std::move(options), std::move(done));
}

void ApiClient::apiAiChat(const std::vector<ChatMessage>& messages,
                          const std::string& circuitSummary, ApiCompletion done) {
    // An empty context stands for "no live state", so both overloads share one way of building the
    // body.
    apiAiChat(messages, circuitSummary, std::string(), std::move(done));
}

void ApiClient::apiAiChat(const std::vector<ChatMessage>& messages,
                          const std::string& circuitSummary, const std::string& circuitContext,
                          ApiCompletion done) {
    post(CHAT_PATH, requestBody(ChatRequest{messages, circuitSummary, circuitContext}),
         std::move(done));
}

void ApiClient::apiAiDiagnose(const std::string& circuitSummary,
                              const std::vector<Finding>& findings, ApiCompletion done) {
    apiAiDiagnose(circuitSummary, findings, {}, std::move(done));
}

void ApiClient::apiAiDiagnose(const std::string& circuitSummary,
                              const std::vector<Finding>& findings,
                              const std::vector<BoardSketch>& sketches, ApiCompletion done) {
    DiagnoseRequest request{circuitSummary, {}, sketches};
    for (const Finding& finding : findings) {
        // Only the severity and the message of a finding are passed on to the request.
        request.findings.push_back({finding.severity, finding.message});
    }
    post(DIAGNOSE_PATH, requestBody(request), std::move(done));
}

void ApiClient::apiAiReviewCode(const std::string& code, ApiCompletion done) {
    post(REVIEW_CODE_PATH, requestBody(ReviewRequest{code}), std::move(done));
}

void ApiClient::apiAiNarrate(const std::vector<std::string>& events,
                             const std::string& circuitSummary, ApiCompletion done) {
    post(NARRATE_PATH, requestBody(NarrateRequest{events, circuitSummary}), std::move(done));
}

void ApiClient::apiGenerateChallenge(const std::string& goal, const std::string& circuitSummary,
                                     ApiCompletion done) {
    post(GENERATE_CHALLENGE_PATH, requestBody(ChallengeRequest{goal, circuitSummary}),
         std::move(done));
}

void ApiClient::apiReconstructCircuit(const std::string& imageDataUrl, ApiCompletion done) {
    post(RECONSTRUCT_CIRCUIT_PATH, requestBody(PhotoRequest{imageDataUrl, {}, 0}), std::move(done));
}

}  // namespace voltaro
