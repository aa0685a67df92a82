#include "ui/ai/review_block.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/ai/ai_widgets.h"
#include "ui/dialogs/dialog_style.h"

namespace voltaro {

ReviewBlock::ReviewBlock(AiStore& ai, std::function<std::string()> sketch, QWidget* parent)
    : QWidget(parent), ai_(ai), sketch_(std::move(sketch)) {
    setObjectName(QStringLiteral("reviewBlock"));
    QVBoxLayout* column = plainColumn(this, 6);
    button_ = new QPushButton(QString::fromUtf8(BUTTON_TEXT));
    button_->setObjectName(QStringLiteral("reviewWithAi"));
    button_->setStyleSheet(QStringLiteral("font-size: 12px; padding: 2px 6px;"));
    column->addLayout(buttonRow(button_));
    error_ = errorLabel();
    error_->setObjectName(QStringLiteral("reviewError"));
    column->addWidget(error_);
    area_ = new FittedScrollArea(24, MAX_REVIEW_HEIGHT);
    area_->setObjectName(QStringLiteral("reviewArea"));
    review_ = new AnswerBox(12);
    review_->setObjectName(QStringLiteral("review"));
    area_->setWidget(review_);
    column->addWidget(area_);

    connect(button_, &QPushButton::clicked, this, [this]() { ai_.runCodeReview(sketch_()); });
    unsubscribe_ = ai_.subscribe([this](const AiState& now, const AiState& before) {
        if (now.codeReviewLoading != before.codeReviewLoading ||
            now.codeReviewError != before.codeReviewError || now.codeReview != before.codeReview) {
            refresh();
        }
    });
    refresh();
}

ReviewBlock::~ReviewBlock() {
    if (unsubscribe_) unsubscribe_();
}

void ReviewBlock::refresh() {
    const AiState& state = ai_.state();
    button_->setText(QString::fromUtf8(state.codeReviewLoading ? RUNNING_TEXT : BUTTON_TEXT));
    button_->setEnabled(!state.codeReviewLoading);
    showError(error_, state.codeReviewError);
    review_->showText(state.codeReview);
    area_->setVisible(state.codeReview.has_value());
    area_->updateGeometry();
}

}  // namespace voltaro
