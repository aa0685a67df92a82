#pragma once

#include <functional>
#include <string>

#include "ui/ai/answer_block.h"

namespace voltaro {

// "Review with AI" in the inspector's sketch section. The review belongs to the assistant
// store, not to a board: it stays when another board is selected, until the next review.
class ReviewBlock : public AnswerBlock {
    Q_OBJECT
  public:
    static constexpr const char* BUTTON_TEXT = "Review with AI";
    static constexpr const char* RUNNING_TEXT = "Reviewing\u2026";
    static constexpr int MAX_REVIEW_HEIGHT = 128;

    // sketch: the selected board's sketch text at the moment of the click (empty when none).
    ReviewBlock(AiStore& ai, std::function<std::string()> sketch, QWidget* parent = nullptr);

    AnswerBox* review() const { return answer(); }
    FittedScrollArea* reviewArea() const { return answerArea(); }
};

}  // namespace voltaro
