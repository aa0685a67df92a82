#pragma once
// The circuit a request's summary describes, rebuilt so that the offline answers can solve it
// and speak of its own currents and voltages. The summary keeps every part's type, id, value
// and terminal nodes, which is all a solve without a running sketch needs.

#include <optional>
#include <string_view>

#include "model/circuit.h"

namespace voltaro::backend {

// None when the text is not a whole summary: a line that does not read, an unknown part, a
// terminal list that does not fit its part, or a summary that leaves parts unlisted (their
// wires would be missing, so every number would be wrong). An empty canvas is an empty
// circuit.
std::optional<Circuit> circuitFromSummary(std::string_view summary);

}  // namespace voltaro::backend
