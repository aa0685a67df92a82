/*
 * Shows the properties of whatever is selected: a part with its editing block and readings, a wire
 * with its two ends, or a summary of several items. Store changes lead to refresh, which sets the
 * texts, replaces the block when another part is selected and otherwise only syncs it. History
 * changes take the same path, so the readings can follow time travel. The panel also opens the
 * large sketch editors and keeps guarded pointers to them, since those windows can go away on
 * their own.
 */
#include "ui/inspector/inspector_panel.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "model/drawing/hit_test.h"
#include "model/format.h"
#include "model/parts/catalog.h"
#include "model/parts/part_names.h"
#include "state/history_store.h"
#include "ui/editor/serial_monitor.h"
#include "ui/editor/sketch_editor_window.h"
#include "ui/inspector/readings_block.h"
#include "ui/inspector/sketch_block.h"

namespace voltaro {

namespace {

// The pointer leads into the state's own part list, so use it only while that state is at hand. An
// id that no longer matches a part gives null, just like no selection.
const Component* selectedComponent(const CircuitState& state) {
    if (!state.selectedId) return nullptr;
    const auto& parts = *state.components;
    auto found = std::find_if(parts.begin(), parts.end(),
                              [&](const Component& c) { return c.id == *state.selectedId; });
    return found != parts.end() ? &*found : nullptr;
}

std::string withPrefix(const char* prefix, const std::string& value) {
    return std::string(prefix) + value;
}

const Wire* selectedWire(const CircuitState& state) {
    // Only a selection of exactly one item that is a wire counts; a wire picked together with
    // parts falls to the summary instead.
    if (state.selection.size() != 1 || state.selection.wireIds.empty()) return nullptr;
    for (const Wire& wire : *state.wires)
        if (wire.id == state.selection.wireIds.front()) return &wire;
    return nullptr;
}

// "Resistor 1, terminal 2" or "ESP32 1, pin D13": the readable part name and its terminal.
QString wireEnd(const std::vector<Component>& parts, const std::string& terminalId) {
    const auto owner = findTerminalOwner(parts, terminalId);
    if (!owner) return QStringLiteral("a missing terminal");
    const Terminal& terminal = owner->component->terminals[owner->index];
    const QString name = QString::fromStdString(readablePartName(parts, owner->component->id));
    // An empty label is treated like a missing one, so the text never ends in a bare "pin".
    if (terminal.label && !terminal.label->empty())
        return QStringLiteral("%1, pin %2").arg(name, QString::fromStdString(*terminal.label));
    // The index counts from 0 and the text from 1, so index 1 reads as terminal 2.
    return QStringLiteral("%1, terminal %2").arg(name).arg(owner->index + 1);
}

// What several selected items are: "3 parts and 2 wires selected", then the parts by name.
QString selectionSummary(const CircuitState& state) {
    const Selection& selection = state.selection;
    auto count = [](std::size_t n, const char* one, const char* many) {
        return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    // A kind with no items is left out, so two parts alone read "2 parts selected: Resistor 1,
    // Resistor 2." without mentioning wires. Wires are counted but not named.
    QStringList kinds;
    if (!selection.componentIds.empty())
        kinds << count(selection.componentIds.size(), "part", "parts");
    if (!selection.wireIds.empty()) kinds << count(selection.wireIds.size(), "wire", "wires");
    QString text = kinds.join(QStringLiteral(" and ")) + QStringLiteral(" selected");
    QStringList names;
    for (const std::string& id : selection.componentIds)
        names << QString::fromStdString(readablePartName(*state.components, id));
    if (!names.isEmpty()) text += QStringLiteral(": ") + names.join(QStringLiteral(", "));
    return text + QStringLiteral(".");
}

}  // namespace

InspectorPanel::InspectorPanel(CircuitStore& store, QWidget* parent)
    : QFrame(parent), store_(store) {
    setObjectName(QStringLiteral("inspector"));
    setProperty("themeRole", "inspector");
    setFixedWidth(WIDTH);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("inspectorScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, and with no sideways scroll bar long texts wrap
    // instead of running off the edge.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click on a button in the column must not pull focus to the scroll area: that would
    // end the edit of a field through the back door.
    scroll_->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll_);

    auto* content = new QWidget;
    content->setProperty("themeRole", "inspectorContent");
    content->setAttribute(Qt::WA_StyledBackground);
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(12, 12, 12, 12);
    column_->setSpacing(12);
    auto* heading = new QLabel(QStringLiteral("Properties"));
    heading->setObjectName(QStringLiteral("inspectorHeading"));
    column_->addWidget(heading);
    empty_ = new QLabel(QString::fromUtf8(EMPTY_TEXT));
    empty_->setObjectName(QStringLiteral("inspectorEmpty"));
    empty_->setWordWrap(true);
    column_->addWidget(empty_);
    componentLabel_ = new QLabel;
    componentLabel_->setObjectName(QStringLiteral("inspectorComponent"));
    componentLabel_->setWordWrap(true);
    column_->addWidget(componentLabel_);
    details_ = new QLabel;
    details_->setObjectName(QStringLiteral("inspectorDetails"));
    details_->setWordWrap(true);
    details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column_->addWidget(details_);
    readings_ = new ReadingsBlock;
    readings_->hide();
    column_->addWidget(readings_);
    // The stretch takes up spare height, so the blocks stay together at the top.
    column_->addStretch(1);
    scroll_->setWidget(content);

    // Only changes that can alter something shown here cause a refresh. If the panel starts to
    // show another part of the state, that field has to join this test or the panel will go stale.
    unsubscribe_ = store_.subscribe([this](const CircuitState& now, const CircuitState& before) {
        if (now.selectedId != before.selectedId || now.selection != before.selection ||
            now.components != before.components || now.wires != before.wires ||
            now.solveResult != before.solveResult || now.esp32Errors != before.esp32Errors ||
            now.esp32Serial != before.esp32Serial)
            refresh(now);
    });
    // The subscription reports later changes only, so the first fill is done by hand. It comes
    // last because refresh uses all the widgets made above.
    refresh(store_.state());
}

// Both callbacks capture this, so they have to be removed before the panel is gone. Either may be
// empty, and calling an empty function would throw.
InspectorPanel::~InspectorPanel() {
    if (unsubscribe_) unsubscribe_();
    if (unsubscribeHistory_) unsubscribeHistory_();
}

void InspectorPanel::setHistory(HistoryStore* history) {
    // The old subscription goes first, so the panel can switch to another history or, with null,
    // to none without hearing from the previous one.
    if (unsubscribeHistory_) unsubscribeHistory_();
    unsubscribeHistory_ = nullptr;
    history_ = history;
    if (history_ == nullptr) return;
    unsubscribeHistory_ =
        history_->subscribe([this](const HistoryState& now, const HistoryState& before) {
            // While no moment is being viewed, new snapshots do not affect the panel and are
            // ignored. During time travel they do matter, because the same index may then stand
            // for another snapshot.
            if (now.scrubIndex != before.scrubIndex ||
                (now.scrubIndex && now.snapshots != before.snapshots))
                refresh(store_.state());
        });
}

QString InspectorPanel::readingsText() const {
    return readings_->text();
}

QString InspectorPanel::shownText() const {
    // Asks whether the label would show if the panel did, so the answer is right even while the
    // panel itself is hidden.
    return empty_->isVisibleTo(this) ? empty_->text() : componentLabel_->text();
}

QString InspectorPanel::detailsText() const {
    return details_->isVisibleTo(this) ? details_->text() : QString();
}

SketchBlock* InspectorPanel::sketchBlock() const {
    // Null when there is no block or when it is of another kind.
    return qobject_cast<SketchBlock*>(block_.data());
}

// The slot belongs to the sketch block now in the panel and goes when that block is replaced.
// Callers should fetch it again when sketchBlockShown is emitted, and expect null for parts other
// than boards.
QVBoxLayout* InspectorPanel::aiReviewSlot() const {
    SketchBlock* sketch = sketchBlock();
    return sketch ? sketch->aiReviewSlot() : nullptr;
}

QHBoxLayout* InspectorPanel::serialHeadingRow() const {
    SketchBlock* sketch = sketchBlock();
    return sketch ? sketch->serialMonitor()->headingRow() : nullptr;
}

SketchEditorWindow* InspectorPanel::largeEditor(const std::string& boardId) const {
    for (const auto& open : largeEditors_) {
        // Deleted windows have turned into null pointers. One that is closed but not yet deleted
        // is skipped because it is no longer visible, so it will not be raised in place of a new
        // one.
        if (open && open->isVisible() && open->boardId() == boardId) return open;
    }
    return nullptr;
}

// Keeps one visible window per board: a second request brings the open one to the front and
// returns it.
SketchEditorWindow* InspectorPanel::openLargeEditor(const std::string& boardId) {
    if (SketchEditorWindow* open = largeEditor(boardId)) {
        open->raise();
        open->activateWindow();
        return open;
    }
    // Drops the entries of deleted windows, so the list does not grow with each open and close.
    std::erase_if(largeEditors_, [](const auto& w) { return w.isNull(); });
    auto* editor = new SketchEditorWindow(store_, boardId, window());
    largeEditors_.emplace_back(editor);
    editor->show();
    emit largeEditorOpened(editor);
    return editor;
}

// The first matching test decides, so a part gets at most one block, and null means its type has
// nothing to edit here. The block has no parent yet; refresh gives it one by putting it in the
// column. In each number spec the last two numbers are minimum and step, so resistance starts at
// 0.1 and steps by 1.
InspectorBlock* InspectorPanel::makeBlock(const Component& part) {
    const std::string& type = part.type;
    if (isResistanceBased(type))
        return new NumberBlock(
            store_, part.id,
            {"resistance", [](double v) { return withPrefix("Resistance — ", formatOhms(v)); }, 0.1,
             1, true},
            &ranges_);
    if (isVoltageBased(type))
        return new NumberBlock(
            store_, part.id,
            {"voltage", [](double v) { return withPrefix("Voltage — ", formatVolts(v)); }, 0, 0.1},
            &ranges_);
    if (isCurrentBased(type))
        return new NumberBlock(
            store_, part.id,
            {"current", [](double v) { return withPrefix("Current — ", formatAmps(v)); }, 0, 0.001},
            &ranges_);
    if (type == "ultrasonic")
        return new NumberBlock(
            store_, part.id,
            {"distance", [](double) { return std::string("Simulated Distance (cm)"); }, 0, 1},
            &ranges_);
    if (type == "led") return new ColorBlock(store_, part.id);
    if (type == "esp32") {
        auto* sketch = new SketchBlock(store_, part.id);
        connect(sketch, &SketchBlock::openInEditorRequested, this,
                [this](const std::string& id) { openLargeEditor(id); });
        return sketch;
    }
    if (isClosedBased(type)) return new StateBlock(store_, part.id);
    return nullptr;
}

// A selected part comes first, then a single wire, then a summary of several items. If none
// applies the heading stays empty, and that alone switches the panel to its empty text.
void InspectorPanel::refresh(const CircuitState& state) {
    const Component* part = selectedComponent(state);
    const Wire* wire = selectedWire(state);
    const bool several = state.selection.size() > 1;
    QString heading;
    QString details;
    if (part) {
        heading = QString::fromStdString(componentLabel(part->type));
    } else if (wire) {
        heading = QStringLiteral("Wire");
        details = QStringLiteral("From %1\nto %2")
                      .arg(wireEnd(*state.components, wire->fromTerminal),
                           wireEnd(*state.components, wire->toTerminal));
    } else if (several) {
        heading = QStringLiteral("Selection");
        details = selectionSummary(state);
    }
    empty_->setVisible(heading.isEmpty());
    componentLabel_->setVisible(!heading.isEmpty());
    componentLabel_->setText(heading);
    details_->setVisible(!details.isEmpty());
    details_->setText(details);

    // Identity is id plus type, not the property values. A value change on the same part therefore
    // keeps its block, and a field being typed in is not replaced under the user.
    std::optional<std::pair<std::string, std::string>> wanted;
    if (part) wanted.emplace(part->id, part->type);
    if (wanted != shownFor_) {
        shownFor_ = wanted;
        if (block_) {
            // Deleted once this notification is over: the block may be what called the store.
            block_->hide();
            block_->deleteLater();
            block_ = nullptr;
        }
        if (part) {
            block_ = makeBlock(*part);
            if (block_) {
                // Placed right after the part's name, before the details and readings. With the
                // name at index 2 of the column the block goes in at 3.
                column_->insertWidget(column_->indexOf(componentLabel_) + 1, block_);
                // Shown now, not when the layout gets round to it, so it reads as shown at once.
                block_->show();
            }
        }
        // A fresh block has no values yet, so it is synced at once instead of waiting for the next
        // store change.
        if (block_) block_->sync(state, *part);
        showReadings(state, part);
        // Emitted last, so listeners find a block that is in place and filled. It is sent when the
        // shown part changes, not on every refresh. A sketch block here means part is set, since
        // the old block was cleared above.
        if (sketchBlock()) emit sketchBlockShown(QString::fromStdString(part->id));
        return;
    }
    // Same part as before: the existing block only takes over the new values.
    if (block_ && part) block_->sync(state, *part);
    showReadings(state, part);
}

void InspectorPanel::showReadings(const CircuitState& state, const Component* part) {
    if (part == nullptr) {
        readings_->hide();
        return;
    }
    // The moment time travel shows, or the live solve.
    const SolveResult* result = state.solveResult.get();
    // The snapshot is used only if the index is inside the list, the entry exists and it holds a
    // solve result. In any other case, such as index 3 with 3 snapshots, the live result stays in
    // use.
    if (history_ != nullptr) {
        const HistoryState& history = history_->state();
        if (history.scrubIndex && *history.scrubIndex < history.snapshots.size() &&
            history.snapshots[*history.scrubIndex] &&
            history.snapshots[*history.scrubIndex]->solveResult)
            result = history.snapshots[*history.scrubIndex]->solveResult.get();
    }
    // Only the solve result is exchanged for time travel; the state and the part passed along are
    // the current ones. With no usable snapshot the live result must exist, as it is dereferenced
    // here.
    readings_->show(state, *part, *result);
}

}  // namespace voltaro
