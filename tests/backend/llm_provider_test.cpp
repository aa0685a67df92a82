// The llm provider behind the real server, against a fake chat-completions server.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "ai/reconstruction.h"
#include "ai/wire_format.h"
#include "backend/llm_provider.h"
#include "backend_fixture.h"

namespace voltaro::backend::testing {

namespace {

// Puts the llm provider between real HTTP requests and small model servers run by the tests. A
// test scripts the model's answers, posts to the backend, and then checks both the client's answer
// and the requests the model received. A list with a single scripted answer serves repeated
// requests, so one entry can stand for a model that keeps failing the same way. The provider's log
// and the access log are kept apart and joined when a test searches for the key. Nothing but the
// Authorization header may carry that key.
constexpr const char* KEY = "sk-test-5ecret-KEY-0042";
constexpr const char* SUMMARY = "3 component(s):\n- Battery (id b1), value: 5 V";

struct LlmBackend {
    // The timeout is the provider's limit for the model server. Tests about dead or slow servers
    // pass a short one so that they end quickly.
    explicit LlmBackend(const std::string& url, int timeoutMs = 10000)
        : log(std::make_shared<LogLines>()),
          backend(makeLlmProvider({url, "test-model", KEY, timeoutMs}, log->sink())) {}
    // Must stay declared before backend: members are initialised in declaration order, and
    // building the provider already uses this log.
    std::shared_ptr<LogLines> log;
    RunningBackend backend;

    // The provider's lines come first and the access log after them, so the order says nothing
    // about time.
    std::vector<std::string> allLogLines() {
        auto lines = log->lines();
        for (const std::string& line : backend.log().lines()) lines.push_back(line);
        return lines;
    }
};

// A conversation of three messages that ends with the user, as the chat endpoint demands; a
// conversation ending with the assistant gets 400.
Json chatBody(const std::string& question) {
    return {{"messages", Json::array({{{"role", "user"}, {"content", "Earlier question"}},
                                      {{"role", "assistant"}, {"content", "Earlier answer"}},
                                      {{"role", "user"}, {"content", question}}})},
            {"circuitSummary", SUMMARY}};
}

Json challengeBody() {
    return {{"goal", "light an LED"}, {"circuitSummary", SUMMARY}};
}

// Valid except for the additional "extra" field, which lets a test see that unknown fields are
// dropped from the answer.
const char* VALID_CHALLENGE = R"json({"title": "Light it", "goal": "Light the LED", "extra": 1,
  "checks": [{"description": "LED on", "switchSettings": [],
    "expectations": [{"ref": {"type": "led", "occurrence": 1}, "metric": "current",
      "comparator": ">", "thresholdAbs": 0.002, "description": "LED current"}]}]})json";

// Has the right shape and parses as JSON, so only the check of the component type can refuse it.
const char* UNKNOWN_TYPE_CHALLENGE = R"json({"title": "Light it", "goal": "g",
  "checks": [{"description": "d", "switchSettings": [],
    "expectations": [{"ref": {"type": "flux-capacitor", "occurrence": 1}, "metric": "current",
      "comparator": ">", "thresholdAbs": 0.002, "description": "x"}]}]})json";

// Relies on the system message being first and its content being plain text; get throws if the
// content is anything else.
std::string systemPrompt(const SeenRequest& seen) {
    return seen.body["messages"][0]["content"].get<std::string>();
}

}  // namespace

