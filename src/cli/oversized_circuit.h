#pragma once

#include <optional>
#include <string>

#include "analysis/solve_result.h"
#include "model/files/direct_reader.h"

namespace voltaro::cli {

// The solve's refusal of the circuit that idOrName chooses in a project file, when it is too
// large to solve, worked out from the file's outline before any records are built; none when
// the circuit is within the limit or no circuit is chosen.
std::optional<SolveResult> refuseOversizedCircuit(ProjectOutline& outline,
                                                  const std::string& idOrName);

}  // namespace voltaro::cli
