/*
 * Exercises the path from a typed AI call to an HTTP request and back to a message for the user.
 * ApiClient hands each request to a RecordingTransport, which keeps it until the test calls answer
 * or fail; the completion then stores an ApiResult in a Captured. Tests that look only at the
 * outgoing request leave it unanswered. The failure tests pass the stored result on to the
 * describe functions, which pick a text by feature, error code and, for transport failures, base
 * address. The last test covers where that base address comes from.
 */
#include "ai/api_client.h"

#include <gtest/gtest.h>

#include <optional>

#include "ai/ai_errors.h"
#include "ai/api_base_url.h"
#include "model/files/json_reader.h"
#include "recording_transport.h"

namespace voltaro {
namespace {

using testing::RecordingTransport;

// Keeps the result a completion delivers. An empty optional means the completion has not run,
// which is different from a failed result.
struct Captured {
    std::optional<ApiResult> result;
    ApiCompletion callback() {
        // The lambda holds a pointer to this object, so the Captured must stay in place until its
        // request has been answered or dropped.
        return [this](ApiResult r) { result = std::move(r); };
    }
};

TEST(ApiClient, EachOperationPostsItsFieldsInWireOrderUnderTheBaseAddress) {
    RecordingTransport transport;
    ApiClient client(transport, "https://api.example.test");
    // No request in this test is answered, so a single Captured can serve all six calls and stays
    // empty.
    Captured ignored;
    client.apiAiChat({{"user", "hi"}, {"assistant", "hello"}, {"user", "why?"}}, "SUMMARY",
                     ignored.callback());
    // The findings carry an id and a component list as well, but the expected body has only
    // severity and message for each, so this also pins what is left out.
    client.apiAiDiagnose(
        "SUMMARY",
        {Finding{"short-b1", "error", "shorted", {"b1"}}, Finding{"x", "warning", "second", {}}},
        ignored.callback());
    // The line break in the sketch must travel as the two characters \n inside the JSON text,
    // which is what the raw string in the expected body spells out.
    client.apiAiReviewCode("void setup() {}\n", ignored.callback());
    client.apiAiNarrate({"LED (l1) turned on.", "LED (l1) turned off."}, "SUMMARY",
                        ignored.callback());
    // The goal is sent trimmed at both ends: "  blink an LED \n" becomes "blink an LED".
    client.apiGenerateChallenge("  blink an LED \n", "SUMMARY", ignored.callback());
    client.apiReconstructCircuit("data:image/png;base64,AAAA", ignored.callback());

    // Bodies are compared as text and not as parsed JSON, because parsing would hide a change in
    // field order. The rows follow the order of the calls above.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"https://api.example.test/api/ai/chat",
         R"({"messages":[{"role":"user","content":"hi"},{"role":"assistant","content":"hello"},)"
         R"({"role":"user","content":"why?"}],"circuitSummary":"SUMMARY"})"},
        {"https://api.example.test/api/ai/diagnose",
         R"({"circuitSummary":"SUMMARY","findings":[{"severity":"error","message":"shorted"},)"
         R"({"severity":"warning","message":"second"}]})"},
        {"https://api.example.test/api/ai/review-code", R"({"code":"void setup() {}\n"})"},
        {"https://api.example.test/api/ai/narrate",
         R"({"events":["LED (l1) turned on.","LED (l1) turned off."],"circuitSummary":"SUMMARY"})"},
        {"https://api.example.test/api/ai/generate-challenge",
         R"({"goal":"blink an LED","circuitSummary":"SUMMARY"})"},
        {"https://api.example.test/api/ai/reconstruct-circuit",
         R"({"imageDataUrl":"data:image/png;base64,AAAA"})"},
    };
    // This has to stop the test on a mismatch, since the loop indexes the recorded requests by the
    // length of the expected list.
    ASSERT_EQ(transport.requests.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const HttpRequest& request = transport.requests[i];
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.url, expected[i].first);
        EXPECT_EQ(request.body, expected[i].second) << request.url;
        // The whole header list is compared, so an additional header fails the test just as a
        // missing one does.
        const std::vector<std::pair<std::string, std::string>> json = {
            {"Content-Type", "application/json"}};
        EXPECT_EQ(request.headers, json) << request.url;
    }
}

