#include "net/scoped_http_client.h"

#include <gtest/gtest.h>

#include <optional>

#include <QEventLoop>
#include <QTimer>

#include "ai/ai_errors.h"
#include "ai/api_client.h"
#include "test_backend.h"

namespace voltaro {
namespace {

using testing::CannedReply;
using testing::TestBackend;

// What an unreachable backend on this machine is told with.
const std::string START_BACKEND =
    ". Start voltaro-backend there (run `make backend` in the Voltaro source folder) and try "
    "again.";

// Runs the event loop until the completion has run (at most 10 s).
template <typename Start>
void waitFor(Start start, const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(10000);
    start([&loop]() { QTimer::singleShot(0, &loop, &QEventLoop::quit); });
    if (!done()) loop.exec();
}

HttpResponse sendRaw(ScopedHttpClient& client, HttpRequest request) {
    std::optional<HttpResponse> response;
    waitFor(
        [&](std::function<void()> quit) {
            client.send(std::move(request), [&response, quit](HttpResponse r) {
                response = std::move(r);
                quit();
            });
        },
        [&]() { return response.has_value(); });
    EXPECT_TRUE(response) << "no completion";
    return response.value_or(HttpResponse{});
}

ApiResult chat(ScopedHttpClient& transport, const std::string& base) {
    ApiClient client(transport, base);
    std::optional<ApiResult> result;
    waitFor(
        [&](std::function<void()> quit) {
            client.apiAiChat({{"user", "hi"}}, "SUMMARY", [&result, quit](ApiResult r) {
                result = std::move(r);
                quit();
            });
        },
        [&]() { return result.has_value(); });
    EXPECT_TRUE(result) << "no completion";
    return result.value_or(ApiResult::transportFailure("no completion"));
}

struct ScopedHttpClientTest : ::testing::Test {
    TestBackend backend;
    ScopedHttpClient client{backend.baseUrl()};
};

TEST_F(ScopedHttpClientTest, ARequestUnderTheBaseAddressReachesTheBackend) {
    backend.answer("/api/ai/chat", CannedReply::json(200, R"({"reply":"Hello!"})"));
    const ApiResult result = chat(client, backend.baseUrl());
    ASSERT_TRUE(result.ok()) << result.transportError();
    EXPECT_EQ(result.textField("reply"), std::string("Hello!"));
    const auto requests = backend.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/ai/chat");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].body,
              R"({"messages":[{"role":"user","content":"hi"}],"circuitSummary":"SUMMARY"})");
    EXPECT_TRUE(requests[0].header("Cookie").empty());
}

TEST_F(ScopedHttpClientTest, OtherAddressesAreRefusedWithoutAConnection) {
    TestBackend other;
    const std::string base = backend.baseUrl();
    const std::vector<std::string> refused = {
        other.baseUrl() + "/api/ai/chat",
        "http://localhost:" + std::to_string(other.port()) + "/api/ai/chat",
        "http://user@127.0.0.1:" + std::to_string(backend.port()) + "/api/ai/chat",
        base,  // the base itself, without "/…"
        "https://127.0.0.1:" + std::to_string(backend.port()) + "/api/ai/chat",
        "not a url",
    };
    for (const std::string& url : refused) {
        const HttpResponse response = sendRaw(client, HttpRequest{"POST", url, {}, "{}"});
        ASSERT_FALSE(response.answered()) << url;
        EXPECT_EQ(*response.transportError, scopeRefusal(url));
    }
    EXPECT_EQ(other.connections(), 0);
    EXPECT_EQ(backend.connections(), 0);
    // Through the client the refusal is a failure without an answer.
    ScopedHttpClient elsewhere(other.baseUrl() + "/v1");
    EXPECT_EQ(describeAiError(chat(elsewhere, other.baseUrl())),
              "Could not reach the AI assistant at " + other.baseUrl() + START_BACKEND);
    EXPECT_EQ(other.connections(), 0);
}

TEST(ScopedHttpClientScope, TheBaseAddressOnly) {
    ScopedHttpClient client("https://api.example.test/v1");
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://api.example.test/v1/api/ai/chat", true},
        {"https://API.example.test:443/v1/x", true},
        {"https://api.example.test/v1", false},
        {"https://api.example.test/v10/x", false},
        {"https://api.example.test/v1/../admin", false},
        {"https://api.example.test/v1/%2e%2e/admin", false},
        {"http://api.example.test/v1/x", false},
        {"https://api.example.test.evil.test/v1/x", false},
        {"https://api.example.test:8443/v1/x", false},
        // No development-server exemption: another port on this machine is another address.
        {"http://localhost:3000/api/ai/chat", false},
        {"http://127.0.0.1:3000/", false},
        {"http://localhost:3001/api", false},
        {"file:///etc/passwd", false},
    };
    for (const auto& [url, allowed] : cases) {
        EXPECT_EQ(client.allows(QUrl(QString::fromStdString(url))), allowed) << url;
    }
}

