#include "ai/api_client.h"

#include <algorithm>
#include <cctype>

#include "model/files/json_reader.h"

namespace voltaro {

namespace {

bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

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

ApiResult ApiResult::failure(ApiError error) {
    ApiResult result;
    result.apiError_ = std::move(error);
    return result;
}

ApiResult ApiResult::transportFailure(std::string reason) {
    ApiResult result;
    result.transportError_ = std::move(reason);
    return result;
}

std::optional<std::string> ApiResult::textField(std::string_view key) const {
    if (!answer_) return std::nullopt;
    auto it = answer_->find(key);
    if (it == answer_->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

AiJson parseAnswerBody(std::string_view body) {
    auto parsed = readJson(body);
    if (!parsed || !parsed->is_object()) return AiJson::object();
    return std::move(parsed).value();
}

AiJson chatRequestBody(const std::vector<ChatMessage>& messages,
                       const std::string& circuitSummary) {
    AiJson list = AiJson::array();
    for (const ChatMessage& message : messages) {
        AiJson entry = AiJson::object();
        entry["role"] = message.role;
        entry["content"] = message.content;
        list.push_back(std::move(entry));
    }
    AiJson body = AiJson::object();
    body["messages"] = std::move(list);
    body["circuitSummary"] = circuitSummary;
    return body;
}

AiJson diagnoseRequestBody(const std::string& circuitSummary,
                           const std::vector<Finding>& findings) {
    AiJson list = AiJson::array();
    for (const Finding& finding : findings) {
        AiJson entry = AiJson::object();
        entry["severity"] = finding.severity;
        entry["message"] = finding.message;
        list.push_back(std::move(entry));
    }
    AiJson body = AiJson::object();
    body["circuitSummary"] = circuitSummary;
    body["findings"] = std::move(list);
    return body;
}

AiJson reviewCodeRequestBody(const std::string& code) {
    AiJson body = AiJson::object();
    body["code"] = code;
    return body;
}

AiJson narrateRequestBody(const std::vector<std::string>& events,
                          const std::string& circuitSummary) {
    AiJson body = AiJson::object();
    body["events"] = events;
    body["circuitSummary"] = circuitSummary;
    return body;
}

AiJson generateChallengeRequestBody(const std::string& goal, const std::string& circuitSummary) {
    AiJson body = AiJson::object();
    body["goal"] = trimmed(goal);
    body["circuitSummary"] = circuitSummary;
    return body;
}

AiJson reconstructCircuitRequestBody(const std::string& imageDataUrl) {
    AiJson body = AiJson::object();
    body["imageDataUrl"] = imageDataUrl;
    return body;
}

ApiClient::ApiClient(HttpTransport& transport, std::string baseUrl)
    : transport_(transport), baseUrl_(std::move(baseUrl)) {}

void ApiClient::apiRequest(std::string_view path, ApiRequestOptions options, ApiCompletion done) {
    HttpRequest request;
    request.method = std::move(options.method);
    request.url = baseUrl_ + std::string(path);
    request.headers = std::move(options.headers);
    if (options.body && !hasHeader(request.headers, "Content-Type")) {
        request.headers.emplace_back("Content-Type", "application/json");
    }
    request.body = std::move(options.body);
    transport_.send(std::move(request), [done = std::move(done)](HttpResponse response) {
        if (!response.answered()) {
            done(ApiResult::transportFailure(*response.transportError));
            return;
        }
        AiJson answer = parseAnswerBody(response.body);
        if (response.status < 200 || response.status > 299) {
            auto error = answer.find("error");
            std::string code = error != answer.end() && error->is_string()
                                   ? error->get<std::string>()
                                   : std::string(REQUEST_FAILED);
            done(ApiResult::failure(ApiError{response.status, std::move(code)}));
            return;
        }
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
    post(CHAT_PATH, chatRequestBody(messages, circuitSummary), std::move(done));
}

void ApiClient::apiAiDiagnose(const std::string& circuitSummary,
                              const std::vector<Finding>& findings, ApiCompletion done) {
    post(DIAGNOSE_PATH, diagnoseRequestBody(circuitSummary, findings), std::move(done));
}

void ApiClient::apiAiReviewCode(const std::string& code, ApiCompletion done) {
    post(REVIEW_CODE_PATH, reviewCodeRequestBody(code), std::move(done));
}

void ApiClient::apiAiNarrate(const std::vector<std::string>& events,
                             const std::string& circuitSummary, ApiCompletion done) {
    post(NARRATE_PATH, narrateRequestBody(events, circuitSummary), std::move(done));
}

void ApiClient::apiGenerateChallenge(const std::string& goal, const std::string& circuitSummary,
                                     ApiCompletion done) {
    post(GENERATE_CHALLENGE_PATH, generateChallengeRequestBody(goal, circuitSummary),
         std::move(done));
}

void ApiClient::apiReconstructCircuit(const std::string& imageDataUrl, ApiCompletion done) {
    post(RECONSTRUCT_CIRCUIT_PATH, reconstructCircuitRequestBody(imageDataUrl), std::move(done));
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace voltaro
