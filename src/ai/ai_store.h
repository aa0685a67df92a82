#pragma once
// The assistant store (the app's useAiStore): the chat, the diagnosis explanation and the
// code review, which outlive their dialogs. In memory only; empty at every start.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/api_client.h"
#include "analysis/diagnostics.h"
#include "state/store.h"

namespace voltaro {

struct AiState {
    std::vector<ChatMessage> chatMessages;
    bool chatSending = false;
    std::optional<std::string> chatError;

    std::optional<std::string> diagnosisExplanation;
    bool diagnosisLoading = false;
    std::optional<std::string> diagnosisError;

    std::optional<std::string> codeReview;
    bool codeReviewLoading = false;
    std::optional<std::string> codeReviewError;
};

class AiStore {
  public:
    using Observer = std::function<void(const AiState& now, const AiState& before)>;

    // The client must outlive the store. Answers that arrive after the store is gone are
    // dropped.
    explicit AiStore(ApiClient& client);
    AiStore(const AiStore&) = delete;
    AiStore& operator=(const AiStore&) = delete;

    const AiState& state() const { return store_.state(); }
    Unsubscribe subscribe(Observer observer) { return store_.subscribe(std::move(observer)); }

    // Each action starts nothing and returns false while a request of its own kind is
    // outstanding, so at most one answer per kind is pending.
    bool sendChatMessage(std::string text, std::string circuitSummary);
    // A reply to a message sent before the clear is dropped: the user asked for an empty
    // conversation, and bringing the cleared messages back with the reply would undo that.
    void clearChat();
    bool runAiDiagnosis(std::string circuitSummary, std::vector<Finding> findings);
    bool runCodeReview(std::string code);

  private:
    void replace(AiState next) { store_.replace(std::move(next)); }

    ApiClient& client_;
    Store<AiState, AiStore> store_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    unsigned chatGeneration_ = 0;
};

}  // namespace voltaro