TEST(LlmProvider, PromptsCarryTheRequestAndTheKeyGoesOnlyInTheHeader) {
    FakeModelServer model;
    model.answers({modelSays("The LED needs a resistor.")});
    LlmBackend llm(model.url());

    HttpAnswer chat = llm.backend.post("/api/ai/chat", chatBody("Why is it dark?"));
    ASSERT_EQ(chat.status, 200) << chat.raw.toStdString();
    // Compares the whole body, so a further field in the answer would fail as well.
    EXPECT_EQ(chat.body, Json({{"reply", "The LED needs a resistor."}}));

    // The answers to this and the next two requests are not looked at; the test needs only what
    // reached the model.
    llm.backend.post(
        "/api/ai/diagnose",
        {{"circuitSummary", SUMMARY},
         {"findings", Json::array({{{"severity", "warning"}, {"message", "FINDING-MARK"}}})}});
    // The sketch contains text that looks like a template placeholder. It must reach the prompt
    // unchanged and not be filled in a second time.
    llm.backend.post("/api/ai/review-code", {{"code", "void loop() { /* CODE-MARK {{code}} */ }"}});
    llm.backend.post("/api/ai/narrate", {{"events", Json::array({"LED (l1) turned on."})},
                                         {"circuitSummary", SUMMARY}});

    // Each post waits for its answer, so the requests are in the order sent: chat, diagnose,
    // review, narrate.
    const auto seen = model.seen();
    ASSERT_EQ(seen.size(), 4u);
    for (const SeenRequest& request : seen) {
        EXPECT_EQ(request.authorization, std::string("Bearer ") + KEY);
        EXPECT_EQ(request.body["model"], "test-model");
        EXPECT_EQ(request.body["messages"][0]["role"], "system");
    }
    // Chat: the summary in the system prompt, then the conversation as it was sent.
    EXPECT_NE(systemPrompt(seen[0]).find(SUMMARY), std::string::npos);
    // One system message plus the three of the conversation, which puts the newest question at
    // index 3.
    ASSERT_EQ(seen[0].body["messages"].size(), 4u);
    EXPECT_EQ(seen[0].body["messages"][3],
              Json({{"role", "user"}, {"content", "Why is it dark?"}}));
    EXPECT_NE(systemPrompt(seen[1]).find("warning: FINDING-MARK"), std::string::npos);
    EXPECT_NE(systemPrompt(seen[1]).find(SUMMARY), std::string::npos);
    // The review carries the sketch as written and the sketch language reference.
    EXPECT_NE(systemPrompt(seen[2]).find("CODE-MARK {{code}}"), std::string::npos);
    EXPECT_NE(systemPrompt(seen[2]).find("## What the language accepts"), std::string::npos);
    EXPECT_NE(systemPrompt(seen[3]).find("- LED (l1) turned on."), std::string::npos);
    for (const SeenRequest& request : seen) {
        // Searches the whole body as text, so the key would be found in any field.
        EXPECT_EQ(request.body.dump().find(KEY), std::string::npos);
    }
}

