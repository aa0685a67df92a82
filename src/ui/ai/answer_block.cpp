/*
 * Stacks a button, an error line and an answer box in one column and redraws them from a single
 * AiRequestState, picked out of the store by a pointer to member. The constructor builds the
 * widgets from the Look, subscribes to the store and then draws once, so a request already running
 * or answered shows at once. A click only calls the given start function; the display changes when
 * the store reports a different request state.
 */
#include "ui/ai/answer_block.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/ai/ai_widgets.h"
#include "ui/dialogs/dialog_style.h"

namespace voltaro {

AnswerBlock::AnswerBlock(AiStore& ai, AiRequestState AiState::*request, const Look& look,
                         std::function<void()> start, QWidget* parent)
    : QWidget(parent), ai_(ai), request_(request), look_(look) {
    QVBoxLayout* column = plainColumn(this, look.spacing);
    button_ = new QPushButton(QString::fromUtf8(look.buttonText));
    button_->setObjectName(QString::fromUtf8(look.buttonName));
    if (look.smallButton) {
        button_->setProperty("buttonSize", "small");
    }
    column->addLayout(buttonRow(button_));
    error_ = errorLabel();
    error_->setObjectName(QString::fromUtf8(look.errorName));
    column->addWidget(error_);
    answer_ = new AnswerBox(12);
    answer_->setObjectName(QString::fromUtf8(look.answerName));
    if (look.maxAnswerHeight > 0) {
        // refresh() later tells the scrolling and the full-height layout apart by whether area_ is
        // null.
        area_ = new FittedScrollArea(24, look.maxAnswerHeight);
        area_->setObjectName(QString::fromUtf8(look.answerName) + QStringLiteral("Area"));
        area_->setWidget(answer_);
        column->addWidget(area_);
    } else {
        column->addWidget(answer_);
    }

    connect(button_, &QPushButton::clicked, this, std::move(start));
    unsubscribe_ = ai_.subscribe([this](const AiState& now, const AiState& before) {
        if (now.*request_ != before.*request_) refresh();
    });
    refresh();
}

AnswerBlock::~AnswerBlock() {
    // The store's callback captures this, so it must not outlive the widget.
    if (unsubscribe_) unsubscribe_();
}

void AnswerBlock::refresh() {
    const AiRequestState& state = ai_.state().*request_;
    button_->setText(QString::fromUtf8(state.loading ? look_.runningText : look_.buttonText));
    button_->setEnabled(!state.loading);
    showError(error_, state.error);
    answer_->showText(state.answer);
    if (area_ != nullptr) {
        area_->setVisible(state.answer.has_value());
        area_->updateGeometry();
    } else {
        refitDialogOf(this);
    }
}

}  // namespace voltaro
