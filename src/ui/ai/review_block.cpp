/*
 * Binds an answer block to the store's code review; its action fetches the sketch text when run,
 * so later edits are included.
 */
#include "ui/ai/review_block.h"

namespace voltaro {

ReviewBlock::ReviewBlock(AiStore& ai, std::function<std::string()> sketch, QWidget* parent)
    : AnswerBlock(
          ai, &AiState::codeReview,
          Look{BUTTON_TEXT, RUNNING_TEXT, "reviewWithAi", "reviewError", "review", 6, true,
               MAX_REVIEW_HEIGHT},
          [&ai, sketch = std::move(sketch)]() { ai.runCodeReview(sketch()); }, parent) {
    setObjectName(QStringLiteral("reviewBlock"));
}

}  // namespace voltaro