TEST(LlmProvider, ChallengeAnswersAreValidatedAndRetriedOnce) {
    // The model's scripted answers, the status the client must get, and how many requests the
    // model must have received by then.
    struct Case {
        const char* what;
        std::vector<FakeAnswer> answers;
        int status;
        std::size_t requests;
    };
    // The rows fix when a second request is made. An unusable answer is asked for once more, and a
    // 400 is tried again without the schema. A 429 or 500 from the model server ends the attempt
    // after one request.
    const std::vector<Case> cases = {
        {"valid JSON in a fence",
         {modelSays(std::string("```json\n") + VALID_CHALLENGE + "\n```")},
         200,
         1},
        {"invalid, then valid",
         {modelSays(UNKNOWN_TYPE_CHALLENGE), modelSays(VALID_CHALLENGE)},
         200,
         2},
        {"not JSON, then valid",
         {modelSays("Sure! Here it is."), modelSays(VALID_CHALLENGE)},
         200,
         2},
        {"invalid twice", {modelSays(UNKNOWN_TYPE_CHALLENGE), modelSays("{\"title\": 3}")}, 502, 2},
        {"no message text twice", {{200, "{\"choices\": []}"}}, 502, 2},
        {"schema refused, asked again without it",
         {{400, "{\"error\": \"response_format not supported\"}"}, modelSays(VALID_CHALLENGE)},
         200,
         2},
        {"model server rate-limits", {{429, "{}"}}, 429, 1},
        {"model server fails", {{500, "oops"}}, 503, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new model server and backend for each row, so the request count starts at zero.
        FakeModelServer model;
        model.answers(c.answers);
        LlmBackend llm(model.url());
        HttpAnswer answer = llm.backend.post("/api/ai/generate-challenge", challengeBody());
        EXPECT_EQ(answer.status, c.status) << answer.raw.toStdString();
        const auto seen = model.seen();
        EXPECT_EQ(seen.size(), c.requests);
        if (c.status == 200) {
            // The client's own validator must accept what the backend passed on, even when the
            // model wrapped it in a code fence.
            auto checked = validateChallenge(answer.body["challenge"]);
            ASSERT_TRUE(checked) << checked.error();
            EXPECT_FALSE(answer.body["challenge"].contains("extra"));
            EXPECT_EQ(answer.body["challenge"]["checks"][0]["expectations"][0]["ref"]["type"],
                      "led");
        } else {
            // Unusable answers twice give 502, the model's rate limit stays 429, and a failing
            // model server becomes 503, each with its own code.
            const char* code = c.status == 502   ? "ai_invalid_response"
                               : c.status == 429 ? "rate_limited"
                                                 : "ai_unavailable";
            EXPECT_EQ(answer.body.value("error", ""), code);
        }
        // The count check above does not stop the test, so this guards seen[0] against an empty
        // list.
        if (!seen.empty()) {
            EXPECT_NE(systemPrompt(seen[0]).find(SUMMARY), std::string::npos);
            EXPECT_NE(systemPrompt(seen[0]).find("light an LED"), std::string::npos);
            EXPECT_EQ(seen[0].body["response_format"]["type"], "json_schema");
        }
        if (std::string(c.what) == "invalid, then valid") {
            // The retry tells the model what was wrong.
            const Json& last = seen[1].body["messages"].back();
            EXPECT_EQ(last["role"], "user");
            EXPECT_NE(last["content"].get<std::string>().find("component type key"),
                      std::string::npos);
        }
        if (std::string(c.what) == "schema refused, asked again without it") {
            // Sending the schema again would only bring the same refusal, so the second request
            // must leave it out.
            EXPECT_FALSE(seen[1].body.contains("response_format"));
        }
    }
}

TEST(LlmProvider, PhotoGoesAsAnImageAndTheReconstructionIsChecked) {
    const std::string dataUrl = "data:image/png;base64,iVBORw0KGgo=";
    const char* reconstruction = R"json({"components": [
        {"id": "B", "type": "battery", "properties": {"voltage": 9}},
        {"id": "L", "type": "led"}],
      "connections": [{"fromId": "B", "toId": "L", "fromTerminal": 1, "toTerminal": 0}],
      "notes": "Blurry photo"})json";
    // The battery has two terminals, numbered 0 and 1, so toTerminal 2 does not exist although the
    // JSON itself is well formed.
    const char* badTerminal = R"json({"components": [{"id": "B", "type": "battery"}],
      "connections": [{"fromId": "B", "toId": "B", "fromTerminal": 0, "toTerminal": 2}]})json";
    FakeModelServer model;
    // The first answer has to be refused and the second accepted, so a 200 here is possible only
    // through the retry.
    model.answers({modelSays(badTerminal), modelSays(reconstruction)});
    LlmBackend llm(model.url());
    HttpAnswer answer =
        llm.backend.post("/api/ai/reconstruct-circuit", {{"imageDataUrl", dataUrl}});
    ASSERT_EQ(answer.status, 200) << answer.raw.toStdString();
    // A valid reconstruction comes through unchanged, with its ids, properties and notes.
    EXPECT_EQ(answer.body, Json::parse(reconstruction));

    const auto seen = model.seen();
    ASSERT_EQ(seen.size(), 2u);
    // Message 0 is the system prompt and message 1 the user's. The image is the second part of
    // that message and must carry the data URL exactly as the client sent it.
    const Json& content = seen[0].body["messages"][1]["content"];
    ASSERT_TRUE(content.is_array());
    EXPECT_EQ(content[1]["type"], "image_url");
    EXPECT_EQ(content[1]["image_url"]["url"], dataUrl);
    EXPECT_NE(systemPrompt(seen[0]).find("battery (Battery): 2 terminal(s)"), std::string::npos);

    // Replaces the script. Both the first try and the retry now get the bad terminal, which ends
    // in 502.
    model.answers({modelSays(badTerminal)});
    HttpAnswer refused =
        llm.backend.post("/api/ai/reconstruct-circuit", {{"imageDataUrl", dataUrl}});
    EXPECT_EQ(refused.status, 502);
    EXPECT_EQ(refused.body.value("error", ""), "ai_invalid_response");
}

