#pragma once

#include <QWidget>

#include "ai/ai_store.h"
#include "state/circuit_store.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace voltaro {

// The "Voltaro Assistant" dialog's content: the conversation of the assistant store, the
// error line and the input row. The conversation lives in the store, so it survives closing.
class ChatDialog : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* EMPTY_TEXT =
        "Ask about the circuit you\u2019re building, why something isn\u2019t working, or how a "
        "component works.";
    static constexpr const char* THINKING_TEXT = "Thinking\u2026";
    static constexpr double BUBBLE_WIDTH_SHARE = 0.85;

    ChatDialog(AiStore& ai, CircuitStore& circuit, QWidget* parent = nullptr);
    ~ChatDialog() override;

    QLineEdit* input() const { return input_; }
    QPushButton* sendButton() const { return send_; }
    // Shown while a chat request is outstanding; abandons it.
    QPushButton* stopButton() const { return stop_; }
    // The "Copy" button under each assistant bubble, in order.
    std::vector<QPushButton*> copyButtons() const { return copyButtons_; }
    QScrollArea* conversation() const { return conversation_; }
    QLabel* errorLine() const { return error_; }
    // The bubbles in order (user and assistant), for tests.
    std::vector<QLabel*> bubbles() const;
    bool thinkingShown() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void send();
    void refresh(const AiState& now, const AiState* before);
    void rebuildBubbles(const std::vector<ChatMessage>& messages);
    void fitBubbles();
    void updateSendEnabled();

    AiStore& ai_;
    CircuitStore& circuit_;
    QScrollArea* conversation_ = nullptr;
    QVBoxLayout* messages_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* thinking_ = nullptr;
    QLabel* error_ = nullptr;
    QLineEdit* input_ = nullptr;
    QPushButton* send_ = nullptr;
    QPushButton* stop_ = nullptr;
    std::vector<QLabel*> bubbles_;
    std::vector<QPushButton*> copyButtons_;
    Unsubscribe unsubscribe_;
};

}  // namespace voltaro
