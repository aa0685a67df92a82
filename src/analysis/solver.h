#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <vector>

#include "analysis/netlist.h"
#include "analysis/ratings.h"
#include "analysis/solve_result.h"
#include "model/circuit.h"

namespace voltaro {

inline const std::string SINGULAR_MATRIX_ERROR =
    "Singular matrix \u2014 check for floating nodes or short circuits.";
inline const std::string DIODE_OSCILLATION_ERROR =
    "Diode state did not converge \u2014 oscillating between on/off.";
inline const std::string CIRCUIT_TOO_LARGE_ERROR =
    "Circuit too large to solve \u2014 keep it under 200,000 nodes and sources.";
inline const std::string INACCURATE_SOLVE_ERROR =
    "Circuit cannot be solved accurately \u2014 its values are too far apart (for example "
    "a huge resistance beside a closed switch).";
inline const std::string TOO_DENSE_ERROR =
    "Circuit too densely connected to simulate live \u2014 one solve would take more than a "
    "second.";

// Unknowns (node voltages, source and pin-drive currents) above which a solve is refused
// rather than left to exhaust memory.
inline constexpr int MAX_UNKNOWNS = 200000;
// Systems up to this size are solved by dense elimination, larger ones by sparse LU (KLU).
inline constexpr int DENSE_UNKNOWNS_LIMIT = 200;

// Linear solves per call before the diode states count as oscillating.
inline constexpr int MAX_LINEAR_SOLVES = 10;
inline constexpr double LED_SERIES_OHMS = 10;
inline constexpr double DIODE_SERIES_OHMS = 1;
inline constexpr double DEFAULT_DIODE_FORWARD_VOLTS = 0.7;
// How close a solution must come to the exact one, relative to the largest voltage (or
// current) of the circuit, to be reported.
inline constexpr double SOLVE_ACCURACY = 1e-9;
// Refinement steps a solution may take to get there.
inline constexpr int MAX_REFINEMENTS = 10;

// An LED's forward voltage by its colour; none for a colour the catalogue does not have,
// which leaves the LED dark.
std::optional<double> ledForwardVolts(const PropertyRecord& properties);

// The steady DC state of a circuit in its stored form (terminal nodeIds null), with each
// pin drive as an ideal source. Pure: no state survives the call, every problem is reported
// in the result and nothing is thrown.
SolveResult solveCircuit(const Circuit& circuit, const SolveOptions& options = {});

// What a solve takes from the circuit's lists alone: node numbers and the parts judged
// broken. It is the same for every solve of the same lists, so a caller that solves one
// circuit again and again with only the pin drives changing (the simulation's ticks) compiles
// it once for each change of the lists.
struct WiredParts;  // solver.cpp
class SparsePatterns;
struct CompiledWiring {
    NodeAssignment nodes;
    std::vector<bool> brokenMarks;  // one per component
    IdSet brokenIds;
    // The parts as the solver's elements, the reference and the order of the unknowns as far
    // as the lists decide them; it holds the component list it was made from.
    std::shared_ptr<const WiredParts> parts;
    // The sparse systems' patterns and analyses from earlier solves of these lists (null for
    // a single solve). Only where entries go is kept: every solve starts afresh.
    std::shared_ptr<SparsePatterns> patterns;
};
CompiledWiring compileWiring(const Circuit& circuit);
// solveCircuit with the wiring compiled beforehand from the same lists: the same result. A
// wiring compiled from other lists is not used.
SolveResult solveCompiled(const Circuit& circuit, const CompiledWiring& wiring,
                          const SolveOptions& options = {});

// The same with the linear method forced, for comparing the two and timing them.
enum class LinearMethod { Automatic, Dense, Sparse };
SolveResult solveCircuitWith(const Circuit& circuit, const SolveOptions& options,
                             LinearMethod method);

}  // namespace voltaro
