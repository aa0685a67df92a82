#pragma once
// The blocks of the properties inspector below the part's label, one kind per property:
// a number with its label (resistance with presets and the out-of-range note, voltage,
// current, distance), the LED colour, and the switch state.

#include <functional>
#include <optional>
#include <string>

#include <QWidget>

#include "analysis/ratings.h"
#include "state/circuit_store.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace voltaro {

class NumberField;

// A block shows one part's property and follows the store; the panel calls sync after every
// change that may touch it.
class InspectorBlock : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;
    virtual void sync(const CircuitState& state, const Component& part) = 0;
};

// The LED series resistors of the live circuit, worked out again only when its parts or wires
// change (they decide which resistors get the narrower range).
class LedSeriesCache {
  public:
    const IdSet& ids(const CircuitState& state);

  private:
    ComponentList components_;
    WireList wires_;
    IdSet ids_;
};

inline constexpr double RESISTANCE_PRESETS[] = {100, 220, 470, 1000, 4700, 10000, 47000, 100000};

struct NumberBlockSpec {
    const char* key;
    // The label over the field, from the current value.
    std::function<std::string(double)> label;
    double minimum;
    double step;
    bool presets = false;  // resistance presets and the out-of-range note
};

class NumberBlock : public InspectorBlock {
    Q_OBJECT
  public:
    NumberBlock(CircuitStore& store, std::string id, NumberBlockSpec spec, LedSeriesCache* ranges,
                QWidget* parent = nullptr);
    ~NumberBlock() override;
    void sync(const CircuitState& state, const Component& part) override;

    NumberField* field() const { return field_; }
    QLabel* label() const { return label_; }
    QLabel* note() const { return note_; }
    QPushButton* preset(double ohms) const;

  private:
    void edit(double value);
    void leave();

    CircuitStore& store_;
    std::string id_;
    NumberBlockSpec spec_;
    LedSeriesCache* ranges_;
    QLabel* label_ = nullptr;
    NumberField* field_ = nullptr;
    QLabel* note_ = nullptr;
    bool editing_ = false;
};

class ColorBlock : public InspectorBlock {
    Q_OBJECT
  public:
    ColorBlock(CircuitStore& store, std::string id, QWidget* parent = nullptr);
    void sync(const CircuitState& state, const Component& part) override;
    QComboBox* list() const { return list_; }

  private:
    QComboBox* list_ = nullptr;
};

class StateBlock : public InspectorBlock {
    Q_OBJECT
  public:
    StateBlock(CircuitStore& store, std::string id, QWidget* parent = nullptr);
    void sync(const CircuitState& state, const Component& part) override;
    QLabel* label() const { return label_; }
    QPushButton* toggle() const { return toggle_; }

  private:
    QLabel* label_ = nullptr;
    QPushButton* toggle_ = nullptr;
};

// A label in the inspector's own look ("Resistance — 220 Ω", "Color", ...).
QLabel* makeBlockLabel(const QString& text);

}  // namespace voltaro
