/*
 * Runs an AiStore on a real ApiClient over a transport that records each request and holds it
 * until the test answers. That lets a test check the state while a request is outstanding, then
 * settle it with answer() or fail(). Answers go to the requests in the order they were sent, which
 * the tests with several outstanding requests rely on. Together they cover chat, diagnosis and
 * code review, and what becomes of a reply that comes too late.
 */
#include "ai/ai_store.h"

#include <gtest/gtest.h>

#include "ai/ai_errors.h"
#include "recording_transport.h"

namespace voltaro {
namespace {

using testing::RecordingTransport;

// The order of the members matters: client holds on to transport and store to client, so each is
// built after what it uses and destroyed before it.
struct AiStoreTest : ::testing::Test {
    RecordingTransport transport;
    ApiClient client{transport, "http://h"};
    AiStore store{client};

    // Role and content of each message in one recorded request, counted from 0, so that 1 is the
    // second request sent.
    std::vector<std::pair<std::string, std::string>> sentMessages(std::size_t request) const {
        std::vector<std::pair<std::string, std::string>> messages;
        const AiJson body = transport.body(request);
        for (const auto& m : body["messages"]) {
            messages.emplace_back(m["role"].get<std::string>(), m["content"].get<std::string>());
        }
        return messages;
    }
};

TEST_F(AiStoreTest, ChatShowsTheMessageAtOnceAndAddsTheReply) {
    // Collects the loading flag at each notification. The {true, false} expected at the end means
    // one for the send and one for the reply, and none for the refused second send.
    std::vector<bool> sendingSeen;
    auto unsubscribe = store.subscribe(
        [&](const AiState& now, const AiState&) { sendingSeen.push_back(now.chat.loading); });
    EXPECT_TRUE(store.sendChatMessage("why is my LED dim?", "SUMMARY"));
    EXPECT_TRUE(store.state().chat.loading);
    ASSERT_EQ(store.state().chatMessages.size(), 1u);
    EXPECT_EQ(transport.body(0)["circuitSummary"], "SUMMARY");

    // A second send while the first is outstanding starts nothing.
    EXPECT_FALSE(store.sendChatMessage("again", "SUMMARY"));
    EXPECT_EQ(transport.requests.size(), 1u);

    transport.answer(200, R"({"reply":"Add a resistor."})");
    EXPECT_FALSE(store.state().chat.loading);
    EXPECT_EQ(store.state().chatMessages,
              (std::vector<ChatMessage>{{"user", "why is my LED dim?"},
                                        {"assistant", "Add a resistor."}}));
    EXPECT_EQ(sendingSeen, (std::vector<bool>{true, false}));
    unsubscribe();
}

TEST_F(AiStoreTest, FailedSendKeepsTheMessageAndTheNextSendCarriesBoth) {
    store.sendChatMessage("first", "S");
    transport.answer(429, R"({"error":"rate_limited"})");
    EXPECT_EQ(store.state().chat.error, std::string(RATE_LIMITED_MESSAGE));
    EXPECT_FALSE(store.state().chat.loading);
    ASSERT_EQ(store.state().chatMessages.size(), 1u);

    store.sendChatMessage("second", "S");
    // The new send clears the old error before any answer has come.
    EXPECT_FALSE(store.state().chat.error);
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // The failed message stays in the conversation, so two user messages follow each other with no
    // assistant message between them.
    EXPECT_EQ(sentMessages(1), (Pairs{{"user", "first"}, {"user", "second"}}));
    // No HTTP answer at all, unlike the 429 above: the error names the client's base address
    // instead.
    transport.fail();
    EXPECT_EQ(store.state().chat.error,
              "Could not reach the AI assistant at http://h. Check your connection and try "
              "again.");
    EXPECT_EQ(store.state().chatMessages.size(), 2u);
}

TEST_F(AiStoreTest, ClearEmptiesTheConversationAndDropsALateReply) {
    store.sendChatMessage("one", "S");
    // The body is not JSON and so carries no error code, which leads to the general message.
    transport.answer(500, "<html></html>");
    EXPECT_EQ(store.state().chat.error, std::string(ASSISTANT_ERROR_MESSAGE));
    store.clearChat();
    EXPECT_TRUE(store.state().chatMessages.empty());
    EXPECT_FALSE(store.state().chat.error);

    store.sendChatMessage("two", "S");
    store.clearChat();
    EXPECT_TRUE(store.state().chat.loading);  // Clear leaves the outstanding request alone
    transport.answer(200, R"({"reply":"late"})");
    // The late reply still ends the loading state, but its text is not added to the cleared
    // conversation.
    EXPECT_FALSE(store.state().chat.loading);
    EXPECT_TRUE(store.state().chatMessages.empty());
}

TEST_F(AiStoreTest, StopAbandonsTheRequestAndItsLateReply) {
    store.sendChatMessage("slow?", "S");
    store.stopChat();
    EXPECT_FALSE(store.state().chat.loading);
    ASSERT_EQ(store.state().chatMessages.size(), 1u);  // the question stays

    // A new question may go at once; the stopped reply, arriving first, changes nothing.
    EXPECT_TRUE(store.sendChatMessage("again", "S"));
    transport.answer(200, R"({"reply":"late"})");
    // Still loading, because the reply just delivered belonged to the stopped request and the
    // second is outstanding. The two messages are the two questions.
    EXPECT_TRUE(store.state().chat.loading);
    EXPECT_EQ(store.state().chatMessages.size(), 2u);
    transport.answer(200, R"({"reply":"fresh"})");
    EXPECT_FALSE(store.state().chat.loading);
    EXPECT_EQ(store.state().chatMessages.back(), (ChatMessage{"assistant", "fresh"}));
    // Stop with nothing in flight does nothing.
    store.stopChat();
    // Two questions and the one fresh reply.
    EXPECT_EQ(store.state().chatMessages.size(), 3u);
}

// Status 200 alone is not success: an empty body sets the error and adds no assistant message.
TEST_F(AiStoreTest, AReplyWithoutTextIsShownAsAnError) {
    store.sendChatMessage("q", "S");
    transport.answer(200, "");
    EXPECT_EQ(store.state().chat.error, std::string(ASSISTANT_ERROR_MESSAGE));
    EXPECT_EQ(store.state().chatMessages.size(), 1u);
}

TEST_F(AiStoreTest, DiagnosisAndReviewFollowTheirOwnThreeFields) {
    store.runAiDiagnosis("S", {Finding{"id", "warning", "LED has no resistor", {"l1"}}});
    store.runCodeReview("void loop() {}");
    // The two kinds run side by side; each refuses a second request of its own kind.
    EXPECT_TRUE(store.state().diagnosis.loading);
    EXPECT_TRUE(store.state().codeReview.loading);
    EXPECT_FALSE(store.runAiDiagnosis("S", {}));
    EXPECT_FALSE(store.runCodeReview("x"));
    ASSERT_EQ(transport.requests.size(), 2u);
    // Only severity and message are sent, not the finding's id or its list. Comparing the dumped
    // text also fixes the order of the keys.
    EXPECT_EQ(transport.body(0)["findings"][0].dump(),
              R"({"severity":"warning","message":"LED has no resistor"})");

    // The first answer goes to the diagnosis and the second to the review, so one succeeds while
    // the other fails and neither touches the other's fields.
    transport.answer(200, R"({"explanation":"The LED needs a resistor."})");
    transport.answer(503, R"({"error":"ai_unavailable"})");
    EXPECT_EQ(store.state().diagnosis.answer, std::string("The LED needs a resistor."));
    EXPECT_FALSE(store.state().diagnosis.loading);
    EXPECT_EQ(store.state().codeReview.error, std::string(AI_UNAVAILABLE_MESSAGE));
    EXPECT_FALSE(store.state().codeReview.answer);

    // The next request clears the previous outcome at once.
    store.runAiDiagnosis("S", {});
    EXPECT_FALSE(store.state().diagnosis.answer);
    store.runCodeReview("x");
    EXPECT_FALSE(store.state().codeReview.error);
    transport.answer(200, R"({"explanation":"fine"})");
    transport.answer(200, R"({"review":"Looks good."})");
    EXPECT_EQ(store.state().codeReview.answer, std::string("Looks good."));
}

// The inner scope destroys the store while its request is outstanding, with client and transport
// still alive. The answer must then be consumed without reaching the destroyed store.
TEST(AiStoreLifetime, AnAnswerAfterTheStoreIsGoneIsDropped) {
    RecordingTransport transport;
    ApiClient client(transport, "http://h");
    {
        AiStore store(client);
        store.sendChatMessage("q", "S");
    }
    transport.answer(200, R"({"reply":"late"})");
    EXPECT_TRUE(transport.pending.empty());
}

}  // namespace
}  // namespace voltaro
