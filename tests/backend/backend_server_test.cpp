// The real server on a free port with the offline provider: answer shapes, error codes,
// limits and the access log.

#include <gtest/gtest.h>

#include "ai/wire_format.h"
#include "backend/provider.h"
#include "backend_fixture.h"

namespace voltaro::backend::testing {

namespace {

// Runs the real server inside the test process with the offline provider and judges it by its HTTP
// answers. Each server test builds its own backend, so token buckets and access log start fresh.
// The rate tests replace the server's clock with a number they move by hand, so refills depend on
// no real waiting. Valid bodies go through post as JSON, while broken bodies and other methods
// need sendRequest, which takes raw bytes. The last test calls the rate limiter directly, without
// a server.
const Json SUMMARY_BODY =
    Json::parse(R"json({"circuitSummary": "1 component(s):\n- Battery (id b1)"})json");

// Works on a copy and overwrites a circuitSummary already in the fields, so callers give only what
// is special to their endpoint.
Json withSummary(Json fields) {
    Json body = fields;
    body["circuitSummary"] = SUMMARY_BODY["circuitSummary"];
    return body;
}

// Builds a photo request whose decoded size is exact to the byte, which the limit tests rely on.
// For 13 bytes, 13 / 3 = 4 whole groups give 16 letters, and the one byte left over adds "AA==",
// 20 characters in all.
std::string photoBody(std::size_t imageBytes) {
    // Base64 of imageBytes zero bytes: "AAAA" per three, padded at the end.
    std::string data((imageBytes / 3) * 4, 'A');
    if (imageBytes % 3 == 1) data += "AA==";
    if (imageBytes % 3 == 2) data += "AAA=";
    return R"({"imageDataUrl":"data:image/jpeg;base64,)" + data + "\"}";
}

}  // namespace

