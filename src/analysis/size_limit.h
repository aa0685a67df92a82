#pragma once
// What the size limit of a solve counts, in one place for the solver and for a reader that
// refuses an oversized circuit before building its records.

#include <optional>
#include <vector>

#include "analysis/netlist.h"
#include "analysis/ratings.h"
#include "analysis/solve_result.h"
#include "model/circuit.h"

namespace voltaro {

// The node a solve is measured against: a ground part's terminal 0, else a voltage source's
// (byParts); without either, the first drive's ground where it reaches a node, else the
// first electrical part's terminal 0, else the first part's. The first part a rule finds
// decides, even one without terminals.
struct ReferenceChoice {
    bool byParts = false;
    std::optional<int> node;  // from the parts alone

    std::optional<int> withDrives(std::optional<int> firstDriveGround) const {
        return !byParts && firstDriveGround ? firstDriveGround : node;
    }
};
ReferenceChoice chooseReference(const std::vector<Component>& components,
                                const NodeAssignment& nodes);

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
