#pragma once

#include <optional>
#include <string>

#include "analysis/solve_result.h"
#include "model/files/json_text.h"

namespace voltaro::cli {

// The solve's refusal of the circuit that idOrName chooses in a project file's text, when it
// is too large to solve; worked out from an outline of the file, before any records are
// built. None when the circuit is within the limit or the text does not read (the caller then
// reads it in full, which gives the reason).
std::optional<SolveResult> refuseOversizedCircuit(JsonText text, const std::string& idOrName);

}  // namespace voltaro::cli
