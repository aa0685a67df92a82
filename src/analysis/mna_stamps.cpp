#include "analysis/mna_stamps.h"

namespace voltaro {

namespace {

void stampMatrix(DenseSystem& system, int row, int column, double value) {
    if (row == NO_UNKNOWN || column == NO_UNKNOWN) return;
    system.at(static_cast<std::size_t>(row), static_cast<std::size_t>(column)) += value;
}

}  // namespace

void stampRightSide(DenseSystem& system, int row, double value) {
    if (row == NO_UNKNOWN) return;
    system.rhs(static_cast<std::size_t>(row)) += value;
}

void stampConductance(DenseSystem& system, int a, int b, double siemens) {
    stampMatrix(system, a, a, siemens);
    stampMatrix(system, b, b, siemens);
    stampMatrix(system, a, b, -siemens);
    stampMatrix(system, b, a, -siemens);
}

void stampResistor(DenseSystem& system, int a, int b, double ohms) {
    stampConductance(system, a, b, 1.0 / ohms);
}

void stampClosedSwitch(DenseSystem& system, int a, int b) {
    // An ideal short would need a current unknown of its own and would make a loop of closed
    // switches singular; 1e-6 ohm keeps the system plain nodal. The price is a condition
    // number near 1e9 beside kilohm parts: results stay good to about 1e-8 relative.
    stampResistor(system, a, b, CLOSED_SWITCH_OHMS);
}

void stampVoltageSource(DenseSystem& system, int a, int b, int row, double volts) {
    stampMatrix(system, b, row, 1);
    stampMatrix(system, row, b, 1);
    stampMatrix(system, a, row, -1);
    stampMatrix(system, row, a, -1);
    stampRightSide(system, row, volts);
}

void stampCurrentSource(DenseSystem& system, int a, int b, double amps) {
    stampRightSide(system, b, amps);
    stampRightSide(system, a, -amps);
}

void stampDiodeOn(DenseSystem& system, int a, int b, double vf, double rs) {
    // Piecewise linear: an on diode is a Norton equivalent of vf behind rs. The solver starts
    // every diode off (open) on every call, so the outcome never depends on an earlier tick,
    // and switches states only between whole solves.
    stampConductance(system, a, b, 1.0 / rs);
    stampRightSide(system, a, vf / rs);
    stampRightSide(system, b, -vf / rs);
}

}  // namespace voltaro
