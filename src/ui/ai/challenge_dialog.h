#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "ai/api_client.h"
#include "ai/challenge.h"
#include "state/circuit_store.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace voltaro {

// The "AI Challenge" dialog's content: the AI writes a challenge from the goal; the user's
// own circuit, solved locally, decides whether it is met. Everything here is discarded when
// the dialog closes.
class ChallengeDialog : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* NOTE_TEXT =
        "Describe what you want to build. The AI writes the challenge; your circuit\u2019s own "
        "simulator \u2014 not the AI \u2014 decides whether you actually solved it.";
    static constexpr const char* MISSING_TEXT =
        "Your circuit is missing a component this check needs (e.g. not enough "
        "switches/LEDs of the expected type placed yet).";

    ChallengeDialog(ApiClient& client, CircuitStore& circuit, QWidget* parent = nullptr);

    QLineEdit* goalField() const { return goal_; }
    QPushButton* generateButton() const { return generate_; }
    QPushButton* verifyButton() const { return verify_; }
    QLabel* errorLine() const { return error_; }
    QWidget* challengeBox() const { return challengeBox_; }
    QLabel* verdict() const { return verdict_; }
    // The per-check boxes of the held verification, in order.
    std::vector<QWidget*> checkBoxes() const;
    const std::optional<Challenge>& challenge() const { return challenge_; }

  private:
    void generate();
    void verifyCircuit();
    void refresh();
    void showChallenge();
    void showVerification();

    ApiClient& client_;
    CircuitStore& circuit_;
    std::optional<Challenge> challenge_;
    bool generating_ = false;
    std::optional<std::string> error_text_;
    std::optional<VerificationResult> verification_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    QLineEdit* goal_ = nullptr;
    QPushButton* generate_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* challengeBox_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* goalText_ = nullptr;
    QLabel* checksList_ = nullptr;
    QPushButton* verify_ = nullptr;
    QLabel* verdict_ = nullptr;
    QWidget* results_ = nullptr;
    QVBoxLayout* resultsLayout_ = nullptr;
};

// One expectation as its check box shows it: the description, the measured value with its
// unit ("n/a" when the part is missing), the pass or fail mark, and what was expected of which
// part: "LED current: 13.62 mA ✓ (expected LED 1 current > 5 mA)".
QString expectationLine(const ExpectationResult& result);

}  // namespace voltaro
