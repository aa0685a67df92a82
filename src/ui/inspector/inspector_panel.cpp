#include "ui/inspector/inspector_panel.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "model/format.h"
#include "model/parts/catalog.h"
#include "ui/editor/serial_monitor.h"
#include "ui/editor/sketch_editor_window.h"
#include "ui/inspector/sketch_block.h"

namespace voltaro {

namespace {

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
    column_->addStretch(1);
    scroll_->setWidget(content);

    unsubscribe_ = store_.subscribe([this](const CircuitState& now, const CircuitState& before) {
        if (now.selectedId != before.selectedId || now.components != before.components ||
            now.wires != before.wires || now.solveResult != before.solveResult ||
            now.esp32Errors != before.esp32Errors || now.esp32Serial != before.esp32Serial)
            refresh(now);
    });
    refresh(store_.state());
}

InspectorPanel::~InspectorPanel() {
    if (unsubscribe_) unsubscribe_();
}

QString InspectorPanel::shownText() const {
    return empty_->isVisibleTo(this) ? empty_->text() : componentLabel_->text();
}

SketchBlock* InspectorPanel::sketchBlock() const {
    return qobject_cast<SketchBlock*>(block_.data());
}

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
        if (open && open->isVisible() && open->boardId() == boardId) return open;
    }
    return nullptr;
}

SketchEditorWindow* InspectorPanel::openLargeEditor(const std::string& boardId) {
    if (SketchEditorWindow* open = largeEditor(boardId)) {
        open->raise();
        open->activateWindow();
        return open;
    }
    std::erase_if(largeEditors_, [](const auto& w) { return w.isNull(); });
    auto* editor = new SketchEditorWindow(store_, boardId, window());
    largeEditors_.emplace_back(editor);
    editor->show();
    emit largeEditorOpened(editor);
    return editor;
}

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

void InspectorPanel::refresh(const CircuitState& state) {
    const Component* part = selectedComponent(state);
    empty_->setVisible(part == nullptr);
    componentLabel_->setVisible(part != nullptr);
    componentLabel_->setText(part ? QString::fromStdString(componentLabel(part->type)) : QString());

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
                column_->insertWidget(column_->indexOf(componentLabel_) + 1, block_);
                // Shown now, not when the layout gets round to it, so it reads as shown at once.
                block_->show();
            }
        }
        if (block_) block_->sync(state, *part);
        if (sketchBlock()) emit sketchBlockShown(QString::fromStdString(part->id));
        return;
    }
    if (block_ && part) block_->sync(state, *part);
}

}  // namespace voltaro
