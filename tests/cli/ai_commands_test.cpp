// The AI commands against a local backend on 127.0.0.1, through the real client.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "process_runner.h"
#include "test_backend.h"

namespace voltaro {
namespace {

using nlohmann::json;
using testing::CannedReply;
using testing::dataFile;
using testing::linesOf;
using testing::runCli;
using testing::TestBackend;

// Runs the AI commands through runCli against a local TestBackend and checks what they send, print
// and return. The fixture's SetUp puts the backend's address in VOLTARO_API_BASE_URL, so a command
// has to run after it to reach the backend. A typical case registers a canned answer for a path,
// runs a command, then compares its exit status and output, and through lastBody() the JSON that
// arrived. The last test uses no backend and checks the event output of a simulated run.
const std::string PROJECT = dataFile("run_project.json");
const std::string FAULTS = dataFile("diagnose_faults.json");

// GoogleTest builds a new fixture for each test, so the request log and the canned answers start
// afresh and request counts can be exact.
struct AiCommandsTest : ::testing::Test {
    TestBackend backend;
    // The process id keeps test processes running side by side apart. Tests within one process
    // reuse the same name, so TearDown has to empty it between them.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("voltaro-ai-cli-" + std::to_string(::getpid()));

    void SetUp() override {
        ::setenv("VOLTARO_API_BASE_URL", backend.baseUrl().c_str(), 1);
        std::filesystem::create_directories(dir);
    }
    // Also runs after a failed ASSERT, and clears whatever address a test put in the variable
    // itself, so later tests don't inherit it.
    void TearDown() override {
        ::unsetenv("VOLTARO_API_BASE_URL");
        std::filesystem::remove_all(dir);
    }
    std::string write(const std::string& name, const std::string& content) {
        const auto path = dir / name;
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before a command gets the path. Binary mode keeps the bytes exact, which the size limit
        // test relies on.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    // Needs at least one recorded request, since back() on an empty list is undefined. A body that
    // isn't JSON makes parse throw, which fails the test.
    json lastBody() const { return json::parse(backend.requests().back().body); }
};

TEST_F(AiCommandsTest, AskExplainAndReviewSendTheirFieldsAndPrintTheAnswer) {
    backend.answer("/api/ai/chat", CannedReply::json(200, R"({"reply":"It blinks."})"));
    backend.answer("/api/ai/diagnose", CannedReply::json(200, R"({"explanation":"Shorted."})"));
    backend.answer("/api/ai/review-code", CannedReply::json(200, R"({"review":"Fine."})"));

    // The padding and the newline around the question are deliberate: the body compared below
    // holds the trimmed text.
    auto ask = runCli({"ask", PROJECT, "  What does it do?\n", "--circuit", "Counter"});
    ASSERT_EQ(ask.status, 0) << ask.err;
    EXPECT_EQ(ask.out, "It blinks.\n");
    // Run between the request and lastBody(), so this works only because summarize sends nothing
    // to the backend. It prints the summary with a final newline, which substr drops before the
    // comparison.
    const auto summary = runCli({"summarize", PROJECT, "--circuit", "Counter"}).out;
    EXPECT_EQ(lastBody(), (json{{"messages", {{{"role", "user"}, {"content", "What does it do?"}}}},
                                {"circuitSummary", summary.substr(0, summary.size() - 1)}}));

    auto explain = runCli({"explain", FAULTS});
    ASSERT_EQ(explain.status, 0) << explain.err;
    EXPECT_EQ(explain.out, "Shorted.\n");
    // Starts as an array, not null, so that no findings would compare as []. The expected findings
    // come from the local diagnose command, cut down to severity and message; a further field in
    // the request would break the equality.
    json expected = json::array();
    for (const json& finding : json::parse(runCli({"diagnose", FAULTS}).out)) {
        expected.push_back({{"severity", finding["severity"]}, {"message", finding["message"]}});
    }
    EXPECT_EQ(lastBody()["findings"], expected);
    // A json object keeps its keys sorted, so this shows that circuitSummary is present and that
    // no key sorts before it, not the order in which the fields were sent.
    EXPECT_EQ(lastBody().begin().key(), "circuitSummary");

    const std::string sketch = "void loop() {\n  delay(10);\n}\n";
    auto review = runCli({"review", write("s.ino", sketch)});
    ASSERT_EQ(review.status, 0) << review.err;
    EXPECT_EQ(review.out, "Fine.\n");
    // Unlike the question, the sketch arrives unchanged, final newline included.
    EXPECT_EQ(lastBody(), (json{{"code", sketch}}));

    const auto requests = backend.requests();
    // Three AI commands make three requests; the summarize and diagnose runs in between must add
    // none. ASSERT stops here before the indexing below could go out of range.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/api/ai/chat");
    EXPECT_EQ(requests[1].path, "/api/ai/diagnose");
    EXPECT_EQ(requests[2].path, "/api/ai/review-code");
}

TEST_F(AiCommandsTest, AGeneratedChallengeIsVerifiedLocally) {
    const std::string challenge = R"({"title":"Blink","goal":"Light it","checks":[
      {"description":"LED lit","switchSettings":[],
       "expectations":[{"ref":{"type":"led","occurrence":1},"metric":"current",
                        "comparator":"<","thresholdAbs":0.001,"description":"dark"},
                       {"ref":{"type":"led","occurrence":2},"metric":"current",
                        "comparator":">","thresholdAbs":0,"description":"second"}]}]})";
    backend.answer("/api/ai/generate-challenge",
                   CannedReply::json(200, R"({"challenge":)" + challenge + "}"));
    auto generated = runCli({"challenge", PROJECT, " blink an LED "});
    ASSERT_EQ(generated.status, 0) << generated.err;
    // Compared as parsed JSON, so spacing and key order don't matter. The same output is passed to
    // verify below, which shows that it accepts what challenge prints.
    EXPECT_EQ(json::parse(generated.out), json::parse(challenge));
    EXPECT_EQ(lastBody()["goal"], "blink an LED");

