#pragma once
// What the simulator itself can honestly say without a language model: plain-word
// explanations of its own findings, a review of a sketch by the real compiler and a few
// checks, a short narration of event lines, and challenges from a small catalogue.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/provider.h"

namespace voltaro::backend {

// One paragraph per finding (the same message once), then what the findings miss, then the
// readings: all computed from the circuit the summary describes, solved, with its parts by
// their readable names. Without a readable summary, what each rule means.
std::string explainFindings(const DiagnoseRequest& request);

// What the solve of the circuit the summary describes shows, as lines for a model's prompt:
// each part's readings by its readable name and what the findings would miss. A sentence
// saying so when the summary cannot be read back.
std::string computedCircuitFacts(std::string_view summary);

// The compiler's verdict, then the design checks, one line each.
std::string reviewSketch(std::string_view code);

// One or two sentences about the events, oldest first.
std::string narrateEvents(const std::vector<std::string>& events);

// The catalogue challenge the goal asks for, by the parts and the structure it names (series,
// parallel); none when it names nothing the catalogue has.
std::optional<Json> pickChallenge(std::string_view goal);
// Every catalogue challenge, in matching order.
std::vector<Json> offlineChallenges();
// The answer to a goal that matches nothing: says so and lists the catalogue.
std::string noChallengeMatches(std::string_view goal);

}  // namespace voltaro::backend
