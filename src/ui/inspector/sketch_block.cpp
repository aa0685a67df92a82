/*
 * Builds the inspector's block for one board and keeps it tied to the board's id. The constructor
 * stacks the widgets in a column and wires them: the binding gets the store and the editor, the
 * button's click goes out as a signal, and serial input is queued in the store. Later state
 * changes arrive through sync, which updates the error box and the serial monitor and leaves the
 * editor alone.
 */
#include "ui/inspector/sketch_block.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/editor/serial_monitor.h"
#include "ui/editor/sketch_binding.h"
#include "ui/editor/sketch_editor.h"
#include "ui/editor/sketch_parts.h"

namespace voltaro {

SketchBlock::SketchBlock(CircuitStore& store, std::string boardId, QWidget* parent)
    : InspectorBlock(parent), boardId_(std::move(boardId)) {
    setObjectName(QStringLiteral("block-sketch"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(makeBlockLabel(QStringLiteral("Sketch (C++)")), 1);
    openInEditor_ = new QPushButton(QStringLiteral("Open in editor"));
    openInEditor_->setObjectName(QStringLiteral("openInEditor"));
    openInEditor_->setProperty("inspectorRole", "small");
    openInEditor_->setCursor(Qt::PointingHandCursor);
    openInEditor_->setFocusPolicy(Qt::TabFocus);
    top->addWidget(openInEditor_);
    column->addLayout(top);
    connect(openInEditor_, &QPushButton::clicked, this,
            [this]() { emit openInEditorRequested(boardId_); });

    editor_ = new SketchEditor;
    editor_->setAccessibleName(QStringLiteral("Sketch (C++)"));
    new SketchBinding(store, boardId_, editor_);
    column->addWidget(editor_);

    column->addWidget(makeSketchHint());

    error_ = makeWarningBox("sketchError");
    column->addWidget(error_);

    // The slot has a holder widget of its own, so whatever is added to its layout later stays
    // between the error box and the serial monitor without an index into the column.
    auto* slot = new QWidget;
    slot->setObjectName(QStringLiteral("aiReviewSlotHolder"));
    aiReviewSlot_ = new QVBoxLayout(slot);
    aiReviewSlot_->setObjectName(QStringLiteral("aiReviewSlot"));
    aiReviewSlot_->setContentsMargins(0, 0, 0, 0);
    aiReviewSlot_->setSpacing(6);
    column->addWidget(slot);

    serial_ = new SerialMonitor;
    column->addWidget(serial_);
    // The store is captured by reference and must outlive this block; the connection itself ends
    // with the block.
    connect(serial_, &SerialMonitor::sendRequested, this,
            [&store, this](const std::string& text) { store.queueSerialInput(boardId_, text); });
}

// Goes by the board id given at construction, not by the part passed in. With no error the box is
// hidden, so the bare warning sign set as its text is not seen.
void SketchBlock::sync(const CircuitState& state, const Component&) {
    const std::string error = boardError(state, boardId_);
    error_->setVisible(!error.empty());
    error_->setText(QString::fromStdString("⚠ " + error));
    serial_->showBoard(state, boardId_);
}

}  // namespace voltaro