TEST(LlmProvider, AServerThatIsDownOrSilentIsUnavailableAndTheKeyNeverShows) {
    // A port nobody listens on, and one that takes the connection and never answers.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const int closedPort = closed.serverPort();
    // Listening on port 0 let the system pick a free port; closing it again leaves a number where
    // connections are refused.
    closed.close();
    QTcpServer silent;
    // The system completes connections to a listening socket by itself, so the backend connects
    // and then waits for an answer that does not come.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));

    // A server that refuses the key and echoes it back, as some do.
    FakeModelServer echoing;
    // The error text contains the key, so passing the model server's message on to the client or
    // the log would leak it.
    echoing.answers({{401, QByteArray("{\"error\": \"invalid key ") + KEY + "\"}"}});

    const std::vector<std::pair<std::string, std::string>> servers = {
        {"down", "http://127.0.0.1:" + std::to_string(closedPort) + "/v1"},
        {"silent", "http://127.0.0.1:" + std::to_string(silent.serverPort()) + "/v1"},
        {"refuses the key", echoing.url()},
    };
    for (const auto& [what, url] : servers) {
        SCOPED_TRACE(what);
        // 300 ms keeps the silent server from holding up the test, as each of its requests has to
        // run into the timeout.
        LlmBackend llm(url, 300);
        for (const auto& [path, body] : std::vector<std::pair<std::string, Json>>{
                 {"/api/ai/chat", chatBody("Hi")},
                 {"/api/ai/generate-challenge", challengeBody()}}) {
            HttpAnswer answer = llm.backend.post(path, body);
            EXPECT_EQ(answer.status, 503) << path;
            EXPECT_EQ(answer.body.value("error", ""), "ai_unavailable") << path;
            // Searches the raw answer, not just the error field, so the key cannot hide in another
            // part of the body.
            EXPECT_EQ(answer.raw.indexOf(KEY), -1);
        }
        const auto lines = llm.allLogLines();
        // With no lines the search below would pass without checking anything; two requests must
        // leave at least two lines.
        EXPECT_GE(lines.size(), 2u);
        for (const std::string& line : lines) EXPECT_EQ(line.find(KEY), std::string::npos) << line;
    }
}

TEST(LlmProvider, ChatAndExplainPromptsCarryTheLiveStateOrWhatASolveShows) {
    FakeModelServer model;
    model.answers({modelSays("Fine.")});
    LlmBackend llm(model.url());
    // A closed loop through nodes n0, n1 and n2 with all values given, so the backend can work out
    // currents from the summary text alone.
    const std::string loop =
        "3 component(s):\n- Battery (id b1), value: 5 V, terminals on nodes: n0, n1\n"
        "- Resistor (id r1), value: 220 Ω, terminals on nodes: n1, n2\n"
        "- LED (id l1), value: red, terminals on nodes: n2, n0";
    Json withContext = chatBody("Why?");
    withContext["circuitSummary"] = loop;
    withContext["circuitContext"] = "LIVE-MARK: sketch and serial";
    // The same chat without live state; for this one the prompt must show solved values instead.
    Json summaryOnly = withContext;
    summaryOnly.erase("circuitContext");
    ASSERT_EQ(llm.backend.post("/api/ai/chat", withContext).status, 200);
    ASSERT_EQ(llm.backend.post("/api/ai/chat", summaryOnly).status, 200);
    ASSERT_EQ(llm.backend
                  .post("/api/ai/diagnose", {{"circuitSummary", loop}, {"findings", Json::array()}})
                  .status,
              200);
    Json badContext = withContext;
    badContext["circuitContext"] = 5;
    // A context that is not text is refused before the model is asked, which is why only three
    // requests are counted below.
    EXPECT_EQ(llm.backend.post("/api/ai/chat", badContext).status, 400);

    const auto seen = model.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(systemPrompt(seen[0]).find("LIVE-MARK: sketch and serial"), std::string::npos);
    for (std::size_t i : {1u, 2u}) {
        // The figures agree with each other: (5 V - 1.94 V) / 220 Ω = 13.91 mA. They must appear
        // for the chat without live state and for the explanation.
        EXPECT_NE(systemPrompt(seen[i]).find("- LED 1 (red): 13.91 mA, 1.94 V across it, lit"),
                  std::string::npos)
            << systemPrompt(seen[i]);
    }
}