TEST_F(ScopedHttpClientTest, StatusesWithoutABodyAndErrorAnswers) {
    struct Case {
        std::string path;
        CannedReply reply;
        std::string message;  // describeAiError, empty for success
    };
    CannedReply html = CannedReply::json(500, "<html><body>oops</body></html>");
    html.contentType = "text/html";
    const std::vector<Case> cases = {
        {"/a", CannedReply::json(204, ""), ""},
        {"/b", CannedReply::json(200, ""), ""},
        {"/c", CannedReply::json(429, R"({"error":"rate_limited"})"), RATE_LIMITED_MESSAGE},
        {"/d", CannedReply::json(503, R"({"error":"ai_unavailable"})"), AI_UNAVAILABLE_MESSAGE},
        {"/e", html, ASSISTANT_ERROR_MESSAGE},
        {"/f", CannedReply::json(500, ""), ASSISTANT_ERROR_MESSAGE},
    };
    for (const Case& c : cases) backend.answer(c.path, c.reply);
    for (const Case& c : cases) {
        ApiClient api(client, backend.baseUrl());
        std::optional<ApiResult> result;
        waitFor(
            [&](std::function<void()> quit) {
                api.apiRequest(c.path, ApiRequestOptions{"POST", {}, "{}"},
                               [&result, quit](ApiResult r) {
                                   result = std::move(r);
                                   quit();
                               });
            },
            [&]() { return result.has_value(); });
        ASSERT_TRUE(result) << c.path;
        if (c.message.empty()) {
            ASSERT_TRUE(result->ok()) << c.path << " " << result->transportError();
            EXPECT_EQ(result->answer(), AiJson::object());
        } else {
            EXPECT_EQ(describeAiError(*result), c.message) << c.path;
        }
    }
    const HttpResponse noContent = sendRaw(client, {"POST", backend.baseUrl() + "/a", {}, "{}"});
    EXPECT_EQ(noContent.status, 204);
    EXPECT_EQ(noContent.body, "");
}

TEST(ScopedHttpClientFailures, AClosedPortAndASilentServerAreUnreachable) {
    testing::ensureCoreApplication();
    const std::string closed = "http://127.0.0.1:" + std::to_string(testing::closedPort());
    ScopedHttpClient client(closed);
    EXPECT_EQ(describeAiError(chat(client, closed)),
              "Could not reach the AI assistant at " + closed + START_BACKEND);

    TestBackend silent;
    CannedReply hang;
    hang.hang = true;
    silent.answer("/api/ai/chat", hang);
    ScopedHttpClient impatient(silent.baseUrl(), nullptr, 300);
    const ApiResult result = chat(impatient, silent.baseUrl());
    EXPECT_EQ(result.apiError(), nullptr);
    EXPECT_EQ(result.transportError(), "the request took too long");
}

TEST_F(ScopedHttpClientTest, RedirectsAreFollowedOnlyWithinTheScope) {
    TestBackend other;
    CannedReply inside = CannedReply::json(307, "");
    inside.headers = {{"Location", backend.baseUrl() + "/api/ai/other"}};
    backend.answer("/api/ai/chat", inside);
    backend.answer("/api/ai/other", CannedReply::json(200, R"({"reply":"moved"})"));
    EXPECT_EQ(chat(client, backend.baseUrl()).textField("reply"), std::string("moved"));

    // Every way out of the configured origin, including this machine's other ports.
    const std::string port = std::to_string(QUrl(QString::fromStdString(backend.baseUrl())).port());
    const std::vector<std::string> targets = {
        other.baseUrl() + "/api/ai/chat",
        "http://127.0.0.1:3000/steal",
        "http://localhost:3000/steal",
        "http://localhost:" + port + "/api/ai/chat",
        "http://user:secret@127.0.0.1:" + port + "/api/ai/chat",
        backend.baseUrl() + "/api/ai/%2e%2e/%2e%2e/steal",
        "http://[::1]:" + port + "/api/ai/chat",
        "http://127.0.0.1.:" + port + "/api/ai/chat",
        "http://example.test/api/ai/chat",
    };
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        CannedReply outside = CannedReply::json(307, "");
        outside.headers = {{"Location", target}};
        backend.answer("/api/ai/chat", outside);
        const ApiResult refused = chat(client, backend.baseUrl());
        ASSERT_NE(refused.transportError().find(URL_NOT_ALLOWED_PREFIX), std::string::npos)
            << refused.transportError();
        // The refusal names where the answer tried to send the request.
        const QUrl named(QString::fromStdString(
            refused.transportError().substr(std::string(URL_NOT_ALLOWED_PREFIX).size())));
        EXPECT_EQ(named.host(), QUrl(QString::fromStdString(target)).host());
        EXPECT_EQ(named.port(), QUrl(QString::fromStdString(target)).port());
    }
    EXPECT_EQ(other.connections(), 0);
}

}  // namespace
}  // namespace voltaro
