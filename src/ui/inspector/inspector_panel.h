#pragma once

#include <optional>
#include <string>

#include <QFrame>
#include <QPointer>

#include "state/circuit_store.h"
#include "ui/inspector/inspector_blocks.h"

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace voltaro {

class HistoryStore;
class ReadingsBlock;
class SketchBlock;
class SketchEditorWindow;

// The properties column at the right of the work row: its heading, then the selected part's
// label and the blocks that edit its values, or the empty-selection text when nothing (or a
// part that no longer exists) is selected. Every edit goes through the store's actions.
class InspectorPanel : public QFrame {
    Q_OBJECT
  public:
    static constexpr int WIDTH = 224;
    static constexpr const char* EMPTY_TEXT = "Select a component to edit its values.";

    explicit InspectorPanel(CircuitStore& store, QWidget* parent = nullptr);
    ~InspectorPanel() override;

    // The text under the heading: the empty-selection text, the part's label, "Wire" or
    // "Selection".
    QString shownText() const;
    // What is said about a selected wire (its two ends) or a multiple selection; empty for a
    // single part.
    QString detailsText() const;
    // Readings while time travel views the past come from the shown moment.
    void setHistory(HistoryStore* history);
    // The selected part's readings as shown, one per line; empty when none are shown.
    QString readingsText() const;
    // The block shown for the selected part, if its type has one.
    InspectorBlock* block() const { return block_; }
    SketchBlock* sketchBlock() const;

    // For the selected board: the empty place for the AI review between the error box and the
    // serial monitor, and the serial monitor's heading row. Null while no board is selected.
    // Both are made anew for every board shown; sketchBlockShown says when.
    QVBoxLayout* aiReviewSlot() const;
    QHBoxLayout* serialHeadingRow() const;

    // Opens the board's sketch in its large editor window beside the main window, or brings
    // the one already open to the front.
    SketchEditorWindow* openLargeEditor(const std::string& boardId);
    // The board's large editor while it is open.
    SketchEditorWindow* largeEditor(const std::string& boardId) const;

  signals:
    void sketchBlockShown(const QString& boardId);
    void largeEditorOpened(SketchEditorWindow* window);

  private:
    void refresh(const CircuitState& state);
    InspectorBlock* makeBlock(const Component& part);
    void showReadings(const CircuitState& state, const Component* part);

    CircuitStore& store_;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* componentLabel_ = nullptr;
    QLabel* details_ = nullptr;
    ReadingsBlock* readings_ = nullptr;
    HistoryStore* history_ = nullptr;
    Unsubscribe unsubscribeHistory_;
    QPointer<InspectorBlock> block_;
    // Which part and type the block was made for.
    std::optional<std::pair<std::string, std::string>> shownFor_;
    LedSeriesCache ranges_;
    std::vector<QPointer<SketchEditorWindow>> largeEditors_;
    Unsubscribe unsubscribe_;
};

}  // namespace voltaro