TEST(LlmProvider, ReviewExplainAndNarrationFallBackToTheOfflineAnswersSayingSo) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const int closedPort = closed.serverPort();
    closed.close();
    FakeModelServer blank;  // answers every request with no text
    // The model server answers normally, but the text is only blanks, which must count as unusable
    // and not as an empty review.
    blank.answers({modelSays("  ")});
    FakeModelServer limited;
    limited.answers({{429, "{}"}});

    const std::string loop =
        "3 component(s):\n- Battery (id b1), value: 5 V, terminals on nodes: n0, n1\n"
        "- Resistor (id r1), value: 220 Ω, terminals on nodes: n1, n2\n"
        "- LED (id l1), value: red, terminals on nodes: n2, n0";
    // One request, the answer field to read, and text that only the offline answer would supply.
    struct Request {
        const char* path;
        Json body;
        const char* field;
        const char* offlineSays;  // a piece of the offline answer
    };
    const std::vector<Request> requests = {
        {"/api/ai/diagnose",
         {{"circuitSummary", loop}, {"findings", Json::array()}},
         "explanation",
         "LED 1 (red): 13.91 mA"},
        {"/api/ai/review-code",
         {{"code", "void loop() {\n  int x = 1 y;\n}\n"}},
         "review",
         "does not compile: Line 2:"},
        {"/api/ai/narrate",
         {{"events", Json::array({"LED (l1) turned on."})}, {"circuitSummary", loop}},
         "narration",
         "LED (l1) turned on"},
    };
    // Each entry has a label, an address and the reason the client must be told.
    const std::vector<std::tuple<std::string, std::string, std::string>> servers = {
        {"down", "http://127.0.0.1:" + std::to_string(closedPort) + "/v1", "could not be reached"},
        {"blank answers", blank.url(), "gave an answer that could not be used"},
    };
    for (const auto& [what, url, why] : servers) {
        SCOPED_TRACE(what);
        LlmBackend llm(url, 2000);
        for (const Request& request : requests) {
            HttpAnswer answer = llm.backend.post(request.path, request.body);
            // The model's failure is not an error for these endpoints: the client gets 200 with
            // the offline text.
            ASSERT_EQ(answer.status, 200) << request.path << " " << answer.raw.toStdString();
            const std::string text = answer.body.value(request.field, "");
            // The answer must both say why the model was not used and contain the offline result,
            // so a reader can tell where it came from.
            EXPECT_NE(text.find("language model " + why), std::string::npos) << text;
            EXPECT_NE(text.find(request.offlineSays), std::string::npos) << text;
        }
        // Chat has no offline answer, so its failure stays one.
        EXPECT_NE(llm.backend.post("/api/ai/chat", chatBody("Hi")).status, 200);
    }
    // A rate limit is the model server's own answer and reaches the client as one.
    LlmBackend slowDown(limited.url(), 2000);
    // Unlike the other failures, this one does not fall back, although the review endpoint has an
    // offline answer.
    EXPECT_EQ(slowDown.backend.post("/api/ai/review-code", {{"code", ""}}).status, 429);
}

TEST(LlmProvider, SlowAnswersDoNotHoldUpOtherRequests) {
    // Each answer waits until both requests have reached the model server, which only
    // happens when the backend works on them at the same time.
    FakeModelServer model;
    // Atomic because the script may run on several threads at once, and shared so the counter
    // lives as long as the script that uses it.
    auto arrived = std::make_shared<std::atomic<int>>(0);
    model.script({[arrived](const SeenRequest&) {
        arrived->fetch_add(1);
        // The limit of 5 seconds turns a backend that works one by one into a failed check instead
        // of a hang: its first request would still see a count of 1 and answer "alone".
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (arrived->load() < 2 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return modelSays(arrived->load() >= 2 ? "together" : "alone");
    }});
    LlmBackend llm(model.url());
    auto answers = sendTogether(llm.backend.port(), {{"/api/ai/chat", jsonText(chatBody("one"))},
                                                     {"/api/ai/chat", jsonText(chatBody("two"))}});
    ASSERT_EQ(answers.size(), 2u);
    for (const HttpAnswer& answer : answers) {
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body.value("reply", ""), "together");
    }
}

