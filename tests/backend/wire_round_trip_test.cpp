// Each endpoint end to end through the one wire format: the window's client builds the
// request and sends it over HTTP, the backend reads it, a provider answers, and the client
// reads the answer the way its feature does.

#include <functional>
#include <mutex>

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include "ai/ai_errors.h"
#include "ai/api_client.h"
#include "ai/challenge.h"
#include "ai/reconstruction.h"
#include "backend_fixture.h"
#include "net/scoped_http_client.h"

namespace voltaro::backend {

namespace {

// Remembers what the backend read and answers with fixed values of each endpoint's shape.
class EchoProvider final : public AiProvider {
  public:
    // One slot per endpoint, each holding the latest request. A second call to the same endpoint
    // overwrites the first, so a test reads its slot before it sends again.
    struct Seen {
        ChatRequest chat;
        DiagnoseRequest diagnose;
        ReviewRequest review;
        NarrateRequest narrate;
        ChallengeRequest challenge;
        PhotoRequest photo;
    };

    std::string name() const override { return "echo"; }
    // Putting the last message into the reply shows that the text survived both directions. The
    // list must not be empty, since back() needs an element.
    AiAnswer chat(const ChatRequest& r) const override {
        note([&](Seen& s) { s.chat = r; });
        return AiAnswer::ok(textAnswer(Endpoint::Chat, "reply to " + r.messages.back().content));
    }
    AiAnswer diagnose(const DiagnoseRequest& r) const override {
        note([&](Seen& s) { s.diagnose = r; });
        return AiAnswer::ok(textAnswer(Endpoint::Diagnose, "explained"));
    }
    AiAnswer reviewCode(const ReviewRequest& r) const override {
        note([&](Seen& s) { s.review = r; });
        return AiAnswer::ok(textAnswer(Endpoint::ReviewCode, "reviewed"));
    }
    AiAnswer narrate(const NarrateRequest& r) const override {
        note([&](Seen& s) { s.narrate = r; });
        return AiAnswer::ok(textAnswer(Endpoint::Narrate, "narrated"));
    }
    AiAnswer generateChallenge(const ChallengeRequest& r) const override {
        note([&](Seen& s) { s.challenge = r; });
        // The fixed challenge passes through the validator first, so it must be a valid one
        // itself: a single check with a single expectation, which the GenerateChallenge test reads
        // back.
        auto checked = validateChallenge(Json::parse(R"({"title": "Lit", "goal": "G", "checks": [
            {"description": "D", "switchSettings": [],
             "expectations": [{"ref": {"type": "led", "occurrence": 1}, "metric": "current",
                               "comparator": ">", "thresholdAbs": 0.002,
                               "description": "E"}]}]})"));
        return AiAnswer::ok(challengeAnswer(checked.value()));
    }
    AiAnswer reconstructCircuit(const PhotoRequest& r) const override {
        note([&](Seen& s) { s.photo = r; });
        // Two parts and one connection, from battery terminal 1 to LED terminal 0, are what the
        // client should later turn into two components and one wire.
        auto checked = validateReconstruction(Json::parse(R"({"components": [
            {"id": "b", "type": "battery"}, {"id": "l", "type": "led"}],
            "connections": [{"fromId": "b", "toId": "l", "fromTerminal": 1, "toTerminal": 0}],
            "notes": "n"})"));
        return AiAnswer::ok(checked.value());
    }

    // Returns a copy made under the lock, so the caller can inspect it while another request is
    // being recorded.
    Seen seen() const {
        std::lock_guard lock(shared_->mutex);
        return shared_->seen;
    }

