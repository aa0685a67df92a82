#pragma once

#include <QFrame>

#include "state/circuit_store.h"

class QLabel;
class QVBoxLayout;

namespace voltaro {

// The properties column at the right of the work row: its heading, the selected part's label,
// or the empty-selection text when nothing (or a part that no longer exists) is selected.
class InspectorPanel : public QFrame {
    Q_OBJECT
  public:
    static constexpr int WIDTH = 224;
    static constexpr const char* EMPTY_TEXT = "Select a component to edit its values.";

    explicit InspectorPanel(CircuitStore& store, QWidget* parent = nullptr);
    ~InspectorPanel() override;

    // The text under the heading: the empty-selection text or the part's label.
    QString shownText() const;

  private:
    void refresh();

    CircuitStore& store_;
    QLabel* empty_ = nullptr;
    QLabel* componentLabel_ = nullptr;
    Unsubscribe unsubscribe_;
};

}  // namespace voltaro
