#pragma once
// The challenge that verify and verify-all grade with: read, checked, parsed, and the
// verification as JSON.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ai/challenge.h"

namespace voltaro::cli {

// The strict reading: why the challenge (the object itself, not an answer around it) would
// grade something other than what its author meant, or empty when it is sound. Refused: a key
// the format does not have, a metric other than "current" or "voltage", a comparator other
// than >, <, >= or <=, a part type Voltaro does not know, a switch setting on a part that is
// not a switch, a reference without a whole occurrence from 1, a value of the wrong kind, no
// checks, or a check that expects nothing.
std::string strictChallengeProblem(const AiJson& challenge);

// Reads CHALLENGE.json (a challenge object, or an answer {"challenge": {…}}); lenient reads it
// as the window does, accepting anything. None once the reason has been printed (status 2).
std::optional<Challenge> readChallengeFile(const std::string& path, bool lenient);

// {"passed", "checkResults": [{"check", "resolvedAllRefs", "passed", "expectationResults"}]}
nlohmann::ordered_json verificationToJson(const VerificationResult& verification);

}  // namespace voltaro::cli
