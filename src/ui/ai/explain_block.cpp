#include "ui/ai/explain_block.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "analysis/circuit_summary.h"
#include "ui/ai/ai_widgets.h"
#include "ui/dialogs/dialog_style.h"

namespace voltaro {

ExplainBlock::ExplainBlock(AiStore& ai, CircuitStore& circuit,
                           std::function<std::vector<Finding>()> findings, QWidget* parent)
    : QWidget(parent), ai_(ai), circuit_(circuit), findings_(std::move(findings)) {
    setObjectName(QStringLiteral("explainBlock"));
    QVBoxLayout* column = plainColumn(this, 8);
    button_ = new QPushButton(QString::fromUtf8(BUTTON_TEXT));
    button_->setObjectName(QStringLiteral("explainWithAi"));
    column->addLayout(buttonRow(button_));
    error_ = errorLabel();
    error_->setObjectName(QStringLiteral("explainError"));
    column->addWidget(error_);
    explanation_ = new AnswerBox(12);
    explanation_->setObjectName(QStringLiteral("explanation"));
    column->addWidget(explanation_);

    connect(button_, &QPushButton::clicked, this,
            [this]() { ai_.runAiDiagnosis(summarizeCircuit(circuit_.getCircuit()), findings_()); });
    unsubscribe_ = ai_.subscribe([this](const AiState& now, const AiState& before) {
        if (now.diagnosisLoading != before.diagnosisLoading ||
            now.diagnosisError != before.diagnosisError ||
            now.diagnosisExplanation != before.diagnosisExplanation) {
            refresh();
        }
    });
    refresh();
}

ExplainBlock::~ExplainBlock() {
    if (unsubscribe_) unsubscribe_();
}

void ExplainBlock::refresh() {
    const AiState& state = ai_.state();
    button_->setText(QString::fromUtf8(state.diagnosisLoading ? RUNNING_TEXT : BUTTON_TEXT));
    button_->setEnabled(!state.diagnosisLoading);
    showError(error_, state.diagnosisError);
    explanation_->showText(state.diagnosisExplanation);
    refitDialogOf(this);
}

}  // namespace voltaro
