#pragma once
// The single client of the AI backend: how a request is built and sent, how an answer is
// read, and the six endpoint operations. Requests are asynchronous; each operation calls its
// completion once, on the caller's thread, with the parsed answer or the failure.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ai/http_transport.h"
#include "ai/wire_format.h"
#include "analysis/diagnostics.h"

namespace voltaro {

// An answer whose status is outside 200 to 299.
struct ApiError {
    int status = 0;
    std::string code;

    const std::string& message() const { return code; }
    bool operator==(const ApiError&) const = default;
};

// The parsed answer object, an ApiError, or a failure without an answer.
class ApiResult {
  public:
    static ApiResult success(AiJson answer);
    // reason: the answer's own `message`, when it has one.
    static ApiResult failure(ApiError error, std::string reason = {});
    static ApiResult transportFailure(std::string reason);
    // No answer from the backend at `address`; badAddress when the address itself is not one
    // that can be sent to.
    static ApiResult unreachable(std::string address, std::string reason, bool badAddress);

    bool ok() const { return answer_.has_value(); }
    // Only when ok(); always an object.
    const AiJson& answer() const { return *answer_; }
    // Null unless the backend answered with an error status.
    const ApiError* apiError() const { return apiError_ ? &*apiError_ : nullptr; }
    // The backend's reason for an error answer in its own words; empty when it gave none.
    const std::string& errorReason() const { return errorReason_; }
    // The reason of a failure without an answer; empty otherwise.
    const std::string& transportError() const { return transportError_; }
    // The backend address of a failure without an answer; empty when not known.
    const std::string& address() const { return address_; }
    bool badAddress() const { return badAddress_; }
    // The text field of the answer, none when absent or of another kind.
    std::optional<std::string> textField(std::string_view key) const;

  private:
    std::optional<AiJson> answer_;
    std::optional<ApiError> apiError_;
    std::string errorReason_;
    std::string transportError_;
    std::string address_;
    bool badAddress_ = false;
};

using ApiCompletion = std::function<void(ApiResult result)>;

// The text a successful answer of a text endpoint carries; none for a failure, or when the
// answer lacks it.
std::optional<std::string> answeredText(const ApiResult& result, Endpoint endpoint);

struct ApiRequestOptions {
    std::string method = "POST";
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
};

// An answer body as JSON, through the bounded reader every outside text goes through: the
// object it holds, or an empty object when the body is empty, not JSON, nested too deep
// (MAX_JSON_DEPTH), or not an object.
AiJson parseAnswerBody(std::string_view body);

class ApiClient {
  public:
    // baseUrl: scheme and host (and port, and a path), without a trailing "/". The transport
    // must outlive the client.
    ApiClient(HttpTransport& transport, std::string baseUrl);

    const std::string& baseUrl() const { return baseUrl_; }

    // Sends base address + path. A body without a Content-Type header gets
    // "application/json". No other header is added.
    void apiRequest(std::string_view path, ApiRequestOptions options, ApiCompletion done);

    void apiAiChat(const std::vector<ChatMessage>& messages, const std::string& circuitSummary,
                   ApiCompletion done);
    // With the live state beside the summary (chatContext).
    void apiAiChat(const std::vector<ChatMessage>& messages, const std::string& circuitSummary,
                   const std::string& circuitContext, ApiCompletion done);
    void apiAiDiagnose(const std::string& circuitSummary, const std::vector<Finding>& findings,
                       ApiCompletion done);
    // With the boards' sketches, which tell the explanation which pins matter.
    void apiAiDiagnose(const std::string& circuitSummary, const std::vector<Finding>& findings,
                       const std::vector<BoardSketch>& sketches, ApiCompletion done);
    void apiAiReviewCode(const std::string& code, ApiCompletion done);
    void apiAiNarrate(const std::vector<std::string>& events, const std::string& circuitSummary,
                      ApiCompletion done);
    void apiGenerateChallenge(const std::string& goal, const std::string& circuitSummary,
                              ApiCompletion done);
    void apiReconstructCircuit(const std::string& imageDataUrl, ApiCompletion done);

  private:
    void post(std::string_view path, const AiJson& body, ApiCompletion done);

    HttpTransport& transport_;
    std::string baseUrl_;
};

}  // namespace voltaro