TEST(LlmProvider, AClientThatGivesUpBeforeTheAnswerLeavesTheServerRunning) {
    // The model answers only after the client has gone, several times over.
    FakeModelServer model;
    // Holds the model's answers back until the test sets it, so the order of events does not
    // depend on how fast the model is.
    auto release = std::make_shared<std::atomic<bool>>(false);
    model.script({[release](const SeenRequest&) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!release->load() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return modelSays("too late");
    }});
    LlmBackend llm(model.url());
    for (std::size_t i = 1; i <= 3; ++i) {
        // A new manager for each round, so connections are not shared between rounds. It also owns
        // the reply, which is destroyed with it at the end of the round.
        QNetworkAccessManager network;
        QNetworkRequest request(
            QUrl("http://127.0.0.1:" + QString::number(llm.backend.port()) + "/api/ai/chat"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* reply = network.post(request, jsonText(chatBody("Anyone?")));
        // Aborting only after the model has seen this round's request makes sure the backend is in
        // the middle of its model call. The wait keeps the event loop running, which both client
        // and server need.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.seen().size() == i; }, 10000));
        reply->abort();
        // Lets the event loop deal with the closed connection before the manager is destroyed.
        QTest::qWait(50);
    }
    // Time for the server to see the connections close.
    QTest::qWait(200);
    // Frees all held answers at once, when their clients are long gone.
    release->store(true);
    // The answers are written back only to clients that are still there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return llm.backend.log().lines().size() == 3; }, 10000));
    QTest::qWait(50);
    // Switches the model to an immediate answer, so the next request shows whether the server
    // still works normally.
    model.answers({modelSays("Still here.")});
    HttpAnswer after = llm.backend.post("/api/ai/chat", chatBody("And now?"));
    EXPECT_EQ(after.status, 200);
    EXPECT_EQ(after.body.value("reply", ""), "Still here.");
}

// A model server that sends its headers at once and then one byte every 200 ms: each gap is
// short, the whole answer would take minutes.
class TricklingServer {
  public:
    // Returns only when the port is known, so url() is usable at once and needs no lock. The
    // condition also covers the case where the thread has set the port before the wait begins.
    TricklingServer() {
        // Started in the body and not in the initialiser list, because thread_ is declared before
        // the mutex, condition and flag that run() uses.
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return port_ != 0; });
    }
    // The thread must be joined before its object is destroyed, or the program would terminate.
    // The loop looks at the flag once per pass, so the join may take a moment.
    ~TricklingServer() {
        stop_ = true;
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }

  private:
    void run() {
        // Created on the thread that uses it, as Qt sockets belong to their thread. This thread
        // has no event loop, so the waitFor calls do the work of one.
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        {
            std::lock_guard lock(mutex_);
            port_ = server.serverPort();
        }
        ready_.notify_all();
        std::vector<QTcpSocket*> sockets;
        // A pass waits up to 50 ms for a connection and then sleeps 150 ms, which gives about one
        // byte every 200 ms for each socket.
        while (!stop_) {
            if (server.waitForNewConnection(50)) {
                QTcpSocket* socket = server.nextPendingConnection();
                socket->waitForReadyRead(1000);
                // The promised length of 100000 bytes keeps the client waiting for more. At 200 ms
                // a byte the full body would take about 20000 seconds.
                socket->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                    "Content-Length: 100000\r\n\r\n{");
                // With no event loop to send buffered data later, flush has to push the bytes out
                // now.
                socket->flush();
                sockets.push_back(socket);
            }
            for (QTcpSocket* socket : sockets) {
                socket->write(" ");
                socket->flush();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        for (QTcpSocket* socket : sockets) delete socket;
    }

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    // Set by the test's thread and read by the server's thread, so it has to be atomic.
    std::atomic<bool> stop_{false};
    // 0 means the server is not listening yet; the constructor waits for it to change.
    int port_ = 0;
};

TEST(LlmProvider, ATricklingServerIsCutOffAtTheDeadline) {
    TricklingServer model;
    // 600 ms is longer than the 200 ms between two bytes. A timeout that starts again with each
    // byte would never fire, so only a deadline for the whole answer passes this test.
    LlmBackend llm(model.url(), 600);
    const auto start = std::chrono::steady_clock::now();
    HttpAnswer answer = llm.backend.post("/api/ai/chat", chatBody("Hi"));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(answer.status, 503) << answer.raw.toStdString();
    EXPECT_EQ(answer.body.value("error", ""), "ai_unavailable");
    // About 600 ms, not the minutes the trickle would take.
    EXPECT_LT(waited, std::chrono::seconds(10));
    // The reason is looked for in both logs, since the client is told only that the model is
    // unavailable.
    bool noted = false;
    for (const std::string& line : llm.allLogLines()) {
        noted = noted ||
                line.find("no answer from the model server within 600 ms") != std::string::npos;
    }
    EXPECT_TRUE(noted);
}

