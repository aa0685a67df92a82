#pragma once

#include <functional>

#include <QWidget>

#include "ai/ai_store.h"

class QLabel;
class QPushButton;

namespace voltaro {

class AnswerBox;
class FittedScrollArea;

// A button that starts one of the assistant's requests, the request's error in red and its
// answer in a white box: the Diagnostics dialog's explanation and the inspector's review.
// All three follow the store's request state, so they outlast the widget and stay on screen
// until the next request of the kind.
class AnswerBlock : public QWidget {
    Q_OBJECT
  public:
    struct Look {
        const char* buttonText;
        const char* runningText;
        const char* buttonName;  // object names, for tests and style sheets
        const char* errorName;
        const char* answerName;
        int spacing = 8;
        bool smallButton = false;
        // A scrolling box at most this tall holds the answer; 0 shows the answer at full height.
        int maxAnswerHeight = 0;
    };

    AnswerBlock(AiStore& ai, AiRequestState AiState::*request, const Look& look,
                std::function<void()> start, QWidget* parent = nullptr);
    ~AnswerBlock() override;

    QPushButton* button() const { return button_; }
    QLabel* errorLine() const { return error_; }
    AnswerBox* answer() const { return answer_; }
    // Null unless the look asked for a scrolling box.
    FittedScrollArea* answerArea() const { return area_; }

  private:
    void refresh();

    AiStore& ai_;
    AiRequestState AiState::*request_;
    Look look_;
    QPushButton* button_ = nullptr;
    QLabel* error_ = nullptr;
    FittedScrollArea* area_ = nullptr;
    AnswerBox* answer_ = nullptr;
    Unsubscribe unsubscribe_;
};

}  // namespace voltaro
