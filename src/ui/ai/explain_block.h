#pragma once

#include <functional>
#include <vector>

#include "analysis/diagnostics.h"
#include "state/circuit_store.h"
#include "ui/ai/answer_block.h"

namespace voltaro {

// "Explain with AI" under the Diagnostics divider: asks for an explanation of the findings
// shown and keeps the store's answer on screen until the next request.
class ExplainBlock : public AnswerBlock {
    Q_OBJECT
  public:
    static constexpr const char* BUTTON_TEXT = "Explain with AI";
    static constexpr const char* RUNNING_TEXT = "Asking the AI assistant\u2026";

    // findings: the findings the dialog shows at the moment of the click.
    ExplainBlock(AiStore& ai, CircuitStore& circuit, std::function<std::vector<Finding>()> findings,
                 QWidget* parent = nullptr);

    AnswerBox* explanation() const { return answer(); }
};

}  // namespace voltaro
