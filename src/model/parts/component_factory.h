#pragma once

#include <string>

#include "model/circuit.h"

namespace voltaro {

// "t" + wall-clock milliseconds in base 36 + a run-wide counter, so ids made in the same
// millisecond still differ.
std::string nextTerminalId();

// A new part at (x, y) with rotation 0, its terminals in layout order and its type's default
// properties. The caller snaps the position to the grid.
Component createComponent(const std::string& id, const std::string& type, double x, double y);

// A copy whose terminal positions follow its current x, y and rotation; ids, node ids and
// labels are kept, matched by index.
Component withRecomputedTerminals(const Component& component);

}  // namespace voltaro
