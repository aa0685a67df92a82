/*
 * Builds the inspector's property blocks and links each to the circuit store. Edits go one way: a
 * control writes to the store, and the display is refreshed when sync is called with the new
 * state. A block starts without its values, so sync must run once after construction. Number edits
 * keep a store transaction open until the field is left or the block is destroyed, so that typing
 * counts as one step.
 */
#include "ui/inspector/inspector_blocks.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "analysis/netlist.h"
#include "model/format.h"
#include "model/parts/catalog.h"
#include "model/parts/properties.h"
#include "ui/editor/sketch_parts.h"
#include "ui/inspector/number_field.h"

namespace voltaro {

QLabel* makeBlockLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setProperty("inspectorRole", "label");
    label->setWordWrap(true);
    return label;
}

const IdSet& LedSeriesCache::ids(const CircuitState& state) {
    // Both lists are remembered from the last build, and a change in either triggers a new one, so
    // repeated syncs of an unchanged circuit skip building the graph. The returned reference is to
    // the member, so a later call may change its contents.
    if (state.components != components_ || state.wires != wires_) {
        components_ = state.components;
        wires_ = state.wires;
        ids_ = findLedSeriesResistorIds(buildGraph(*components_, *wires_).components);
    }
    return ids_;
}

namespace {

// Margins are zero because the surrounding column brings its own; the layout belongs to the block.
QVBoxLayout* blockColumn(QWidget* block) {
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    return column;
}

}  // namespace

// The key names the stored property and also the widgets, as in block-resistance and
// field-resistance. The spec keeps only a pointer to it, so the text must outlive the block, as a
// literal does. With presets on, sync uses the ranges cache, which must then not be null.
NumberBlock::NumberBlock(CircuitStore& store, std::string id, NumberBlockSpec spec,
                         LedSeriesCache* ranges, QWidget* parent)
    : InspectorBlock(parent),
      store_(store),
      id_(std::move(id)),
      spec_(std::move(spec)),
      ranges_(ranges) {
    setObjectName(QStringLiteral("block-%1").arg(QString::fromLatin1(spec_.key)));
    auto* column = blockColumn(this);
    label_ = makeBlockLabel(QString());
    column->addWidget(label_);
    field_ = new NumberField(spec_.minimum, spec_.step);
    field_->lineEdit()->setObjectName(
        QStringLiteral("field-%1").arg(QString::fromLatin1(spec_.key)));
    column->addWidget(field_);
    connect(field_, &NumberField::valueEdited, this, &NumberBlock::edit);
    connect(field_, &NumberField::editingLeft, this, &NumberBlock::leave);

    if (spec_.presets) {
        auto* grid = new QGridLayout;
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(4);
        grid->setVerticalSpacing(4);
        int index = 0;
        for (double ohms : RESISTANCE_PRESETS) {
            auto* button = new QPushButton(QString::fromStdString(formatOhms(ohms)));
            button->setProperty("inspectorRole", "preset");
            button->setProperty("presetOhms", ohms);
            button->setCursor(Qt::PointingHandCursor);
            // Taking focus on a click ends an edit still open in the field, so each click is
            // its own step, without a transaction around it.
            button->setFocusPolicy(Qt::StrongFocus);
            connect(button, &QPushButton::clicked, this,
                    [this, ohms]() { store_.setProperty(id_, spec_.key, PropertyRecord(ohms)); });
            // Four buttons to a row: 10000 has index 5, so it lands in row 1, column 1, counted
            // from 0.
            grid->addWidget(button, index / 4, index % 4);
            ++index;
        }
        column->addLayout(grid);
        note_ = makeWarningBox("outOfRangeNote");
        column->addWidget(note_);
    }
}

NumberBlock::~NumberBlock() {
    // Removed in the middle of an edit (the part was deleted, say): the edit still ends.
    if (editing_) store_.endTransaction();
}

// Comparing doubles exactly works because each button holds the very constant it was made from. A
// value that is not a preset gives null.
QPushButton* NumberBlock::preset(double ohms) const {
    for (auto* button : findChildren<QPushButton*>()) {
        if (button->property("presetOhms").toDouble() == ohms) return button;
    }
    return nullptr;
}