TEST(ApiClient, ContentTypeIsAddedOnlyToABodyWithoutOne) {
    RecordingTransport transport;
    ApiClient client(transport, "http://127.0.0.1:8787");
    Captured ignored;
    // The nullopt is a request without a body, so there is no content type to declare.
    client.apiRequest("/x", ApiRequestOptions{"GET", {}, std::nullopt}, ignored.callback());
    // The header name is in lower case on purpose: the check for an existing content type must
    // ignore case, or a second header would be added beside this one.
    client.apiRequest("/x", ApiRequestOptions{"POST", {{"content-type", "text/plain"}}, "hi"},
                      ignored.callback());
    EXPECT_TRUE(transport.requests[0].headers.empty());
    EXPECT_EQ(transport.requests[0].method, "GET");
    // Exactly one header shows that the default was not appended; the value below shows that it
    // did not replace the caller's own.
    ASSERT_EQ(transport.requests[1].headers.size(), 1u);
    EXPECT_EQ(transport.requests[1].headers[0].second, "text/plain");
}

TEST(ApiClient, AnswersMapToResultsAndErrorCodes) {
    struct Case {
        int status;
        std::string body;
        bool ok;
        std::string code;         // of the ApiError, when not ok
        std::string chatMessage;  // describeAiError
    };
    // Success depends on the status alone: an empty, non-JSON or non-object body with status 200
    // still succeeds. Outside success, the code is the body's "error" when that is a string, so
    // 302 gives "moved", while HTML, an empty body or the number 42 gives "request_failed". The
    // assistant has special texts for two codes here and one general text for the rest.
    const std::vector<Case> cases = {
        {200, R"({"reply":"ok"})", true, "", ""},
        {200, "", true, "", ""},
        {200, "<html>oops</html>", true, "", ""},
        {200, "[1,2]", true, "", ""},
        {429, R"({"error":"rate_limited"})", false, "rate_limited", RATE_LIMITED_MESSAGE},
        {503, R"({"error":"ai_unavailable"})", false, "ai_unavailable", AI_UNAVAILABLE_MESSAGE},
        {500, "<html><body>Internal error</body></html>", false, "request_failed",
         ASSISTANT_ERROR_MESSAGE},
        {500, "", false, "request_failed", ASSISTANT_ERROR_MESSAGE},
        {400, R"({"error":42})", false, "request_failed", ASSISTANT_ERROR_MESSAGE},
        {404, R"({"error":"not_found"})", false, "not_found", ASSISTANT_ERROR_MESSAGE},
        {302, R"({"error":"moved"})", false, "moved", ASSISTANT_ERROR_MESSAGE},
    };
    for (const Case& c : cases) {
        // Each case gets a new transport, so answer can only refer to the one request made in this
        // round.
        RecordingTransport transport;
        ApiClient client(transport, "http://h");
        Captured captured;
        client.apiAiChat({{"user", "q"}}, "", captured.callback());
        transport.answer(c.status, c.body);
        // Stops here if the completion did not run, because the lines below dereference the
        // optional.
        ASSERT_TRUE(captured.result) << c.body;
        EXPECT_EQ(captured.result->ok(), c.ok) << c.status << " " << c.body;
        if (c.ok) {
            // Whatever came in the body, callers get an object and can look up fields without
            // checking the type first. For "[1,2]" the array is not passed on.
            EXPECT_TRUE(captured.result->answer().is_object());
            continue;
        }
        // A failure that came with an HTTP status has an ApiError; a transport failure has none,
        // as the address test further down checks.
        ASSERT_NE(captured.result->apiError(), nullptr);
        // Both parts are compared, so the 503 row must give status 503 together with
        // "ai_unavailable".
        EXPECT_EQ(*captured.result->apiError(), (ApiError{c.status, c.code}));
        EXPECT_EQ(captured.result->apiError()->message(), c.code);
        EXPECT_EQ(describeAiError(*captured.result), c.chatMessage);
    }
}

