#pragma once

#include <string>

namespace voltaro {

// Random version-4 UUID text (36 characters, lower-case hex with hyphens) from the system's
// random source. When that source fails: "id-<wall ms>-<random base-36 digits>".
std::string newId();

// The multiple of GRID_SIZE nearest to value, halves going upward: 20 -> 40, -20 -> 0.
double snapToGrid(double value);

}  // namespace voltaro
