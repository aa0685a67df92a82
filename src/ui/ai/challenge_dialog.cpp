/*
 * Turns a typed goal into a challenge through the API client and checks the user's circuit against
 * it locally. generate() sends the goal with a circuit summary, and its reply fills either
 * challenge_ or error_text_; verifyCircuit() then fills verification_ from the held challenge. The
 * display does not follow these fields by itself: refresh() draws the button and error line,
 * showChallenge() the challenge box and showVerification() the verdict and results. Code that
 * changes a field has to call the matching one afterwards.
 */
#include "ui/ai/challenge_dialog.h"

#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ai/ai_errors.h"
#include "analysis/circuit_summary.h"
#include "model/parts/part_names.h"
#include "ui/ai/ai_widgets.h"
#include "ui/dialogs/dialog_style.h"
#include "ui/shell/unit_scale.h"

namespace voltaro {

namespace {

const QString PASS_MARK = QStringLiteral("\u2713");
const QString FAIL_MARK = QStringLiteral("\u2717");

// The part a reference names, as people number parts: "LED 2"; the type alone when the
// occurrence is not a whole number from 1.
QString referenceName(const ComponentRef& ref) {
    QString name = QString::fromStdString(shortTypeName(ref.type));
    const std::optional<double>& n = ref.occurrence;
    // The upper bound keeps the cast to long long in range, and NaN fails the comparisons. An
    // occurrence of 2.0 adds " 2" to the name, while 0, 2.5 or a missing one adds nothing.
    if (n && *n >= 1 && *n == std::floor(*n) && *n < 1e9)
        name += QLatin1Char(' ') + QString::number(static_cast<long long>(*n));
    return name;
}

QString comparatorText(const std::string& comparator) {
    // The two-character operators become single signs. Others, such as ">", pass through as they
    // are, and an empty one shows as "?" so that the line still has something between the metric
    // and the threshold.
    if (comparator == ">=") return QStringLiteral("\u2265");
    if (comparator == "<=") return QStringLiteral("\u2264");
    return comparator.empty() ? QStringLiteral("?") : fromUtf8(comparator);
}

}  // namespace

QString expectationLine(const ExpectationResult& result) {
    const Expectation& expectation = result.expectation;
    // A metric other than "current" is worded as a voltage and shown in volts, so a new metric
    // needs its own case here and in the wording below.
    const bool current = expectation.metric == "current";
    const QString unit = current ? QStringLiteral("A") : QStringLiteral("V");
    // Without a measured value "n/a" stands alone, with no unit after it.
    const QString measured =
        result.actual ? formatWithUnit(*result.actual, unit) : QStringLiteral("n/a");
    return fromUtf8(expectation.description) + QStringLiteral(": ") + measured + QLatin1Char(' ') +
           (result.passed ? PASS_MARK : FAIL_MARK) + QStringLiteral(" (expected ") +
           referenceName(expectation.ref) + QLatin1Char(' ') +
           (current ? QStringLiteral("current") : QStringLiteral("voltage")) + QLatin1Char(' ') +
           comparatorText(expectation.comparator) + QLatin1Char(' ') +
           formatWithUnit(expectation.thresholdAbs, unit) + QLatin1Char(')');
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
    // A white face of its own, so its dark texts read in every theme.
    challengeBox_->setProperty("faceRole", "white");
    auto* box = new QVBoxLayout(challengeBox_);
    box->setContentsMargins(12, 12, 12, 12);
    box->setSpacing(6);
    title_ = plainLabel(QString());
    title_->setObjectName(QStringLiteral("challengeTitle"));
    setTextStyle(title_, "", 14, "semibold");
    box->addWidget(title_);
    goalText_ = plainLabel(QString());
    goalText_->setObjectName(QStringLiteral("challengeGoalText"));
    setTextStyle(goalText_, "", 12);
    goalText_->setProperty("faceText", "muted");
    box->addWidget(goalText_);
    checksList_ = plainLabel(QString());
    checksList_->setObjectName(QStringLiteral("challengeChecks"));
    setTextStyle(checksList_, "", 12);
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

    // The button and the Return key share one slot, and each edit of the goal runs refresh() so
    // that the button follows the text.
    connect(generate_, &QPushButton::clicked, this, &ChallengeDialog::generate);
    connect(goal_, &QLineEdit::returnPressed, this, &ChallengeDialog::generate);
    connect(goal_, &QLineEdit::textChanged, this, &ChallengeDialog::refresh);
    connect(verify_, &QPushButton::clicked, this, &ChallengeDialog::verifyCircuit);
    refresh();
    showChallenge();
}

std::vector<QWidget*> ChallengeDialog::checkBoxes() const {
    std::vector<QWidget*> boxes;
    // The boxes are read back from the layout instead of being kept in a second list, so the
    // result matches what is on screen. showVerification() relies on this to find the boxes it
    // must delete. Layout items that hold no widget are skipped.
    for (int i = 0; i < resultsLayout_->count(); ++i) {
        if (QWidget* widget = resultsLayout_->itemAt(i)->widget()) boxes.push_back(widget);
    }
    return boxes;
}

void ChallengeDialog::generate() {
    const std::string goal = trimmed(goal_->text().toStdString());
    // Return in the goal field arrives here even while the Generate button is disabled, so the
    // conditions that disable the button are tested again. This also keeps a second request from
    // starting before the first has answered.
    if (goal.empty() || generating_) return;
    generating_ = true;
    error_text_.reset();
    // The old verdict goes as soon as a new request starts, while the old challenge stays in
    // place. If the request fails, that challenge can still be verified.
    verification_.reset();
    refresh();
    showVerification();

    // The reply may come after the dialog has closed. The dialog's member is the owner of the
    // shared flag, so this weak copy expires when the dialog is destroyed.
    std::weak_ptr<bool> alive = alive_;
    client_.apiGenerateChallenge(
        goal, summarizeCircuit(circuit_.getCircuit()), [this, alive](ApiResult result) {
            // This test has to come before any use of a member, since this is dangling once the
            // flag has expired.
            if (alive.expired()) return;
            std::optional<Challenge> received;
            if (result.ok()) {
                // A response can be ok and still carry no "challenge" entry. received then stays
                // empty and the error branch below runs.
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
            // Cleared on success and failure alike, and before refresh(), which reads it for the
            // button's caption and enabled state. Otherwise generate() would refuse every later
            // request.
            generating_ = false;
            refresh();
            showChallenge();
        });
}

void ChallengeDialog::verifyCircuit() {
    if (!challenge_) return;
    // The result describes the circuit as it is at this click. Later edits to the circuit leave
    // the verdict as it was until the user verifies again.
    verification_ = verifyChallenge(*challenge_, circuit_.getCircuit());
    showVerification();
}

void ChallengeDialog::refresh() {
    generate_->setText(generating_ ? QStringLiteral("Generating\u2026")
                                   : QStringLiteral("Generate"));
    // A goal made only of spaces counts as empty, as it does in generate().
    generate_->setEnabled(!generating_ && !trimmed(goal_->text().toStdString()).empty());
    showError(error_, error_text_);
    refitDialogOf(this);
}

void ChallengeDialog::showChallenge() {
    challengeBox_->setVisible(challenge_.has_value());
    // Before the first challenge arrives there is nothing to write into the labels, so hiding the
    // box is enough.
    if (!challenge_) return;
    title_->setText(fromUtf8(challenge_->title));
    goalText_->setText(fromUtf8(challenge_->goal));
    QStringList bullets;
    for (const ChallengeCheck& check : challenge_->checks) {
        bullets << QStringLiteral("\u2022 ") + fromUtf8(check.description);
    }
    checksList_->setText(bullets.join(QLatin1Char('\n')));
    // A challenge without checks hides the list, so no empty label takes up room above the Verify
    // button.
    checksList_->setVisible(!bullets.isEmpty());
    refitDialogOf(this);
}

void ChallengeDialog::showVerification() {
    // checkBoxes() returns a list of its own, so the loop is not disturbed when a deleted widget
    // drops out of the layout it was read from.
    for (QWidget* box : checkBoxes()) delete box;
    verdict_->setVisible(verification_.has_value());
    results_->setVisible(verification_.has_value());
    // Clearing the old boxes changes the height of the content too, so the dialog is refitted on
    // this path as well.
    if (!verification_) {
        refitDialogOf(this);
        return;
    }
    const bool passed = verification_->passed;
    verdict_->setText(passed ? QStringLiteral("\u2705 Challenge passed!")
                             : QStringLiteral("\u274c Not quite yet"));
    setTextStyle(verdict_, passed ? "success" : "failure", 14, "semibold");
    for (const CheckResult& result : verification_->checkResults) {
        auto* frame = new QFrame;
        frame->setObjectName(QStringLiteral("checkResult"));
        frame->setProperty("passed", result.passed);
        frame->setProperty("faceRole", result.passed ? "passed" : "failed");
        auto* lines = new QVBoxLayout(frame);
        lines->setContentsMargins(8, 6, 8, 6);
        lines->setSpacing(2);
        // Adds one text line to the frame and hands back its label, so that a caller can still
        // give it an object name.
        const auto line = [lines](const QString& text, bool italic = false) {
            QLabel* label = plainLabel(text);
            setTextStyle(label, "", 12, nullptr, italic);
            lines->addWidget(label);
            return label;
        };
        line((result.passed ? PASS_MARK : FAIL_MARK) + QLatin1Char(' ') +
             fromUtf8(result.check.description));
        // The note is added to the expectation lines and does not replace them: whatever results
        // the check has are still listed below it.
        if (!result.resolvedAllRefs) {
            line(QString::fromUtf8(MISSING_TEXT), true)
                ->setObjectName(QStringLiteral("checkMissing"));
        }
        for (const ExpectationResult& expectation : result.expectationResults)
            line(expectationLine(expectation));
        resultsLayout_->addWidget(frame);
    }
    refitDialogOf(this);
}

}  // namespace voltaro