TEST(BackendServer, EveryEndpointAnswersItsFieldOffline) {
    RunningBackend backend(makeOfflineProvider());
    ASSERT_NE(backend.port(), 0);
    // One request and the name of the answer field that must hold non-empty text.
    struct Case {
        std::string path;
        Json body;
        const char* field;
    };
    const std::vector<Case> cases = {
        {"/api/ai/diagnose",
         withSummary(
             {{"findings", Json::array({{{"severity", "info"},
                                         {"message", "resistor isn't wired to anything yet."}}})}}),
         "explanation"},
        {"/api/ai/review-code",
         {{"code", "void setup() {}\nvoid loop() { delay(10); }"}},
         "review"},
        {"/api/ai/narrate", withSummary({{"events", Json::array({"LED (l1) turned on."})}}),
         "narration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HttpAnswer answer = backend.post(c.path, c.body);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.headers["content-type"], "application/json");
        ASSERT_TRUE(answer.body.is_object());
        ASSERT_TRUE(answer.body.contains(c.field));
        EXPECT_TRUE(answer.body[c.field].is_string());
        EXPECT_FALSE(answer.body[c.field].get<std::string>().empty());
    }

    HttpAnswer challenge = backend.post("/api/ai/generate-challenge",
                                        withSummary({{"goal", "  a voltage divider  "}}));
    ASSERT_EQ(challenge.status, 200);
    auto checked = validateChallenge(challenge.body["challenge"]);
    ASSERT_TRUE(checked) << checked.error();
    // Equality means validation had nothing to drop or change: the offline challenge is already in
    // the form the validator gives back.
    EXPECT_EQ(checked.value(), challenge.body["challenge"]);

    // Without a model, chat and photo import say the assistant is unavailable.
    const std::vector<std::pair<std::string, Json>> needModel = {
        {"/api/ai/chat",
         withSummary({{"messages", Json::array({{{"role", "user"}, {"content", "Hi"}}})}})},
        {"/api/ai/reconstruct-circuit", Json::parse(photoBody(12))},
    };
    // Both bodies are well formed, so the 503 comes from the lack of a model and not from request
    // checking, which would give 400.
    for (const auto& [path, body] : needModel) {
        HttpAnswer answer = backend.post(path, body);
        EXPECT_EQ(answer.status, 503) << path;
        EXPECT_EQ(answer.body.value("error", ""), "ai_unavailable") << path;
    }
}

TEST(BackendServer, EveryErrorIsJsonWithItsCode) {
    RunningBackend backend(makeOfflineProvider());
    // One raw request with the status and error code it must get; what only labels a failure.
    struct Case {
        const char* what;
        std::string path;
        QByteArray body;
        QByteArray method;
        int status;
        const char* code;
    };
    // The size rows sit close to their limits. The text row has MAX_TEXT_BODY_BYTES letters plus
    // 11 characters of JSON around them, so it is 11 bytes over. The photo row is one decoded byte
    // over, and its partner after the loop is exactly at the limit.
    const std::vector<Case> cases = {
        {"unknown path", "/api/ai/unknown", "{}", "POST", 404, "not_found"},
        {"root", "/", "", "GET", 404, "not_found"},
        {"a trailing slash is another path", "/api/ai/chat/", "{}", "POST", 404, "not_found"},
        {"wrong method", "/api/ai/diagnose", "", "GET", 405, "method_not_allowed"},
        {"wrong method with a body", "/api/ai/narrate", "{}", "PUT", 405, "method_not_allowed"},
        {"not JSON", "/api/ai/diagnose", "{\"circuitSummary\": ", "POST", 400, "invalid_request"},
        {"empty body", "/api/ai/review-code", "", "POST", 400, "invalid_request"},
        {"not an object", "/api/ai/review-code", "[\"code\"]", "POST", 400, "invalid_request"},
        {"field of the wrong kind", "/api/ai/review-code", "{\"code\": 5}", "POST", 400,
         "invalid_request"},
        {"chat not ending with the user", "/api/ai/chat",
         R"({"messages":[{"role":"assistant","content":"x"}],"circuitSummary":""})", "POST", 400,
         "invalid_request"},
        {"blank goal", "/api/ai/generate-challenge", R"({"goal":"  ","circuitSummary":""})", "POST",
         400, "invalid_request"},
        {"nested too deeply", "/api/ai/review-code", QByteArray(5000, '[') + QByteArray(5000, ']'),
         "POST", 400, "invalid_request"},
        {"photo not a data URL", "/api/ai/reconstruct-circuit",
         R"({"imageDataUrl":"http://example.com/a.jpg"})", "POST", 400, "invalid_request"},
        {"photo one byte too large", "/api/ai/reconstruct-circuit",
         QByteArray::fromStdString(photoBody(MAX_PHOTO_BYTES + 1)), "POST", 413,
         "payload_too_large"},
        {"text endpoint over its limit", "/api/ai/review-code",
         "{\"code\":\"" + QByteArray(MAX_TEXT_BODY_BYTES, 'a') + "\"}", "POST", 413,
         "payload_too_large"},
        {"body over every limit, refused while it arrives", "/api/ai/reconstruct-circuit",
         QByteArray(MAX_PHOTO_BODY_BYTES + 100000, ' '), "POST", 413, "payload_too_large"},
    };
    // All rows go to one server in turn, so a request that damaged it would show up in the rows
    // after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpAnswer answer = sendRequest(backend.port(), c.path, c.body, c.method);
        EXPECT_EQ(answer.status, c.status);
        ASSERT_TRUE(answer.body.is_object()) << answer.raw.left(200).toStdString();
        EXPECT_EQ(answer.body.value("error", ""), c.code);
        // HTTP expects a 405 answer to name the methods that are allowed.
        if (c.status == 405) {
            EXPECT_EQ(answer.headers["allow"], "POST");
        }
    }
    // The largest photo passes the size checks (and, offline, needs a model).
    HttpAnswer largest = sendRequest(backend.port(), "/api/ai/reconstruct-circuit",
                                     QByteArray::fromStdString(photoBody(MAX_PHOTO_BYTES)));
    // Getting as far as 503 instead of 413 shows that the limit itself is still accepted.
    EXPECT_EQ(largest.status, 503);
    EXPECT_EQ(largest.body.value("error", ""), "ai_unavailable");
    // The connection that was refused did not take the server down.
    EXPECT_EQ(backend.post("/api/ai/review-code", {{"code", ""}}).status, 200);
}

TEST(BackendServer, RateLimitRefusesABurstUntilTokensComeBack) {
    // Shared with the clock function below, so the test can move the time the server sees and the
    // value lives as long as the function does.
    auto now = std::make_shared<double>(100.0);
    ServerOptions options;
    // Two tokens at most, refilled at half a token per second, so one token takes 2 seconds.
    options.rateLimit = {2, 0.5};
    options.clockSeconds = [now] { return *now; };
    RunningBackend backend(makeOfflineProvider(), options);
    const Json body = {{"code", ""}};
    // The clock stands still, so this request and the next use up both tokens and the third finds
    // none.
    EXPECT_EQ(backend.post("/api/ai/review-code", body).status, 200);
    EXPECT_EQ(backend.post("/api/ai/review-code", body).status, 200);
    HttpAnswer limited = backend.post("/api/ai/review-code", body);
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.body.value("error", ""), "rate_limited");
    // One missing token at 0.5 per second takes 1 / 0.5 = 2 seconds.
    EXPECT_EQ(limited.headers["retry-after"], "2");
    *now += 1.9;  // not yet a whole token
    // 1.9 seconds bring back 0.95 of a token. The refusal must not cost that part, or the next
    // step would not reach a whole one.
    EXPECT_EQ(backend.post("/api/ai/review-code", body).status, 429);
    *now += 0.2;
    // After 2.1 seconds the bucket holds about 1.05 tokens; this request takes one, and the 0.05
    // left cannot pay for the next.
    EXPECT_EQ(backend.post("/api/ai/review-code", body).status, 200);
    EXPECT_EQ(backend.post("/api/ai/review-code", body).status, 429);
}

