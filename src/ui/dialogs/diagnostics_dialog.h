#pragma once

#include <vector>

#include <QFrame>
#include <QWidget>

#include "analysis/diagnostics.h"
#include "state/circuit_store.h"

class QLabel;
class QVBoxLayout;

namespace voltaro {

// A finding's message as the window shows it: the part it opens with named by its readable
// name ("Resistor 2 isn't wired to anything yet.") rather than its type key; the finding
// itself, which the AI explanation reads, keeps the message as it is.
QString shownFindingMessage(const Finding& finding, const std::vector<Component>& components);

// One finding as a box: the severity's mark, a space and the message. A box whose finding
// names components can be clicked (or activated with Enter or Space) to select the first.
class FindingBox : public QFrame {
    Q_OBJECT
  public:
    FindingBox(const Finding& finding, const QString& shownMessage, QWidget* parent = nullptr);
    const Finding& finding() const { return finding_; }
    QString text() const;

  signals:
    void activated(const Finding& finding);

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    Finding finding_;
    QLabel* label_ = nullptr;
};

// The Diagnostics dialog's content: the live findings of the circuit on screen, then a
// divider and the place where the AI explanation goes.
//
// The content is made afresh each time the dialog opens. To put a block under the divider,
// connect to the frame's opened() signal, cast frame.content() to DiagnosticsDialog and add
// the block to aiExplainSlot(); findings() and findingsChanged() give what it explains.
class DiagnosticsDialog : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* NO_ISSUES_TEXT = "No issues detected.";

    explicit DiagnosticsDialog(CircuitStore& store, QWidget* parent = nullptr);
    ~DiagnosticsDialog() override;

    const std::vector<Finding>& findings() const { return findings_; }
    // The layout under the divider (object name "aiExplainSlot"), empty until filled.
    QVBoxLayout* aiExplainSlot() const { return aiExplainSlot_; }
    // The boxes in order, for tests and for the block under the divider.
    std::vector<FindingBox*> boxes() const;
    QLabel* noIssuesLabel() const { return noIssues_; }

  signals:
    void findingsChanged();

  private:
    void recompute();
    void rebuildList();
    void onActivated(const Finding& finding);

    CircuitStore& store_;
    std::vector<QString> shown_;  // the messages as shown, with readable names
    std::vector<Finding> findings_;
    bool computed_ = false;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QLabel* noIssues_ = nullptr;
    QVBoxLayout* aiExplainSlot_ = nullptr;
    Unsubscribe unsubscribe_;
};

}  // namespace voltaro
