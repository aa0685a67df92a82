#pragma once
// The library built-ins that need no board: conversions, math, bits, character classes,
// random numbers, String(...) and the constants that go with them. A sketch may define its
// own function or variable with one of these names; its own then replaces the built-in.

#include "runtime/sketch_api.h"

namespace voltaro {

// Defines them in api. The random generator is the load's own, seeded with 1 until the
// sketch calls randomSeed, so every run of a sketch draws the same numbers.
void defineCoreBuiltins(SketchApi& api);

// A character given as a one-unit text or as its code; -1 for anything else.
int characterCode(const SketchValue& v);

}  // namespace voltaro
