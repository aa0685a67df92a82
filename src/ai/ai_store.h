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

// One of the assistant's requests: its last answer, whether one is outstanding, and its last
// failure as a user message.
struct AiRequestState {
    std::optional<std::string> answer;
    bool loading = false;
    std::optional<std::string> error;

    bool operator==(const AiRequestState&) const = default;
};

struct AiState {
    std::vector<ChatMessage> chatMessages;
    // The replies join chatMessages, so chat's answer stays none; loading is "sending".
    AiRequestState chat;
    AiRequestState diagnosis;  // the explanation of the findings
    AiRequestState codeReview;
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
    // circuitContext: the live state beside the summary (chatContext), or empty.
    bool sendChatMessage(std::string text, std::string circuitSummary,
                         std::string circuitContext = {});
    // A reply to a message sent before the clear is dropped: the user asked for an empty
    // conversation, and bringing the cleared messages back with the reply would undo that.
    void clearChat();
    // Abandons the chat request in flight: Send works again at once and its reply, when it
    // comes, is dropped. The user's message stays.
    void stopChat();
    // sketches: the boards' sketches (boardSketches), or none.
    bool runAiDiagnosis(std::string circuitSummary, std::vector<Finding> findings,
                        std::vector<BoardSketch> sketches = {});
    bool runCodeReview(std::string code);

  private:
    void replace(AiState next) { store_.replace(std::move(next)); }
    // Starts a diagnosis or review request: clears the slot's answer and error, sets loading,
    // and fills the slot from the answer's text when it comes.
    bool runRequest(AiRequestState AiState::*slot, Endpoint endpoint,
                    const std::function<void(ApiCompletion)>& send);

    ApiClient& client_;
    Store<AiState, AiStore> store_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The latest chat request, and the last one whose reply is dropped (cleared or stopped).
    unsigned chatRequest_ = 0;
    unsigned droppedUpTo_ = 0;
};

}  // namespace voltaro