void NumberBlock::edit(double value) {
    // Records that an endTransaction is owed; leave or the destructor makes that call.
    editing_ = true;
    store_.beginTransaction();
    store_.setProperty(id_, spec_.key, PropertyRecord(value));
}

void NumberBlock::leave() {
    // Passing through the field without typing opens no transaction, so there is none to end. The
    // flag is cleared before the store is called, so the same edit cannot be ended twice.
    if (!editing_) return;
    editing_ = false;
    store_.endTransaction();
}

void NumberBlock::sync(const CircuitState& state, const Component& part) {
    // A part without the property shows 0.
    const double value = numberProperty(part.properties, spec_.key).value_or(0);
    label_->setText(QString::fromStdString(spec_.label(value)));
    field_->showValue(value);
    // Screen readers say the field by its label, as a sighted user reads it.
    field_->setAccessibleLabel(label_->text());
    if (note_ == nullptr) return;

    // Stays empty unless the last solve lists the part as broken, and an empty range hides the
    // note. The cached set of LED series resistors goes into the range lookup, since those have a
    // narrower range.
    std::optional<ResistanceRange> range;
    if (state.solveResult->brokenComponentIds.count(part.id) > 0)
        range = getEffectiveRange(part, ranges_->ids(state));
    note_->setVisible(range.has_value());
    if (range) {
        note_->setText(QString::fromStdString("⚠ Out of range — valid: " + formatOhms(range->min) +
                                              "–" + formatOhms(range->max)));
    }
}

ColorBlock::ColorBlock(CircuitStore& store, std::string id, QWidget* parent)
    : InspectorBlock(parent) {
    setObjectName(QStringLiteral("block-color"));
    auto* column = blockColumn(this);
    column->addWidget(makeBlockLabel(QStringLiteral("Color")));
    list_ = new QComboBox;
    list_->setObjectName(QStringLiteral("field-color"));
    list_->setAccessibleName(QStringLiteral("Color"));
    for (const std::string& key : LED_COLORS) {
        QString shown = QString::fromStdString(key);
        shown[0] = shown[0].toUpper();
        // The list shows a capitalised name but carries the raw key as item data, so a key of red
        // appears as Red and is stored as red.
        list_->addItem(shown, QString::fromStdString(key));
    }
    column->addWidget(list_);
    // The activated signal fires only when the user picks an entry, not when sync sets the index,
    // so showing a value never writes it back to the store.
    connect(list_, &QComboBox::activated, this, [&store, id = std::move(id), this](int index) {
        if (index < 0) return;
        store.setProperty(id, "color",
                          PropertyRecord(list_->itemData(index).toString().toStdString()));
    });
}

void ColorBlock::sync(const CircuitState&, const Component& part) {
    // A part with no colour stored is shown as red.
    const std::string color = textProperty(part.properties, "color").value_or("red");
    // A colour outside the list (a hand-edited file) selects nothing rather than a wrong one.
    list_->setCurrentIndex(list_->findData(QString::fromStdString(color)));
}

StateBlock::StateBlock(CircuitStore& store, std::string id, QWidget* parent)
    : InspectorBlock(parent) {
    setObjectName(QStringLiteral("block-state"));
    auto* column = blockColumn(this);
    label_ = makeBlockLabel(QString());
    column->addWidget(label_);
    toggle_ = new QPushButton(QStringLiteral("Toggle"));
    toggle_->setObjectName(QStringLiteral("toggleButton"));
    toggle_->setCursor(Qt::PointingHandCursor);
    toggle_->setFocusPolicy(Qt::StrongFocus);
    toggle_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    column->addWidget(toggle_);
    // The button keeps no state of its own. The store flips the switch, and the label follows at
    // the next sync, so a toggle made elsewhere shows here as well.
    connect(toggle_, &QPushButton::clicked, this,
            [&store, id = std::move(id)]() { store.toggleClosed(id); });
}

void StateBlock::sync(const CircuitState&, const Component& part) {
    label_->setText(QString::fromStdString("State — " + getValueLabel(part)));
}

}  // namespace voltaro
