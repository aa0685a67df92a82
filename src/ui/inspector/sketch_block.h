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
    static constexpr const char* HINT =
        "Runs live: setup() once, then loop() repeatedly. Supports pinMode/digitalWrite/ "
        "digitalRead/analogRead/analogWrite/delay/millis/Serial and, if wired to an OLED’s "
        "SCL/SDA pins, display.* calls. See lib/runtime/compileSketch for supported syntax.";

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

// The board's error text; empty when it has none.
std::string boardError(const CircuitState& state, const std::string& boardId);
// The board's serial lines, oldest first.
const std::vector<std::string>& boardSerial(const CircuitState& state, const std::string& boardId);

}  // namespace voltaro