  private:
    // Each endpoint records through here, which keeps the locking in one place.
    void note(const std::function<void(Seen&)>& change) const {
        std::lock_guard lock(shared_->mutex);
        change(shared_->seen);
    }
    struct Shared {
        std::mutex mutex;
        Seen seen;
    };
    // The provider's methods are const, yet they have to record. Constness does not pass through
    // the pointer, so they can change what it points to without a mutable member.
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// Runs one client operation and waits for its completion on the event loop.
ApiResult call(const std::function<void(ApiCompletion)>& operation) {
    // Stays empty until the completion runs, which is how the code below tells an answer from a
    // timeout.
    std::optional<ApiResult> result;
    QEventLoop loop;
    operation([&](ApiResult r) {
        result = std::move(r);
        loop.quit();
    });
    // Ends the wait after 20 seconds so that a lost answer fails the test instead of hanging it.
    // The loop is the timer's context, so the timer does nothing once the loop is gone.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    // The operation may complete before it returns. Its quit() would then have come before exec()
    // and had no effect, and the loop would run on until the timer fired.
    if (!result) loop.exec();
    EXPECT_TRUE(result.has_value());
    // After a timeout the caller still gets a well-formed failure, so its own checks can run to
    // the end.
    return result.value_or(ApiResult::transportFailure("no answer"));
}

// The window's client against a real backend with the given provider.
struct ClientAndBackend {
    explicit ClientAndBackend(std::shared_ptr<const AiProvider> provider)
        : backend(std::move(provider)) {}
    // The order of the members matters: the backend must be running before its port goes into
    // base, the transport needs base, and the client needs both. Destruction runs the other way,
    // so the client goes first and the backend last.
    testing::RunningBackend backend;
    std::string base = "http://127.0.0.1:" + std::to_string(backend.port());
    ScopedHttpClient transport{base};
    ApiClient client{transport, base};
};

struct WireRoundTrip : ::testing::Test {
    // The test and the backend share this one object, which lets a test read what the backend
    // received. It is declared before sides because sides is built from it.
    std::shared_ptr<EchoProvider> provider = std::make_shared<EchoProvider>();
    ClientAndBackend sides{provider};
    ApiClient& client = sides.client;
};

TEST_F(WireRoundTrip, Chat) {
    // The last message holds quotes, a line break and a non-ASCII character, the parts of a text
    // that JSON escaping or a wrong encoding would damage.
    const std::vector<ChatMessage> messages = {
        {"user", "hi"}, {"assistant", "hello"}, {"user", "why \"dim\"?\n\u00b5A"}};
    ApiResult result = call([&](ApiCompletion done) { client.apiAiChat(messages, "S", done); });
    EXPECT_EQ(provider->seen().chat.messages, messages);
    EXPECT_EQ(provider->seen().chat.circuitSummary, "S");
    EXPECT_EQ(answeredText(result, Endpoint::Chat), "reply to " + messages.back().content);
    // The overload without a context must reach the provider as an empty one. The second call then
    // shows that a given context arrives unchanged.
    EXPECT_EQ(provider->seen().chat.circuitContext, "");
    call([&](ApiCompletion done) { client.apiAiChat(messages, "S", "LED 1: 13.91 mA", done); });
    EXPECT_EQ(provider->seen().chat.circuitContext, "LED 1: 13.91 mA");
}

TEST_F(WireRoundTrip, Diagnose) {
    const std::vector<Finding> findings = {Finding{"a", "warning", "LED has no resistor", {}},
                                           Finding{"b", "error", "Singular", {"x"}}};
    ApiResult result = call([&](ApiCompletion done) { client.apiAiDiagnose("S", findings, done); });
    EXPECT_EQ(provider->seen().diagnose.circuitSummary, "S");
    // Only severity and message cross the wire. The ids "a" and "b" and the list holding "x" stay
    // with the client.
    EXPECT_EQ(
        provider->seen().diagnose.findings,
        (std::vector<FindingText>{{"warning", "LED has no resistor"}, {"error", "Singular"}}));
    EXPECT_EQ(answeredText(result, Endpoint::Diagnose), "explained");
    // Without sketches the field arrives empty and the request is still accepted, so the shorter
    // overload remains usable for circuits without a board.
    EXPECT_TRUE(provider->seen().diagnose.sketches.empty());
    const std::vector<BoardSketch> sketches = {{"e1", "void loop() { delay(5); }"}};
    call([&](ApiCompletion done) { client.apiAiDiagnose("S", findings, sketches, done); });
    EXPECT_EQ(provider->seen().diagnose.sketches, sketches);
}

TEST_F(WireRoundTrip, ReviewCode) {
    const std::string code = "void setup() {}\nvoid loop() { delay(10); }\n";
    ApiResult result = call([&](ApiCompletion done) { client.apiAiReviewCode(code, done); });
    EXPECT_EQ(provider->seen().review.code, code);
    EXPECT_EQ(answeredText(result, Endpoint::ReviewCode), "reviewed");
}

TEST_F(WireRoundTrip, Narrate) {
    // The order of the events is part of what is compared, so the backend has to receive them as
    // they happened.
    const std::vector<std::string> events = {"LED (l1) turned on.", "Resolved: x"};
    ApiResult result = call([&](ApiCompletion done) { client.apiAiNarrate(events, "S", done); });
    EXPECT_EQ(provider->seen().narrate.events, events);
    EXPECT_EQ(provider->seen().narrate.circuitSummary, "S");
    EXPECT_EQ(answeredText(result, Endpoint::Narrate), "narrated");
}

TEST_F(WireRoundTrip, GenerateChallenge) {
    ApiResult result =
        call([&](ApiCompletion done) { client.apiGenerateChallenge("  a lit LED \n", "S", done); });
    // The goal is sent with blanks and a line break around it and has to arrive trimmed.
    EXPECT_EQ(provider->seen().challenge.goal, "a lit LED");
    ASSERT_TRUE(result.ok());
    // The answer is read with the client's own parser, so this covers the shape the feature
    // depends on and not just the status.
    auto challenge = parseChallenge(result.answer()["challenge"]);
    ASSERT_TRUE(challenge);
    EXPECT_EQ(challenge->title, "Lit");
    ASSERT_EQ(challenge->checks.size(), 1u);
    ASSERT_EQ(challenge->checks[0].expectations.size(), 1u);
    EXPECT_EQ(challenge->checks[0].expectations[0].ref.type, "led");
    EXPECT_EQ(challenge->checks[0].expectations[0].thresholdAbs, 0.002);
}

TEST_F(WireRoundTrip, ReconstructCircuit) {
    ApiResult result = call([&](ApiCompletion done) {
        // Four base64 characters without padding stand for three bytes, the size expected below.
        // The media type is taken from the front of the data URL.
        client.apiReconstructCircuit("data:image/png;base64,QUJD", done);
    });
    EXPECT_EQ(provider->seen().photo.mediaType, "image/png");
    EXPECT_EQ(provider->seen().photo.imageBytes, 3u);
    ASSERT_TRUE(result.ok());
    int next = 0;
    // The converter asks the caller for new ids instead of reusing "b" and "l" from the answer. A
    // counter keeps them unique and repeatable here.
    ConvertedCircuit converted =
        convertReconstruction(result.answer(), [&] { return "id" + std::to_string(next++); });
    ASSERT_EQ(converted.components.size(), 2u);
    EXPECT_EQ(converted.components[1].type, "led");
    ASSERT_EQ(converted.wires.size(), 1u);
    EXPECT_EQ(converted.notes, std::vector<std::string>{"AI note: n"});
}

// The offline provider has no language model for these two endpoints. Its reason has to travel
// through the HTTP error to the sentence the user sees, and each feature has its own function to
// word it.
TEST(OfflineBackendOverHttp, ChatAndPhotoShowTheBackendsOwnReason) {
    ClientAndBackend sides(makeOfflineProvider());
    ApiResult chat = call([&](ApiCompletion done) {
        sides.client.apiAiChat({ChatMessage{"user", "hi"}}, "S", done);
    });
    EXPECT_EQ(describeAiError(chat),
              "The assistant runs offline: chat needs a language model \u2014 set VOLTARO_LLM_URL "
              "for voltaro-backend");
    ApiResult photo = call([&](ApiCompletion done) {
        sides.client.apiReconstructCircuit("data:image/png;base64,QUJD", done);
    });
    EXPECT_EQ(describePhotoError(photo),
              "The assistant runs offline: photo import needs a language model \u2014 set "
              "VOLTARO_LLM_URL for voltaro-backend");
    // A failure without a reason keeps the fixed sentence.
    EXPECT_EQ(describeAiError(ApiResult::failure({503, std::string(AI_UNAVAILABLE)})),
              AI_UNAVAILABLE_MESSAGE);
}

TEST(OfflineBackendOverHttp, AGoalThatMatchesNothingSaysSoAndListsTheCatalogue) {
    ClientAndBackend sides(makeOfflineProvider());
    ApiResult result = call(
        [&](ApiCompletion done) { sides.client.apiGenerateChallenge("build a robot", "S", done); });
    // Fatal, because the next line reads through this pointer. A null here would mean the call
    // succeeded or failed without an error from the backend.
    ASSERT_NE(result.apiError(), nullptr);
    EXPECT_EQ(result.apiError()->code, NO_MATCHING_CHALLENGE);
    const std::string shown = describeChallengeError(result);
    EXPECT_NE(shown.find("No offline challenge matches \"build a robot\""), std::string::npos)
        << shown;
    // Besides quoting the goal, the message must list what can be asked for. The leading "\n- "
    // checks that the challenge stands as an item of its own.
    EXPECT_NE(shown.find("\n- Light an LED safely"), std::string::npos) << shown;
}

}  // namespace

}  // namespace voltaro::backend
