#pragma once
// Challenges: the AI writes the task and its checks; the user's own circuit, solved under
// each check's switch positions, decides whether it is met.

#include <optional>
#include <string>
#include <vector>

#include "ai/api_client.h"
#include "model/circuit.h"

namespace voltaro {

// The n-th component of a type in the circuit's stored order.
struct ComponentRef {
    std::string type;
    std::optional<double> occurrence;  // none when the answer held no number
};

struct SwitchSetting {
    ComponentRef ref;
    std::optional<bool> closed;  // none when the answer held no true or false
};

struct Expectation {
    ComponentRef ref;
    std::string metric;       // CHALLENGE_METRICS; anything else for the voltage across the part
    std::string comparator;   // ">", "<", ">=" or "<="; any other never holds
    double thresholdAbs = 0;  // NaN when the answer held no number, so nothing holds
    std::string description;
    AiJson source;  // the expectation as received
};

struct ChallengeCheck {
    std::string description;
    std::vector<SwitchSetting> switchSettings;
    std::vector<Expectation> expectations;
    AiJson source;
};

struct Challenge {
    std::string title;
    std::string goal;
    std::vector<ChallengeCheck> checks;
    AiJson source;
};

// Verification solves the circuit once per check: a challenge larger than these is refused
// rather than verified (a generated challenge has a handful of checks; a hundred solves of a
// large circuit still take seconds, not minutes).
inline constexpr std::size_t MAX_CHALLENGE_CHECKS = 100;
inline constexpr std::size_t MAX_CHECK_EXPECTATIONS = 50;  // and as many switch settings

// Why the challenge object is larger than this program verifies, or none.
std::optional<std::string> challengeSizeProblem(const AiJson& json);

// Reads a challenge object leniently: missing or mistyped fields read as empty. None when
// the value is not an object, or is larger than the bounds above.
std::optional<Challenge> parseChallenge(const AiJson& json);

// None when fewer components have the type, or the occurrence is not a whole number from 1.
const Component* resolveReference(const std::vector<Component>& components,
                                  const ComponentRef& ref);

struct ExpectationResult {
    Expectation expectation;
    std::optional<double> actual;  // none when its component is not found
    bool passed = false;
};

struct CheckResult {
    ChallengeCheck check;
    bool resolvedAllRefs = true;
    std::vector<ExpectationResult> expectationResults;
    bool passed = false;
};

struct VerificationResult {
    std::vector<CheckResult> checkResults;
    bool passed = true;
};

// How long the sketches of a circuit with a board run before and while its checks are
// measured, and the tick of that run.
inline constexpr double BOARD_VERIFY_RUN_MS = 3000;
inline constexpr double BOARD_VERIFY_TICK_MS = 50;

// Solves a copy of the circuit per check, switches forced as the check says. Without a board
// one solve decides; with one, the sketches run for BOARD_VERIFY_RUN_MS and the check passes
// at the first moment all its expectations hold together. Pure: the circuit is left as it
// is.
VerificationResult verifyChallenge(const Challenge& challenge, const Circuit& circuit);

}  // namespace voltaro
