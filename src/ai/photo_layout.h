#pragma once
// Where the parts of a photo import go: cells of a grid, then a short search that moves the
// new parts so that no wire runs over a part it does not join, where a placement allows it.

#include <cstddef>
#include <vector>

#include "model/circuit.h"

namespace voltaro {

inline constexpr double PHOTO_FIRST_SLOT_X = 480;
inline constexpr double PHOTO_FIRST_SLOT_Y = 320;
inline constexpr double PHOTO_SLOT_PITCH = 120;
inline constexpr int PHOTO_SLOT_COLUMNS = 4;
// Every trial move counts against this, so a large answer is placed quickly, if less well.
inline constexpr std::size_t MAX_PHOTO_LAYOUT_TRIALS = 20'000;

// The centre of a cell; cells run left to right, then down.
double photoSlotX(std::size_t slot);
double photoSlotY(std::size_t slot);

// The (wire, part) pairs where the wire's straight line passes through the box of a part it
// does not join. Wires with an end on none of the parts are left out.
std::size_t wireCrossings(const std::vector<Component>& parts, const std::vector<Wire>& wires);

// Moves the new parts (parts[i] in cell slots[i]) to other free cells near theirs, swaps them
// and turns two-terminal ones by 90 degrees while that lowers the wires crossing parts (those
// on the canvas included) and the boxes overlapping. The parts on the canvas never move, and
// a placement where nothing crosses is kept as it is.
void untangleNewParts(std::vector<Component>& parts, std::vector<std::size_t>& slots,
                      const std::vector<Wire>& wires, const std::vector<Component>& existing);

}  // namespace voltaro
