#pragma once

#include <string>

#include <QObject>

#include "state/circuit_store.h"

namespace voltaro {

class SketchEditor;

// Ties an editor to one board's `code`: the editor shows the stored text, and every change
// the user makes opens a transaction (once) and stores the whole text, so one uninterrupted
// edit is one undo step that closes when the editor loses focus. Text stored from elsewhere
// (undo, another editor of the same board) is loaded into the editor.
class SketchBinding : public QObject {
    Q_OBJECT
  public:
    SketchBinding(CircuitStore& store, std::string boardId, SketchEditor* editor);
    ~SketchBinding() override;

    const std::string& boardId() const { return boardId_; }

  private:
    void follow(const CircuitState& state);
    // The editor marks the line of the board's current error, compile or run time.
    void markError(const CircuitState& state);
    void store();
    void leave();

    CircuitStore& store_;
    std::string boardId_;
    SketchEditor* editor_;
    // The text the editor and the store last agreed on, so that only a change made elsewhere
    // is loaded back.
    std::string shownCode_;
    bool editing_ = false;
    Unsubscribe unsubscribe_;
};

}  // namespace voltaro
