/*
 * Runs the assistant's chat, diagnosis and code review requests and publishes their progress by
 * replacing the whole state. Each action marks its slot as loading before it calls the client, and
 * the completion later rewrites the state with an answer or an error sentence. Diagnosis and
 * review share runRequest; chat has its own path because its replies extend a conversation and can
 * be dropped by number. Completions hold a weak pointer to alive_, which expires with the store.
 */
#include "ai/ai_store.h"

#include "ai/ai_errors.h"

namespace voltaro {

AiStore::AiStore(ApiClient& client) : client_(client) {}

bool AiStore::sendChatMessage(std::string text, std::string circuitSummary,
                              std::string circuitContext) {
    if (state().chat.loading) return false;
    // This copy is both what is sent and, once captured by the completion, the list the reply is
    // appended to. The user's message is in the state before the request starts and stays there if
    // it fails.
    std::vector<ChatMessage> messages = state().chatMessages;
    messages.push_back(ChatMessage{"user", std::move(text)});
    AiState next = state();
    next.chatMessages = messages;
    next.chat.loading = true;
    next.chat.error.reset();
    replace(std::move(next));

    // Stopping or clearing drops every number handed out so far. If request 3 is stopped and 4 is
    // sent, the late reply to 3 finds 3 <= 3 but 3 != 4, so it leaves the wait of 4 alone.
    const unsigned request = ++chatRequest_;
    std::weak_ptr<bool> alive = alive_;
    client_.apiAiChat(messages, circuitSummary, circuitContext,
                      [this, alive, request, messages](ApiResult result) mutable {
                          // Has to come before state(), which reads through `this`.
                          if (alive.expired()) return;
                          // Read afresh, since a diagnosis or review may have changed its own slot
                          // during the wait.
                          AiState answered = state();
                          if (request <= droppedUpTo_) {
                              // A cleared conversation's reply still ends its wait; a
                              // stopped one already ended it, perhaps before a newer send.
                              if (request == chatRequest_ && answered.chat.loading) {
                                  answered.chat.loading = false;
                                  replace(std::move(answered));
                              }
                              return;
                          }
                          answered.chat.loading = false;
                          if (auto reply = answeredText(result, Endpoint::Chat)) {
                              messages.push_back(ChatMessage{"assistant", std::move(*reply)});
                              answered.chatMessages = std::move(messages);
                          } else {
                              answered.chat.error = describeAiError(result);
                          }
                          replace(std::move(answered));
                      });
    return true;
}

void AiStore::clearChat() {
    // Loading stays set here, so a new message is refused until the dropped reply has arrived.
    droppedUpTo_ = chatRequest_;
    AiState next = state();
    next.chatMessages.clear();
    next.chat.error.reset();
    replace(std::move(next));
}

void AiStore::stopChat() {
    if (!state().chat.loading) return;
    droppedUpTo_ = chatRequest_;
    AiState next = state();
    next.chat.loading = false;
    replace(std::move(next));
}

bool AiStore::runAiDiagnosis(std::string circuitSummary, std::vector<Finding> findings,
                             std::vector<BoardSketch> sketches) {
    // The reference captures hold because runRequest calls send before it returns.
    return runRequest(&AiState::diagnosis, Endpoint::Diagnose, [&](ApiCompletion done) {
        client_.apiAiDiagnose(circuitSummary, findings, sketches, std::move(done));
    });
}

bool AiStore::runCodeReview(std::string code) {
    return runRequest(&AiState::codeReview, Endpoint::ReviewCode,
                      [&](ApiCompletion done) { client_.apiAiReviewCode(code, std::move(done)); });
}

bool AiStore::runRequest(AiRequestState AiState::*slot, Endpoint endpoint,
                         const std::function<void(ApiCompletion)>& send) {
    if ((state().*slot).loading) return false;
    AiState next = state();
    next.*slot = AiRequestState{std::nullopt, true, std::nullopt};
    replace(std::move(next));

    std::weak_ptr<bool> alive = alive_;
    send([this, alive, slot, endpoint](ApiResult result) {
        if (alive.expired()) return;
        AiState answered = state();
        // The member pointer picks the slot out of the state that is current now, not the one
        // copied when the request began.
        AiRequestState& request = answered.*slot;
        request.loading = false;
        // A success without the text is a backend fault and is shown as one (the general
        // error), not as an empty answer.
        if (auto text = answeredText(result, endpoint)) {
            request.answer = std::move(text);
        } else {
            request.error = describeAiError(result);
        }
        replace(std::move(answered));
    });
    return true;
}

}  // namespace voltaro
