#pragma once

#include <string>

#include "ui/inspector/inspector_blocks.h"

class QHBoxLayout;
class QVBoxLayout;

namespace voltaro {

class SerialMonitor;
class SketchBinding;
class SketchEditor;

// A board's sketch in the inspector: the editor, the hint, the board's error, an empty place
// for the AI review, and the serial monitor.
class SketchBlock : public InspectorBlock {
    Q_OBJECT
  public:
    SketchBlock(CircuitStore& store, std::string boardId, QWidget* parent = nullptr);
    void sync(const CircuitState& state, const Component& part) override;

    const std::string& boardId() const { return boardId_; }
    SketchEditor* editor() const { return editor_; }
    QLabel* errorBox() const { return error_; }
    SerialMonitor* serialMonitor() const { return serial_; }
    QPushButton* openInEditorButton() const { return openInEditor_; }
    // Between the error box and the serial monitor, empty until the AI review fills it.
    QVBoxLayout* aiReviewSlot() const { return aiReviewSlot_; }

  signals:
    void openInEditorRequested(const std::string& boardId);

  private:
    std::string boardId_;
    SketchEditor* editor_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* openInEditor_ = nullptr;
    QVBoxLayout* aiReviewSlot_ = nullptr;
    SerialMonitor* serial_ = nullptr;
};

}  // namespace voltaro