TEST(ApiClient, DeeplyNestedAnswersReadAsEmptyInsteadOfCrashing) {
    // An object holding 100,000 arrays inside each other. Code that recursed once per level would
    // need that many stack frames, so the reader has to turn such input away by its depth.
    const std::string deep =
        "{\"reply\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_EQ(parseAnswerBody(deep), AiJson::object());
    // Brackets inside texts do not count.
    const std::string text = R"({"reply":")" + std::string(2000, '[') + R"("})";
    EXPECT_EQ(parseAnswerBody(text)["reply"], std::string(2000, '['));
    // MAX_JSON_DEPTH arrays, which the surrounding object below brings to one level over the
    // limit.
    const std::string nested = std::string(MAX_JSON_DEPTH, '[') + std::string(MAX_JSON_DEPTH, ']');
    EXPECT_EQ(parseAnswerBody("{\"a\":" + nested + "}"), AiJson::object());
    // Cutting one bracket from each end leaves MAX_JSON_DEPTH - 1 arrays, and the object makes it
    // exactly MAX_JSON_DEPTH, which is still accepted. Looking for "a" tells a real parse from the
    // empty object that stands for a refusal.
    EXPECT_TRUE(
        parseAnswerBody("{\"a\":" + nested.substr(1, nested.size() - 2) + "}").contains("a"));
}

TEST(ApiClient, TransportFailuresNameTheAddressAndHowToStartTheBackend) {
    // The ending expected when the host is the user's own machine, where starting the backend is
    // the useful advice. Other hosts get the advice to check the connection.
    const std::string local =
        ". Start voltaro-backend there (run `make backend` in the Voltaro source folder) and "
        "try again.";
    // Begins with the quote that closes the address, since the table rows open the quote and end
    // with the address itself.
    const std::string notWeb =
        "\" is not a web address: set VOLTARO_API_BASE_URL to one that starts with http:// or "
        "https:// and names a host, such as http://127.0.0.1:8787.";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://h",
         "Could not reach the AI assistant at http://h. Check your connection and "
         "try again."},
        {"https://api.example.test/v1",
         "Could not reach the AI assistant at "
         "https://api.example.test/v1. Check your connection "
         "and try again."},
        {"http://127.0.0.1:8787",
         "Could not reach the AI assistant at http://127.0.0.1:8787" + local},
        {"HTTP://localhost:9", "Could not reach the AI assistant at HTTP://localhost:9" + local},
        {"http://[::1]:9/x", "Could not reach the AI assistant at http://[::1]:9/x" + local},
        {"localhost:8787", "The AI assistant's address \"localhost:8787" + notWeb},
        {"ftp://127.0.0.1", "The AI assistant's address \"ftp://127.0.0.1" + notWeb},
        {"http://", "The AI assistant's address \"http://" + notWeb},
        {"http://a b", "The AI assistant's address \"http://a b" + notWeb},
    };
    for (const auto& [base, message] : cases) {
        RecordingTransport transport;
        ApiClient client(transport, base);
        Captured captured;
        client.apiAiChat({{"user", "q"}}, "", captured.callback());
        // The transport's own wording is given here to show that it does not reach the user: none
        // of the expected messages contains it.
        transport.fail("url not allowed on the configured scope: " + base + "/api/ai/chat");
        ASSERT_TRUE(captured.result);
        EXPECT_FALSE(captured.result->ok());
        // A null ApiError is how a failure without any HTTP answer is told from one the server
        // reported.
        EXPECT_EQ(captured.result->apiError(), nullptr);
        EXPECT_EQ(describeAiError(*captured.result), message) << base;
        EXPECT_EQ(describeChallengeError(*captured.result), message) << base;
        EXPECT_EQ(describePhotoError(*captured.result), message) << base;
        // Narration does not mention the address: its text is the same for all rows, including the
        // unusable addresses.
        EXPECT_EQ(describeNarrationError(*captured.result), NARRATION_ERROR_MESSAGE) << base;
    }
}

