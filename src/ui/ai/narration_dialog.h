/*
 * Declares a widget that owns a narration session and feeds it from a circuit store it only refers
 * to, so the store has to outlive the widget. The accessors give out the inner widgets and a
 * read-only view of the session; these stay valid only as long as the dialog does.
 */
#pragma once

#include <QWidget>

#include "ai/api_client.h"
#include "ai/narration.h"
#include "state/circuit_store.h"
#include "state/clock.h"

class QCheckBox;
class QLabel;

namespace voltaro {

class AnswerBox;

// The "Live Narration" dialog's content. Narration lives exactly as long as this widget:
// closing the dialog ends it, and an answer that arrives afterwards is ignored.
class NarrationDialog : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* TICK_TEXT = "Narrate what happens as the circuit runs";
    static constexpr const char* NOTE_TEXT =
        "Only narrates real state changes the simulator actually detected (component turning "
        "on/off, a diagnostic appearing or clearing) -- never guesses at what\u2019s happening.";
    static constexpr const char* WAITING_TEXT = "Waiting for something to happen\u2026";

    NarrationDialog(ApiClient& client, CircuitStore& circuit, const Clock& clock,
                    QWidget* parent = nullptr);
    ~NarrationDialog() override;

    QCheckBox* tickBox() const { return tick_; }
    QLabel* narratingLine() const { return narrating_; }
    QLabel* errorLine() const { return error_; }
    AnswerBox* narration() const { return narration_; }
    QLabel* waitingLine() const { return waiting_; }
    const NarrationSession& session() const { return session_; }

  private:
    // Redraws from the session's state alone, so it can be called repeatedly once the widgets
    // exist.
    void refresh();

    CircuitStore& circuit_;
    NarrationSession session_;
    QCheckBox* tick_ = nullptr;
    QLabel* narrating_ = nullptr;
    QLabel* error_ = nullptr;
    AnswerBox* narration_ = nullptr;
    QLabel* waiting_ = nullptr;
    // Ends the circuit subscription; the destructor calls it if it is set.
    Unsubscribe unsubscribe_;
};

}  // namespace voltaro
