#include "ui/ai/challenge_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ai/ai_errors.h"
#include "analysis/circuit_summary.h"
#include "ui/ai/ai_widgets.h"
#include "ui/dialogs/dialog_style.h"

namespace voltaro {

namespace {

struct BoxColours {
    const char* border;
    const char* face;
    const char* text;
};
constexpr BoxColours PASSED_COLOURS{"#7bf1a8", "#f0fdf4", "#016630"};
constexpr BoxColours FAILED_COLOURS{"#ffa3a3", "#fef2f2", "#9f0712"};

}  // namespace

QString formatActual(const std::optional<double>& actual) {
    return actual ? QString::number(*actual, 'f', 4) : QStringLiteral("n/a");
}

ChallengeDialog::ChallengeDialog(ApiClient& client, CircuitStore& circuit, QWidget* parent)
    : QWidget(parent), client_(client), circuit_(circuit) {
    setObjectName(QStringLiteral("challengeDialog"));
    QVBoxLayout* column = plainColumn(this, 12);
    column->addWidget(greyLabel(QString::fromUtf8(NOTE_TEXT), 11));

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    goal_ = new QLineEdit;
    goal_->setObjectName(QStringLiteral("challengeGoal"));
    goal_->setPlaceholderText(QStringLiteral("e.g. light an LED only while a button is held"));
    row->addWidget(goal_, 1);
    generate_ = new QPushButton(QStringLiteral("Generate"));
    generate_->setObjectName(QStringLiteral("challengeGenerate"));
    row->addWidget(generate_);
    column->addLayout(row);

    error_ = errorLabel();
    error_->setObjectName(QStringLiteral("challengeError"));
    column->addWidget(error_);

    challengeBox_ = new QFrame;
    challengeBox_->setObjectName(QStringLiteral("challengeBox"));
    challengeBox_->setProperty("ownFace", true);
    // A white face of its own, so its fixed dark texts read in every theme.
    challengeBox_->setStyleSheet(
        QStringLiteral("QFrame#challengeBox { background-color: #ffffff; border: 1px solid #e5e7eb;"
                       " border-radius: 4px; }"
                       " QFrame#challengeBox QLabel { background: transparent; color: #1e2939; }"));
    auto* box = new QVBoxLayout(challengeBox_);
    box->setContentsMargins(12, 12, 12, 12);
    box->setSpacing(6);
    title_ = plainLabel(QString());
    title_->setObjectName(QStringLiteral("challengeTitle"));
    title_->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600;"));
    box->addWidget(title_);
    goalText_ = plainLabel(QString());
    goalText_->setObjectName(QStringLiteral("challengeGoalText"));
    goalText_->setStyleSheet(QStringLiteral("font-size: 12px; color: #6a7282;"));
    box->addWidget(goalText_);
    checksList_ = plainLabel(QString());
    checksList_->setObjectName(QStringLiteral("challengeChecks"));
    checksList_->setStyleSheet(QStringLiteral("font-size: 12px;"));
    box->addWidget(checksList_);
    verify_ = new QPushButton(QStringLiteral("Verify my circuit"));
    verify_->setObjectName(QStringLiteral("challengeVerify"));
    box->addLayout(buttonRow(verify_));
    column->addWidget(challengeBox_);

    verdict_ = plainLabel(QString());
    verdict_->setObjectName(QStringLiteral("challengeVerdict"));
    column->addWidget(verdict_);
    results_ = new QWidget;
    results_->setObjectName(QStringLiteral("challengeResults"));
    resultsLayout_ = new QVBoxLayout(results_);
    resultsLayout_->setContentsMargins(0, 0, 0, 0);
    resultsLayout_->setSpacing(8);
    column->addWidget(results_);
    column->addStretch(1);

    connect(generate_, &QPushButton::clicked, this, &ChallengeDialog::generate);
    connect(goal_, &QLineEdit::returnPressed, this, &ChallengeDialog::generate);
    connect(goal_, &QLineEdit::textChanged, this, &ChallengeDialog::refresh);
    connect(verify_, &QPushButton::clicked, this, &ChallengeDialog::verifyCircuit);
    followTheme(this, [this]() { showVerification(); });
    refresh();
    showChallenge();
}

std::vector<QWidget*> ChallengeDialog::checkBoxes() const {
    std::vector<QWidget*> boxes;
    for (int i = 0; i < resultsLayout_->count(); ++i) {
        if (QWidget* widget = resultsLayout_->itemAt(i)->widget()) boxes.push_back(widget);
    }
    return boxes;
}

void ChallengeDialog::generate() {
    const std::string goal = trimmed(goal_->text().toStdString());
    if (goal.empty() || generating_) return;
    generating_ = true;
    error_text_.reset();
    verification_.reset();
    refresh();
    showVerification();

    std::weak_ptr<bool> alive = alive_;
    client_.apiGenerateChallenge(
        goal, summarizeCircuit(circuit_.getCircuit()), [this, alive](ApiResult result) {
            if (alive.expired()) return;
            std::optional<Challenge> received;
            if (result.ok()) {
                if (auto it = result.answer().find("challenge"); it != result.answer().end()) {
                    received = parseChallenge(*it);
                }
            }
            // An answer without a challenge object keeps the one on screen, like any failure.
            if (received) {
                challenge_ = std::move(received);
            } else {
                error_text_ = describeChallengeError(result);
            }
            generating_ = false;
            refresh();
            showChallenge();
        });
}

void ChallengeDialog::verifyCircuit() {
    if (!challenge_) return;
    verification_ = verifyChallenge(*challenge_, circuit_.getCircuit());
    showVerification();
}

void ChallengeDialog::refresh() {
    generate_->setText(generating_ ? QStringLiteral("Generating\u2026")
                                   : QStringLiteral("Generate"));
    generate_->setEnabled(!generating_ && !trimmed(goal_->text().toStdString()).empty());
    showError(error_, error_text_);
    refitDialogOf(this);
}

void ChallengeDialog::showChallenge() {
    challengeBox_->setVisible(challenge_.has_value());
    if (!challenge_) return;
    title_->setText(fromUtf8(challenge_->title));
    goalText_->setText(fromUtf8(challenge_->goal));
    QStringList bullets;
    for (const ChallengeCheck& check : challenge_->checks) {
        bullets << QStringLiteral("\u2022 ") + fromUtf8(check.description);
    }
    checksList_->setText(bullets.join(QLatin1Char('\n')));
    checksList_->setVisible(!bullets.isEmpty());
    refitDialogOf(this);
}

void ChallengeDialog::showVerification() {
    for (QWidget* box : checkBoxes()) delete box;
    verdict_->setVisible(verification_.has_value());
    results_->setVisible(verification_.has_value());
    if (!verification_) {
        refitDialogOf(this);
        return;
    }
    const bool passed = verification_->passed;
    verdict_->setText(passed ? QStringLiteral("\u2705 Challenge passed!")
                             : QStringLiteral("\u274c Not quite yet"));
    verdict_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 600;")
                                .arg(cssColor(onPanel(passed ? "#008138" : "#bf000f"))));
    for (const CheckResult& result : verification_->checkResults) {
        const BoxColours& colours = result.passed ? PASSED_COLOURS : FAILED_COLOURS;
        auto* frame = new QFrame;
        frame->setObjectName(QStringLiteral("checkResult"));
        frame->setProperty("passed", result.passed);
        frame->setStyleSheet(QStringLiteral("QFrame#checkResult { border: 1px solid %1;"
                                            " border-radius: 4px; background-color: %2; }"
                                            " QFrame#checkResult QLabel { color: %3;"
                                            " background: transparent; font-size: 12px; }")
                                 .arg(QString::fromLatin1(colours.border),
                                      QString::fromLatin1(colours.face),
                                      QString::fromLatin1(colours.text)));
        auto* lines = new QVBoxLayout(frame);
        lines->setContentsMargins(8, 6, 8, 6);
        lines->setSpacing(2);
        lines->addWidget(
            plainLabel((result.passed ? QStringLiteral("\u2713 ") : QStringLiteral("\u2717 ")) +
                       fromUtf8(result.check.description)));
        if (!result.resolvedAllRefs) {
            QLabel* missing = plainLabel(QString::fromUtf8(MISSING_TEXT));
            missing->setObjectName(QStringLiteral("checkMissing"));
            missing->setStyleSheet(QStringLiteral("font-style: italic;"));
            lines->addWidget(missing);
        }
        for (const ExpectationResult& expectation : result.expectationResults) {
            lines->addWidget(plainLabel(
                fromUtf8(expectation.expectation.description) + QStringLiteral(": ") +
                formatActual(expectation.actual) + QLatin1Char(' ') +
                (expectation.passed ? QStringLiteral("\u2713") : QStringLiteral("\u2717"))));
        }
        resultsLayout_->addWidget(frame);
    }
    refitDialogOf(this);
}

}  // namespace voltaro