TEST(AiErrors, EachFeatureHasItsOwnTable) {
    const ApiResult rateLimited = ApiResult::failure({429, "rate_limited"});
    const ApiResult unavailable = ApiResult::failure({503, "ai_unavailable"});
    const ApiResult invalid = ApiResult::failure({502, "ai_invalid_response"});
    const ApiResult other = ApiResult::failure({500, "request_failed"});
    // Built without a base address, so the describe functions fall back to the general
    // UNREACHABLE_MESSAGE and name no address.
    const ApiResult unreachable = ApiResult::transportFailure("refused");
    // A success whose object lacks the field the feature wanted. Describing it must give the
    // feature's general error, not an empty text.
    const ApiResult noField = ApiResult::success(AiJson::object());

    struct Row {
        std::string (*describe)(const ApiResult&);
        std::vector<std::string> messages;  // in the order of the results above
    };
    // The same six results go through each table. "ai_unavailable" has its own text only for the
    // assistant, "ai_invalid_response" only for photos, and narration alone has its own rate limit
    // text and no unreachable text.
    const std::vector<Row> rows = {
        {describeAiError,
         {RATE_LIMITED_MESSAGE, AI_UNAVAILABLE_MESSAGE, ASSISTANT_ERROR_MESSAGE,
          ASSISTANT_ERROR_MESSAGE, UNREACHABLE_MESSAGE, ASSISTANT_ERROR_MESSAGE}},
        {describeChallengeError,
         {RATE_LIMITED_MESSAGE, CHALLENGE_ERROR_MESSAGE, CHALLENGE_ERROR_MESSAGE,
          CHALLENGE_ERROR_MESSAGE, UNREACHABLE_MESSAGE, CHALLENGE_ERROR_MESSAGE}},
        {describePhotoError,
         {RATE_LIMITED_MESSAGE, PHOTO_ERROR_MESSAGE, PHOTO_INVALID_RESPONSE_MESSAGE,
          PHOTO_ERROR_MESSAGE, UNREACHABLE_MESSAGE, PHOTO_ERROR_MESSAGE}},
        {describeNarrationError,
         {NARRATION_RATE_LIMITED_MESSAGE, NARRATION_ERROR_MESSAGE, NARRATION_ERROR_MESSAGE,
          NARRATION_ERROR_MESSAGE, NARRATION_ERROR_MESSAGE, NARRATION_ERROR_MESSAGE}},
    };
    // The order here must match the order of the messages in each Row, as the index i is used for
    // both.
    const std::vector<const ApiResult*> results = {&rateLimited, &unavailable, &invalid,
                                                   &other,       &unreachable, &noField};
    for (const Row& row : rows) {
        for (std::size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(row.describe(*results[i]), row.messages[i]) << row.messages[0] << " " << i;
        }
    }
}

TEST(ApiBaseUrl, EnvironmentOverridesTheBuiltInAddressWithoutTrailingSlash) {
    // Both slashes at the end go, so that joining a path such as "/api/ai/chat" gives one slash
    // between host and path.
    EXPECT_EQ(normalizedBaseUrl("http://127.0.0.1:8787//"), "http://127.0.0.1:8787");
    ::setenv(API_BASE_URL_VARIABLE, "http://backend.test:9000/", 1);
    // The variable is read on each call and not remembered from an earlier one, which is why the
    // test can change it between calls. The slash is trimmed from this value too.
    EXPECT_EQ(apiBaseUrl(), "http://backend.test:9000");
    ::setenv(API_BASE_URL_VARIABLE, "", 1);
    // A variable that is set but empty counts as not set; otherwise requests would go to a bare
    // path without a host.
    EXPECT_EQ(apiBaseUrl(), builtInApiBaseUrl());
    ::unsetenv(API_BASE_URL_VARIABLE);
    EXPECT_EQ(apiBaseUrl(), builtInApiBaseUrl());
}

}  // namespace
}  // namespace voltaro