TEST(LlmProvider, AModelUrlWithAQueryKeepsIt) {
    FakeModelServer model;
    model.answers({modelSays("Fine.")});
    // The chat path has to go in before the question mark; added at the very end it would become
    // part of the query value.
    LlmBackend llm(model.url() + "?api-version=2024-06-01");
    HttpAnswer answer = llm.backend.post("/api/ai/chat", chatBody("Hi"));
    ASSERT_EQ(answer.status, 200) << answer.raw.toStdString();
    EXPECT_EQ(answer.body, Json({{"reply", "Fine."}}));
    EXPECT_EQ(model.seen().size(), 1u);
}

TEST(LlmProvider, APhotoAnswerWithAnUnknownPartKeepsTheRest) {
    // The capacitor is not a known type here, and one of the two connections leads to it.
    const char* withCapacitor = R"json({"components": [
        {"id": "B", "type": "battery"}, {"id": "C", "type": "capacitor"},
        {"id": "L", "type": "led"}],
      "connections": [{"fromId": "B", "toId": "L", "fromTerminal": 1, "toTerminal": 0},
                      {"fromId": "C", "toId": "L", "fromTerminal": 0, "toTerminal": 1}]})json";
    FakeModelServer model;
    model.answers({modelSays(withCapacitor)});
    LlmBackend llm(model.url());
    HttpAnswer answer = llm.backend.post("/api/ai/reconstruct-circuit",
                                         {{"imageDataUrl", "data:image/png;base64,QUJD"}});
    ASSERT_EQ(answer.status, 200) << answer.raw.toStdString();
    // A single request shows that an unknown part is no reason for a retry, unlike the terminal
    // that does not exist in the earlier photo test.
    EXPECT_EQ(model.seen().size(), 1u) << "the answer was sent back to the model";
    // The client imports the battery and the LED and says what it skipped.
    int next = 0;
    // The converter asks the function for new ids, so the result gets id0, id1 and so on instead
    // of the model's "B" and "L".
    const ConvertedCircuit converted =
        convertReconstruction(answer.body, [&] { return "id" + std::to_string(next++); });
    ASSERT_EQ(converted.components.size(), 2u);
    // Two connections came in, but the one from the capacitor has lost an end and is left out.
    EXPECT_EQ(converted.wires.size(), 1u);
    ASSERT_FALSE(converted.notes.empty());
    EXPECT_NE(converted.notes[0].find("\"capacitor\" isn't a recognized component type."),
              std::string::npos);
    // The prompt says which way round polar parts sit, from the catalogue.
    const std::string prompt = systemPrompt(model.seen()[0]);
    EXPECT_NE(prompt.find("Terminal 0 of led, diode"), std::string::npos) << prompt;
    EXPECT_NE(prompt.find("Terminal 1 of battery"), std::string::npos) << prompt;
}

TEST(LlmProvider, AddressGetsTheChatCompletionsPath) {
    // A base address gets the path added, a slash at its end does not lead to two, and an address
    // that already has the path keeps it. A query stays behind the path in both forms.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://127.0.0.1:8080/v1", "http://127.0.0.1:8080/v1/chat/completions"},
        {"http://127.0.0.1:8080/v1/", "http://127.0.0.1:8080/v1/chat/completions"},
        {"https://api.example.com/v1/chat/completions",
         "https://api.example.com/v1/chat/completions"},
        {"https://h.example.com/openai/v1?api-version=2024-06-01",
         "https://h.example.com/openai/v1/chat/completions?api-version=2024-06-01"},
        {"https://h.example.com/v1/chat/completions?x=1",
         "https://h.example.com/v1/chat/completions?x=1"},
    };
    for (const auto& [given, used] : cases) EXPECT_EQ(chatCompletionsUrl(given), used);
}

}  // namespace voltaro::backend::testing
