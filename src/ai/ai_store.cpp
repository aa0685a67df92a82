#include "ai/ai_store.h"

#include "ai/ai_errors.h"

namespace voltaro {

namespace {

// The text an answer must carry. A success without it is a backend fault and is shown as
// one (the general error), not as an empty message.
std::optional<std::string> answerText(const ApiResult& result, std::string_view field) {
    return result.ok() ? result.textField(field) : std::nullopt;
}

}  // namespace

AiStore::AiStore(ApiClient& client) : client_(client) {}

bool AiStore::sendChatMessage(std::string text, std::string circuitSummary) {
    if (state().chatSending) return false;
    std::vector<ChatMessage> messages = state().chatMessages;
    messages.push_back(ChatMessage{"user", std::move(text)});
    AiState next = state();
    next.chatMessages = messages;
    next.chatSending = true;
    next.chatError.reset();
    replace(std::move(next));

    const unsigned generation = chatGeneration_;
    std::weak_ptr<bool> alive = alive_;
    client_.apiAiChat(messages, circuitSummary,
                      [this, alive, generation, messages](ApiResult result) mutable {
                          if (alive.expired()) return;
                          AiState answered = state();
                          answered.chatSending = false;
                          if (generation != chatGeneration_) {
                              replace(std::move(answered));
                              return;
                          }
                          if (auto reply = answerText(result, "reply")) {
                              messages.push_back(ChatMessage{"assistant", std::move(*reply)});
                              answered.chatMessages = std::move(messages);
                          } else {
                              answered.chatError = describeAiError(result);
                          }
                          replace(std::move(answered));
                      });
    return true;
}

void AiStore::clearChat() {
    ++chatGeneration_;
    AiState next = state();
    next.chatMessages.clear();
    next.chatError.reset();
    replace(std::move(next));
}

bool AiStore::runAiDiagnosis(std::string circuitSummary, std::vector<Finding> findings) {
    if (state().diagnosisLoading) return false;
    AiState next = state();
    next.diagnosisLoading = true;
    next.diagnosisError.reset();
    next.diagnosisExplanation.reset();
    replace(std::move(next));

    std::weak_ptr<bool> alive = alive_;
    client_.apiAiDiagnose(circuitSummary, findings, [this, alive](ApiResult result) {
        if (alive.expired()) return;
        AiState answered = state();
        answered.diagnosisLoading = false;
        if (auto explanation = answerText(result, "explanation")) {
            answered.diagnosisExplanation = std::move(explanation);
        } else {
            answered.diagnosisError = describeAiError(result);
        }
        replace(std::move(answered));
    });
    return true;
}

bool AiStore::runCodeReview(std::string code) {
    if (state().codeReviewLoading) return false;
    AiState next = state();
    next.codeReviewLoading = true;
    next.codeReviewError.reset();
    next.codeReview.reset();
    replace(std::move(next));

    std::weak_ptr<bool> alive = alive_;
    client_.apiAiReviewCode(code, [this, alive](ApiResult result) {
        if (alive.expired()) return;
        AiState answered = state();
        answered.codeReviewLoading = false;
        if (auto review = answerText(result, "review")) {
            answered.codeReview = std::move(review);
        } else {
            answered.codeReviewError = describeAiError(result);
        }
        replace(std::move(answered));
    });
    return true;
}

}  // namespace voltaro
