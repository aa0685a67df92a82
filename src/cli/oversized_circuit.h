#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "analysis/solve_result.h"
#include "model/files/direct_reader.h"

namespace voltaro::cli {

// Whether a project file's text could hold a circuit too large to solve. Every unknown is a
// terminal or a voltage source, each a JSON object of its own, so a text with no more "{"
// than the limit holds none; counting them costs little beside reading the text.
bool mayHoldOversizedCircuit(std::string_view text);

// The solve's refusal of the circuit that idOrName chooses in a project file, when it is too
// large to solve, worked out from the file's outline before any records are built; none when
// the circuit is within the limit or no circuit is chosen.
std::optional<SolveResult> refuseOversizedCircuit(const ProjectOutline& outline,
                                                  const std::string& idOrName);

}  // namespace voltaro::cli