    // The board's sketch runs while verifying (the blinking LED is measured at a moment of the
    // run); there is no second LED, so the check fails whatever the first one shows.
    auto verified = runCli({"verify", PROJECT, write("c.json", generated.out)});
    // A challenge that fails still exits with 0 here: the verdict is in the JSON, not in the
    // status.
    ASSERT_EQ(verified.status, 0) << verified.err;
    const json result = json::parse(verified.out);
    EXPECT_EQ(result["passed"], false);
    const json& check = result["checkResults"][0];
    EXPECT_EQ(check["check"]["description"], "LED lit");
    EXPECT_EQ(check["resolvedAllRefs"], false);
    // One unresolved reference doesn't stop the other from being measured: the first LED has a
    // number, the missing second one null.
    EXPECT_TRUE(check["expectationResults"][0]["actual"].is_number());
    EXPECT_EQ(check["expectationResults"][1]["actual"], nullptr);

    // A whole answer works as well; anything else is refused. A challenge without checks is
    // refused unless read leniently, as the window reads it.
    auto wrapped =
        runCli({"verify", PROJECT, write("w.json", R"({"challenge":{"checks":[]}})"), "--lenient"});
    // With no checks there is nothing to fail, so the result is a pass.
    EXPECT_EQ(json::parse(wrapped.out), json::parse(R"({"passed":true,"checkResults":[]})"));
    EXPECT_EQ(runCli({"verify", PROJECT, write("bad.json", "[1]")}).status, 2);
    EXPECT_EQ(runCli({"verify", PROJECT}).status, 2);

    // 200,000 copies of one check would be 200,000 solves: refused before any.
    std::string flood = R"({"title":"T","goal":"G","checks":[)";
    const std::string one = R"({"description":"d","switchSettings":[],"expectations":[]})";
    // The first copy gets no comma. At 57 bytes each, the copies and their commas come to about
    // 11.6 MB.
    for (int i = 0; i < 200'000; ++i) flood += (i ? "," : "") + one;
    flood += "]}";
    auto refused = runCli({"verify", PROJECT, write("flood.json", flood)});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("200000 checks; at most 100"), std::string::npos) << refused.err;
}

TEST_F(AiCommandsTest, PhotoIsSentAsADataUrlAndConverted) {
    backend.answer("/api/ai/reconstruct-circuit", CannedReply::json(200, R"({
      "components":[{"id":"b","type":"battery"},{"id":"l","type":"led","properties":{"color":"blue"}},
                    {"id":"q","type":"transistor"}],
      "connections":[{"fromId":"b","fromTerminal":1,"toId":"l","toTerminal":0}],
      "notes":"blurry"})"));
    auto output = runCli({"photo", write("board.png", "PNG")});
    ASSERT_EQ(output.status, 0) << output.err;
    // The three bytes of "PNG" are 50 4E 47 in hexadecimal, which base64 turns into the four
    // characters UE5H without padding.
    EXPECT_EQ(lastBody(), (json{{"imageDataUrl", "data:image/png;base64,UE5H"}}));
    const json result = json::parse(output.out);
    // Two of the three parts remain: the transistor is dropped. The reply gives no positions, so
    // the x checked below is assigned by the conversion.
    ASSERT_EQ(result["components"].size(), 2u);
    EXPECT_EQ(result["components"][1]["properties"]["color"], "blue");
    EXPECT_EQ(result["components"][1]["x"], 600);
    ASSERT_EQ(result["wires"].size(), 1u);
    // The reply names terminals by index; the wire must hold the id instead, here that of the
    // battery's terminal 1.
    EXPECT_EQ(result["wires"][0]["fromTerminal"], result["components"][0]["terminals"][1]["id"]);
    EXPECT_EQ(result["notes"].size(), 2u);
    EXPECT_EQ(result["notes"][1], "AI note: blurry");

    // One byte over the limit is refused before anything is sent; the limit itself is not.
    const auto before = backend.requests().size();
    auto tooLarge = runCli({"photo", write("big.jpg", std::string(6'000'001, 'x'))});
    EXPECT_EQ(tooLarge.status, 1);
    EXPECT_EQ(tooLarge.err, "That image is too large \u2014 try a smaller photo (under 6MB).\n");
    EXPECT_EQ(backend.requests().size(), before);
    // The answer registered at the top serves this second photo too.
    EXPECT_EQ(runCli({"photo", write("limit.jpg", std::string(6'000'000, 'x'))}).status, 0);
}

