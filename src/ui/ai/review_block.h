#pragma once

#include <functional>
#include <string>

#include <QWidget>

#include "ai/ai_store.h"

class QLabel;
class QPushButton;

namespace voltaro {

class AnswerBox;
class FittedScrollArea;

// "Review with AI" in the inspector's sketch section. The review belongs to the assistant
// store, not to a board: it stays when another board is selected, until the next review.
class ReviewBlock : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* BUTTON_TEXT = "Review with AI";
    static constexpr const char* RUNNING_TEXT = "Reviewing\u2026";
    static constexpr int MAX_REVIEW_HEIGHT = 128;

    // sketch: the selected board's sketch text at the moment of the click (empty when none).
    ReviewBlock(AiStore& ai, std::function<std::string()> sketch, QWidget* parent = nullptr);
    ~ReviewBlock() override;

    QPushButton* button() const { return button_; }
    QLabel* errorLine() const { return error_; }
    AnswerBox* review() const { return review_; }
    FittedScrollArea* reviewArea() const { return area_; }

  private:
    void refresh();

    AiStore& ai_;
    std::function<std::string()> sketch_;
    QPushButton* button_ = nullptr;
    QLabel* error_ = nullptr;
    FittedScrollArea* area_ = nullptr;
    AnswerBox* review_ = nullptr;
    Unsubscribe unsubscribe_;
};

}  // namespace voltaro