TEST(BackendServer, TheDefaultRateLetsSixtyAMinuteThrough) {
    auto now = std::make_shared<double>(100.0);
    ServerOptions options;
    options.clockSeconds = [now] { return *now; };
    RunningBackend backend(makeOfflineProvider(), options);
    const Json body = {{"code", ""}};
    // No rate is set, so the defaults apply. With the clock standing still all 60 requests must
    // come out of the burst, and the one after them is refused.
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(backend.post("/api/ai/review-code", body).status, 200) << i;
    }
    EXPECT_EQ(backend.post("/api/ai/review-code", body).status, 429);
    *now += 1.0;
    EXPECT_EQ(backend.post("/api/ai/review-code", body).status, 200);
}

TEST(BackendServer, AccessLogHasOneLinePerRequestAndNoBody) {
    RunningBackend backend(makeOfflineProvider());
    backend.post("/api/ai/review-code", {{"code", "// BODY-MARKER-7\nvoid loop() {}"}});
    sendRequest(backend.port(), "/api/ai/nothing-here?token=QUERY-MARKER", "{}");
    sendRequest(backend.port(), "/api/ai/chat", "", "GET");
    const std::vector<std::string> lines = backend.log().lines();
    // Requests that were refused are logged as well: one 200, one 404 and one 405 make three
    // lines.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("POST /api/ai/review-code 200"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("404"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("GET /api/ai/chat 405"), std::string::npos) << lines[2];
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("BODY-MARKER"), std::string::npos) << line;
        EXPECT_EQ(line.find("QUERY-MARKER"), std::string::npos) << line;
        // A line break inside an entry would make one request look like two.
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
}

TEST(RateLimiter, EachClientHasItsOwnBucket) {
    double now = 0;
    // One token at most, refilled at one per second. The clock is captured by reference, which
    // works because now is declared first and outlives the limiter.
    RateLimiter limiter({1, 1}, [&now] { return now; });
    EXPECT_TRUE(limiter.allow("10.0.0.1"));
    EXPECT_FALSE(limiter.allow("10.0.0.1"));
    // The first client's bucket is empty by now, so this passes only if buckets are kept per
    // address.
    EXPECT_TRUE(limiter.allow("10.0.0.2"));
    now = 1;
    EXPECT_TRUE(limiter.allow("10.0.0.1"));
    // A clock that steps back gives no tokens and takes none away.
    now = 0.5;
    EXPECT_FALSE(limiter.allow("10.0.0.1"));
}

}  // namespace voltaro::backend::testing
