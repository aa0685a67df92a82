/*
 * Connects a narration session to the circuit store and shows the session's state. The tick box
 * enables or disables the session with the current circuit and solve result, and each new solve
 * result in the store advances it by a step. The session reports its own changes through a
 * callback, and refresh() redraws the lines from its state.
 */
#include "ui/ai/narration_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/ai/ai_widgets.h"
#include "ui/dialogs/dialog_style.h"

namespace voltaro {

namespace {

Circuit liveCircuit(const CircuitState& state) {
    return Circuit{state.components, state.wires};
}

}  // namespace

NarrationDialog::NarrationDialog(ApiClient& client, CircuitStore& circuit, const Clock& clock,
                                 QWidget* parent)
    : QWidget(parent), circuit_(circuit), session_(client, clock, PartNaming::Readable) {
    setObjectName(QStringLiteral("narrationDialog"));
    QVBoxLayout* column = plainColumn(this, 10);
    tick_ = new QCheckBox(QString::fromUtf8(TICK_TEXT));
    tick_->setObjectName(QStringLiteral("narrationTick"));
    column->addWidget(tick_);
    column->addWidget(greyLabel(QString::fromUtf8(NOTE_TEXT), 11));
    narrating_ = greyLabel(QStringLiteral("Narrating\u2026"), 12, true);
    narrating_->setObjectName(QStringLiteral("narrationRunning"));
    column->addWidget(narrating_);
    error_ = errorLabel();
    error_->setObjectName(QStringLiteral("narrationError"));
    column->addWidget(error_);
    narration_ = new AnswerBox(14);
    narration_->setObjectName(QStringLiteral("narrationText"));
    column->addWidget(narration_);
    waiting_ = greyLabel(QString::fromUtf8(WAITING_TEXT), 12);
    waiting_->setObjectName(QStringLiteral("narrationWaiting"));
    column->addWidget(waiting_);

    followTheme(tick_, [this]() { useThemeText(tick_); });
    session_.setOnChange([this]() { refresh(); });
    connect(tick_, &QCheckBox::toggled, this, [this](bool on) {
        const CircuitState& state = circuit_.state();
        // The session receives the circuit and its result at the moment of the switch, with no
        // need to wait for the next solve.
        session_.setEnabled(on, liveCircuit(state), state.solveResult);
        refresh();
    });
    // One step per published solve, that is once per simulation tick.
    unsubscribe_ = circuit_.subscribe([this](const CircuitState& now, const CircuitState& before) {
        // Store changes that leave solveResult as it was give no step.
        if (now.solveResult != before.solveResult) session_.step(liveCircuit(now), now.solveResult);
    });
    refresh();
}

NarrationDialog::~NarrationDialog() {
    // The subscription's callback uses session_, so it ends before the members are destroyed.
    if (unsubscribe_) unsubscribe_();
}

void NarrationDialog::refresh() {
    const NarrationState& state = session_.state();
    narrating_->setVisible(state.narrating);
    showError(error_, state.error);
    narration_->showText(state.narration);
    // The waiting line fills the gap only while narration is on and there is no text, running
    // request or error to show.
    waiting_->setVisible(state.enabled && !state.narration && !state.narrating && !state.error);
    refitDialogOf(this);
}

}  // namespace voltaro
