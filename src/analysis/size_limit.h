#pragma once
// What the size limit of a solve counts, in one place for the solver and for a reader that
// refuses an oversized circuit before building its records.

#include <vector>

#include "analysis/netlist.h"
#include "analysis/ratings.h"
#include "analysis/solve_result.h"
#include "model/circuit.h"

namespace voltaro {

// The unknowns the limit counts in a solve of these parts: each node that a terminal of an
// electrical part or a pin drive touches, except the reference node, and one current per
// voltage source and per ideal pin drive (the currents of closed switches are not counted).
// Reads only the parts' types, the node numbers and, for drives, the terminal ids.
long long limitedUnknowns(const std::vector<Component>& components, const NodeAssignment& nodes,
                          const std::vector<PinDrive>& drives = {});

// Whether a solve of these parts is refused as too large.
bool exceedsUnknownLimit(const std::vector<Component>& components, const NodeAssignment& nodes,
                         const std::vector<PinDrive>& drives = {});

// The solve of a circuit over the limit: not converged, with the limit's message and the
// parts judged broken.
SolveResult oversizedResult(IdSet broken);

}  // namespace voltaro
