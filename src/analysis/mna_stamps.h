#pragma once

#include <cstddef>

namespace voltaro {

// Element stamps for modified nodal analysis, onto any system with add(row, column, value)
// and addRhs(row, value): the dense and the sparse system take the same stamps in the same
// order. Unknown indices are rows and columns of the system; NO_UNKNOWN stands for the
// reference node, whose entries are left out.
inline constexpr int NO_UNKNOWN = -1;

// One stamp onto a matrix, as made: systems that keep their stamps keep these.
struct MatrixEntry {
    int row;
    int column;
    double value;
};

// Closed switch-like parts are this resistance rather than ideal shorts.
inline constexpr double CLOSED_SWITCH_OHMS = 1e-6;

template <class System>
void stampMatrix(System& system, int row, int column, double value) {
    if (row == NO_UNKNOWN || column == NO_UNKNOWN) return;
    system.add(static_cast<std::size_t>(row), static_cast<std::size_t>(column), value);
}

template <class System>
void stampRightSide(System& system, int row, double value) {
    if (row == NO_UNKNOWN) return;
    system.addRhs(static_cast<std::size_t>(row), value);
}

template <class System>
void stampConductance(System& system, int a, int b, double siemens) {
    stampMatrix(system, a, a, siemens);
    stampMatrix(system, b, b, siemens);
    stampMatrix(system, a, b, -siemens);
    stampMatrix(system, b, a, -siemens);
}

template <class System>
void stampResistor(System& system, int a, int b, double ohms) {
    stampConductance(system, a, b, 1.0 / ohms);
}

// A closed switch-like part: 1e-6 ohm, with its current as an unknown of its own (`row`,
// from a to b) rather than a conductance of 1e6 S. Eliminating a 1e6 S node beside kilohm
// parts cancels all but the last few bits of the small conductances, which leaves the
// source currents of a plain nodal solve off by parts in 1e8; as a branch every entry stays
// near 1 and the current is never a difference of nearly equal voltages times 1e6. A loop
// of closed switches still solves: the resistance keeps the loop's equations independent.
template <class System>
void stampClosedSwitch(System& system, int a, int b, int row) {
    stampMatrix(system, a, row, 1);
    stampMatrix(system, row, a, 1);
    stampMatrix(system, b, row, -1);
    stampMatrix(system, row, b, -1);
    stampMatrix(system, row, row, -CLOSED_SWITCH_OHMS);
}

// Holds b at `volts` above a; `row` is the source's current unknown.
template <class System>
void stampVoltageSource(System& system, int a, int b, int row, double volts) {
    stampMatrix(system, b, row, 1);
    stampMatrix(system, row, b, 1);
    stampMatrix(system, a, row, -1);
    stampMatrix(system, row, a, -1);
    stampRightSide(system, row, volts);
}

// Drives `amps` through the element from a to b.
template <class System>
void stampCurrentSource(System& system, int a, int b, double amps) {
    stampRightSide(system, b, amps);
    stampRightSide(system, a, -amps);
}

// A conducting diode: forward voltage `vf` behind `rs` ohms, from a to b.
template <class System>
void stampDiodeOn(System& system, int a, int b, double vf, double rs) {
    // Piecewise linear: an on diode is a Norton equivalent of vf behind rs. The solver starts
    // every diode off (open) on every call, so the outcome never depends on an earlier tick,
    // and switches states only between whole solves.
    stampConductance(system, a, b, 1.0 / rs);
    stampRightSide(system, a, vf / rs);
    stampRightSide(system, b, -vf / rs);
}

}  // namespace voltaro
