#pragma once

#include <functional>
#include <vector>

#include <QWidget>

#include "ai/ai_store.h"
#include "analysis/diagnostics.h"
#include "state/circuit_store.h"

class QLabel;
class QPushButton;

namespace voltaro {

class AnswerBox;

// "Explain with AI" under the Diagnostics divider: asks for an explanation of the findings
// shown and keeps the store's answer on screen until the next request.
class ExplainBlock : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* BUTTON_TEXT = "Explain with AI";
    static constexpr const char* RUNNING_TEXT = "Asking the AI assistant\u2026";

    // findings: the findings the dialog shows at the moment of the click.
    ExplainBlock(AiStore& ai, CircuitStore& circuit, std::function<std::vector<Finding>()> findings,
                 QWidget* parent = nullptr);
    ~ExplainBlock() override;

    QPushButton* button() const { return button_; }
    QLabel* errorLine() const { return error_; }
    AnswerBox* explanation() const { return explanation_; }

  private:
    void refresh();

    AiStore& ai_;
    CircuitStore& circuit_;
    std::function<std::vector<Finding>()> findings_;
    QPushButton* button_ = nullptr;
    QLabel* error_ = nullptr;
    AnswerBox* explanation_ = nullptr;
    Unsubscribe unsubscribe_;
};

}  // namespace voltaro
