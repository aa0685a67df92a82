#pragma once

#include <string>

#include <QWidget>

#include "state/circuit_store.h"

class QHBoxLayout;
class QLabel;

namespace voltaro {

class SerialMonitor;
class SketchEditor;

// A board's sketch in a window of its own beside the main window: larger and resizable, not
// modal, with the same editor, error marking and serial monitor as the inspector, editing
// the same `code` under the same one-step-per-edit rule. It closes itself (and is deleted)
// when its board leaves the circuit on screen or another project opens.
class SketchEditorWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int DEFAULT_WIDTH = 640;
    static constexpr int DEFAULT_HEIGHT = 720;

    SketchEditorWindow(CircuitStore& store, std::string boardId, QWidget* mainWindow);
    ~SketchEditorWindow() override;

    const std::string& boardId() const { return boardId_; }
    SketchEditor* editor() const { return editor_; }
    QLabel* errorBox() const { return error_; }
    SerialMonitor* serialMonitor() const { return serial_; }
    // The serial monitor's heading row, for buttons beside its title.
    QHBoxLayout* serialHeadingRow() const;

    // Beside the main window: to its right when the screen has room, else over its right edge.
    void placeBeside(const QWidget* mainWindow);

  private:
    void follow(const CircuitState& now, const CircuitState& before);
    void showState(const CircuitState& state);

    CircuitStore& store_;
    std::string boardId_;
    std::optional<std::string> projectId_;
    SketchEditor* editor_ = nullptr;
    QLabel* error_ = nullptr;
    SerialMonitor* serial_ = nullptr;
    Unsubscribe unsubscribe_;
};

}  // namespace voltaro
