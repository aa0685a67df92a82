#pragma once

#include <QWidget>

#include "analysis/netlist.h"
#include "state/circuit_store.h"

class QLabel;

namespace voltaro {

// The selected part's readings from the solve on show: current with its direction, voltage
// across and power, one line each; hidden while the solve says nothing about the part.
class ReadingsBlock : public QWidget {
    Q_OBJECT
  public:
    explicit ReadingsBlock(QWidget* parent = nullptr);
    void show(const CircuitState& state, const Component& part, const SolveResult& result);
    QString text() const;

  private:
    QLabel* heading_ = nullptr;
    QLabel* lines_ = nullptr;
    // Node numbers of the lists they were made for.
    ComponentList components_;
    WireList wires_;
    NodeAssignment nodes_;
};

}  // namespace voltaro