TEST_F(AiCommandsTest, FailuresPrintTheFeaturesMessageAndExitOne) {
    struct Case {
        std::vector<std::string> args;
        std::string path;
        CannedReply reply;
        std::string message;
    };
    // The messages depend on the feature as well as on the failure. A 200 without the expected
    // field counts as a failure, just like a 500. The photo case passes a project file as its
    // image, so the file gets as far as the backend without being a picture.
    const std::vector<Case> cases = {
        {{"ask", PROJECT, "q"},
         "/api/ai/chat",
         CannedReply::json(429, R"({"error":"rate_limited"})"),
         "You've sent a lot of requests -- wait a moment and try again."},
        {{"explain", PROJECT},
         "/api/ai/diagnose",
         CannedReply::json(500, "<html></html>"),
         "Something went wrong talking to the AI assistant."},
        {{"ask", PROJECT, "q"},
         "/api/ai/chat",
         CannedReply::json(200, "{}"),
         "Something went wrong talking to the AI assistant."},
        {{"challenge", PROJECT, "g"},
         "/api/ai/generate-challenge",
         CannedReply::json(503, R"({"error":"ai_unavailable"})"),
         "Could not generate a challenge right now. Please try again."},
        {{"photo", PROJECT},
         "/api/ai/reconstruct-circuit",
         CannedReply::json(502, R"({"error":"ai_invalid_response"})"),
         "The AI's response couldn't be understood. Try a clearer photo."},
    };
    for (const Case& c : cases) {
        // Two cases share /api/ai/chat, so a new answer has to replace the earlier one: otherwise
        // the third case would still get the 429.
        backend.answer(c.path, c.reply);
        auto output = runCli(c.args);
        EXPECT_EQ(output.status, 1) << c.args[0];
        // Full equality, so the message stands without a program name before it.
        EXPECT_EQ(output.err, c.message + "\n") << c.args[0];
        EXPECT_EQ(output.out, "");
    }

    const std::string closed = "http://127.0.0.1:" + std::to_string(testing::closedPort());
    ::setenv("VOLTARO_API_BASE_URL", closed.c_str(), 1);
    auto unreachable = runCli({"ask", PROJECT, "q"});
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_EQ(unreachable.err, "Could not reach the AI assistant at " + closed +
                                   ". Start voltaro-backend there (run `make backend` in the "
                                   "Voltaro source folder) and try again.\n");
    ::setenv("VOLTARO_API_BASE_URL", "localhost:8787", 1);
    auto noScheme = runCli({"ask", PROJECT, "q"});
    EXPECT_EQ(noScheme.status, 1);
    EXPECT_EQ(noScheme.err,
              "The AI assistant's address \"localhost:8787\" is not a web address: set "
              "VOLTARO_API_BASE_URL to one that starts with http:// or https:// and names a host, "
              "such as http://127.0.0.1:8787.\n");
    // The address is still the unusable one, which would give 1. Status 2 shows that the blank
    // question is refused first.
    EXPECT_EQ(runCli({"ask", PROJECT, "   "}).status, 2);
}

TEST(RunEvents, TheBlinkSketchTurnsTheLedOnAndOffAfterTheBaseline) {
    // On the first tick only setup has run: D13 drives nothing and the LED's loop is
    // unpowered, which is no error, so nothing is announced until the LED lights.
    auto output = runCli({"run", PROJECT, "--events", "--ms", "2200", "--tick", "100"});
    ASSERT_EQ(output.status, 0) << output.err;
    // The output is one JSON object per line, so the lines are parsed one by one.
    std::vector<json> lines;
    for (const std::string& line : linesOf(output.out)) lines.push_back(json::parse(line));
    // The times are multiples of the 100 ms tick. The last event falls on the final tick, 2200, so
    // a shorter --ms would lose it.
    EXPECT_EQ(lines, (std::vector<json>{
                         {{"t", 100}, {"event", "LED (l1) turned on."}},
                         {{"t", 1100}, {"event", "LED (l1) turned off."}},
                         {{"t", 2200}, {"event", "LED (l1) turned on."}},
                     }));
    EXPECT_EQ(runCli({"run", PROJECT, "--events", "--trace"}).status, 2);
    EXPECT_EQ(runCli({"run", PROJECT, "--csv", "--events"}).status, 2);
}

}  // namespace
}  // namespace voltaro
