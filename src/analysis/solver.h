#pragma once

#include <string>

#include "analysis/solve_result.h"
#include "model/circuit.h"

namespace voltaro {

inline const std::string SINGULAR_MATRIX_ERROR =
    "Singular matrix \u2014 check for floating nodes or short circuits.";
inline const std::string DIODE_OSCILLATION_ERROR =
    "Diode state did not converge \u2014 oscillating between on/off.";

// Linear solves per call before the diode states count as oscillating.
inline constexpr int MAX_LINEAR_SOLVES = 10;
inline constexpr double LED_SERIES_OHMS = 10;
inline constexpr double DIODE_SERIES_OHMS = 1;
inline constexpr double DEFAULT_DIODE_FORWARD_VOLTS = 0.7;

// The steady DC state of a circuit in its stored form (terminal nodeIds null), with each
// pin drive as an ideal source. Pure: no state survives the call, every problem is reported
// in the result and nothing is thrown.
SolveResult solveCircuit(const Circuit& circuit, const SolveOptions& options = {});

}  // namespace voltaro
