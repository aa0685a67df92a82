#pragma once

#include "analysis/dense_matrix.h"

namespace voltaro {

// Element stamps for modified nodal analysis. Unknown indices are rows and columns of the
// system; NO_UNKNOWN stands for the reference node, whose entries are left out.
inline constexpr int NO_UNKNOWN = -1;

// Closed switch-like parts are this resistance rather than ideal shorts.
inline constexpr double CLOSED_SWITCH_OHMS = 1e-6;

void stampConductance(DenseSystem& system, int a, int b, double siemens);
void stampResistor(DenseSystem& system, int a, int b, double ohms);
void stampClosedSwitch(DenseSystem& system, int a, int b);
// Holds b at `volts` above a; `row` is the source's current unknown.
void stampVoltageSource(DenseSystem& system, int a, int b, int row, double volts);
// Drives `amps` through the element from a to b.
void stampCurrentSource(DenseSystem& system, int a, int b, double amps);
// A conducting diode: forward voltage `vf` behind `rs` ohms, from a to b.
void stampDiodeOn(DenseSystem& system, int a, int b, double vf, double rs);
void stampRightSide(DenseSystem& system, int row, double value);

}  // namespace voltaro
