#include "ui/canvas/canvas_view.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "model/drawing/hit_test.h"
#include "model/parts/catalog.h"
#include "state/ids.h"
#include "state/simulation.h"
#include "ui/canvas/canvas_clipboard.h"
#include "ui/canvas/canvas_interaction.h"
#include "ui/shell/confirm_delete.h"
#include "ui/shell/contrast_rule.h"
#include "ui/shell/themes.h"

namespace voltaro {
namespace {

const QString COMPONENT_MIME = QStringLiteral("application/x-component-type");
const QColor BORDER_COLOR(0xd1, 0xd5, 0xdc);
// The canvas area's fixed grey around the surface.
const QColor AREA_COLOR(0xf3, 0xf4, 0xf6);
// Room around the surface for the border and the shadow's blur.
constexpr int DECORATION_MARGIN = 6;

// The 1-pixel border with 4-pixel corners and the light drop shadow around the surface, as a
// border box would draw them outside its content.
class CanvasDecoration : public QWidget {
  public:
    explicit CanvasDecoration(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF surface = QRectF(rect()).adjusted(DECORATION_MARGIN, DECORATION_MARGIN,
                                                       -DECORATION_MARGIN, -DECORATION_MARGIN);
        QPainterPath outline;
        outline.addRoundedRect(surface.adjusted(-0.5, -0.5, 0.5, 0.5), 4, 4);
        glows_.paintGlow(painter, painter.worldTransform().map(outline.translated(0, 1)), 0,
                         QColor(0, 0, 0, 26), 4);
        painter.setPen(QPen(BORDER_COLOR, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
    }

  private:
    GlowCache glows_;
};

}  // namespace

CanvasView::CanvasView(CircuitStore& store, HistoryStore& history, const Clock& clock,
                       QWidget* parent)
    : QWidget(parent), store_(store), history_(history), clock_(clock) {
    setFixedSize(sizeHint());
    placeDecoration();
    setAcceptDrops(true);
    setMouseTracking(true);  // the pending wire's loose end follows the pointer
    setFocusPolicy(Qt::StrongFocus);
    // The view paints every pixel of itself, so a frame never makes Qt repaint the area and
    // the border below it.
    setAttribute(Qt::WA_OpaquePaintEvent, true);

    simTimer_.setTimerType(Qt::PreciseTimer);
    connect(&simTimer_, &QTimer::timeout, this, &CanvasView::tick);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    frameTimer_.setInterval(FRAME_INTERVAL_MS);
    connect(&frameTimer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeApplied, this, [this] {
        colorOverride_.reset();
        followTheme();
        redraw();
    });
    followTheme();
}

CanvasView::~CanvasView() {
    delete decoration_;
    if (opened_) qApp->removeEventFilter(this);
    if (unsubscribe_) unsubscribe_();
    if (unsubscribeHistory_) unsubscribeHistory_();
}

void CanvasView::open() {
    if (opened_) return;
    opened_ = true;
    followStore();
    history_.clear();
    store_.initProjects();
    store_.initSettings();
    restartSimulationTimer();
    animationClock_.start();
    refreshAnimation();
    redraw();
    // Key presses go to whatever widget has focus; the application-wide filter sees them
    // all and keeps the ones aimed at this window.
    qApp->installEventFilter(this);
}

void CanvasView::followStore() {
    unsubscribeHistory_ =
        history_.subscribe([this](const HistoryState& now, const HistoryState& before) {
            // Picking another moment, or new snapshots while one is picked, changes the picture.
            if (now.scrubIndex != before.scrubIndex ||
                (now.scrubIndex && now.snapshots != before.snapshots)) {
                redraw();
                refreshAnimation();
            }
        });
    unsubscribe_ = store_.subscribe([this](const CircuitState& now, const CircuitState& before) {
        // The history always belongs to the circuit on screen.
        if (now.activeCircuitId != before.activeCircuitId) history_.clear();
        if (now.settings.simSpeed != before.settings.simSpeed) restartSimulationTimer();
        // Only what the canvas draws asks for a new frame.
        if (now.components != before.components || now.wires != before.wires ||
            now.selectedId != before.selectedId || now.selection != before.selection ||
            // A tick publishes a new result every time; an equal one changes no pixel.
            (now.solveResult != before.solveResult && !(*now.solveResult == *before.solveResult)) ||
            now.oledFramebuffers != before.oledFramebuffers ||
            now.rgbActivity != before.rgbActivity ||
            now.settings.gridVisible != before.settings.gridVisible) {
            redraw();
            refreshAnimation();
        }
        // A drag or a pending wire whose part or terminal went away (undo, delete, another
        // circuit) ends rather than acting on something that is no longer there.
        if (now.components != before.components) {
            if (drag_ &&
                std::none_of(now.components->begin(), now.components->end(),
                             [&](const Component& c) { return c.id == drag_->componentId; })) {
                drag_.reset();
                store_.endTransaction();
            }
            if (pendingWire_ &&
                findTerminalById(*now.components, pendingWire_->fromTerminalId) == nullptr)
                pendingWire_.reset();
        }
    });
}

void CanvasView::redraw() {
    // A new revision: the kept layers are drawn again on the next frame.
    ++revision_;
    update();
}

void CanvasView::refreshAnimation() {
    // Between changes a still picture needs no frames: the loop runs only while dots move.
    const bool moves = opened_ && frameMoves(currentFrame());
    if (moves && !frameTimer_.isActive()) frameTimer_.start();
    if (!moves && frameTimer_.isActive()) frameTimer_.stop();
}

void CanvasView::restartSimulationTimer() {
    timerSpeed_ = store_.state().settings.simSpeed;
    simTimer_.stop();
    simTimer_.setInterval(tickPeriodMs(timerSpeed_));
    simTimer_.start();
}

void CanvasView::tick() {
    if (history_.state().scrubIndex) return;
    const double nowMs = clock_.monotonicMs();
    store_.tickSimulation(nowMs);
    history_.pushSnapshot(nowMs, store_.state());
}

QSize CanvasView::scaledSize(double scale) {
    return QSize(qRound(CANVAS_WIDTH * scale), qRound(CANVAS_HEIGHT * scale));
}

void CanvasView::setScale(double scale) {
    if (!(scale > 0) || scale == scale_) return;
    scale_ = scale;
    setFixedSize(scaledSize(scale_));
    redraw();
}

void CanvasView::setCanvasColors(const CanvasColors& colors) {
    colorOverride_ = colors;
    redraw();
}

CanvasColors CanvasView::canvasColors() const {
    CanvasColors colors;
    if (colorOverride_) {
        colors = *colorOverride_;
    } else {
        const ThemeColors& theme = activeThemeColors();
        colors = CanvasColors{theme.canvasBg, theme.gridLine, {}};
    }
    if (colors.substitutions.empty()) colors.substitutions = themeSubstitutions_;
    return colors;
}

void CanvasView::followTheme() {
    themeSubstitutions_.clear();
    for (const ContrastSubstitution& s : contrastSubstitutions(activeThemeColors())) {
        if (s.use->onCanvas) themeSubstitutions_.emplace_back(s.use->fixed.rgb(), s.replacement);
    }
}

CanvasFrame CanvasView::currentFrame() const {
    const CircuitState& state = store_.state();
    CanvasFrame frame;
    frame.components = state.components.get();
    frame.wires = state.wires.get();
    frame.selection = &state.selection;
    frame.rubberBand = rubberBand_;
    frame.gridVisible = state.settings.gridVisible;
    frame.colors = canvasColors();
    frame.seconds = animationClock_.isValid() ? animationClock_.nsecsElapsed() / 1e9 : 0.0;
    frame.pendingWire = pendingWire_ ? &*pendingWire_ : nullptr;
    frame.revision = revision_;

    const HistoryState& history = history_.state();
    const SnapshotRef* picked = nullptr;
    if (history.scrubIndex && *history.scrubIndex < history.snapshots.size())
        picked = &history.snapshots[*history.scrubIndex];
    if (picked != nullptr && *picked) {
        frame.viewingPast = true;
        frame.solveResult = (*picked)->solveResult.get();
        frame.oledFramebuffers = &(*picked)->oledFramebuffers;
        frame.rgbActivity = &(*picked)->rgbActivity;
    } else {
        frame.solveResult = state.solveResult.get();
        frame.oledFramebuffers = &state.oledFramebuffers;
        frame.rgbActivity = &state.rgbActivity;
    }
    return frame;
}

void CanvasView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.save();
    painter.scale(scale_, scale_);
    paintCanvasFrame(painter, cache_, currentFrame());
    painter.restore();
    // The corners outside the border's curve in the area's grey, and the curve itself, as the
    // border box around the surface shows them: cheaper than clipping every frame to a path.
    const QRectF box(rect());
    if (cornerPaths_.first.isEmpty() || cornerSize_ != size()) {
        QPainterPath round;
        round.addRoundedRect(box, 3, 3);
        QPainterPath whole;
        whole.addRect(box);
        cornerPaths_.first = whole.subtracted(round);
        cornerPaths_.second = QPainterPath();
        cornerPaths_.second.addRoundedRect(box.adjusted(-0.5, -0.5, 0.5, 0.5), 4, 4);
        cornerSize_ = size();
    }
    painter.fillPath(cornerPaths_.first, AREA_COLOR);
    painter.setPen(QPen(BORDER_COLOR, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(cornerPaths_.second);
}

void CanvasView::placeDecoration() {
    QWidget* parent = parentWidget();
    if (parent == nullptr || isWindow()) {
        delete decoration_;
        return;
    }
    if (decoration_ == nullptr || decoration_->parentWidget() != parent) {
        delete decoration_;
        decoration_ = new CanvasDecoration(parent);
    }
    decoration_->setGeometry(geometry().adjusted(-DECORATION_MARGIN, -DECORATION_MARGIN,
                                                 DECORATION_MARGIN, DECORATION_MARGIN));
    decoration_->setVisible(isVisible());
    decoration_->stackUnder(this);
}

bool CanvasView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
        case QEvent::ParentChange:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            placeDecoration();
            break;
        default:
            break;
    }
    return handled;
}

void CanvasView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    open();
}

namespace {

bool addsToSelection(Qt::KeyboardModifiers modifiers) {
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier);
}

template <typename T>
void toggleIn(std::vector<T>& ids, const T& id) {
    const auto found = std::find(ids.begin(), ids.end(), id);
    if (found == ids.end()) {
        ids.push_back(id);
    } else {
        ids.erase(found);
    }
}

}  // namespace

void CanvasView::pointerPressed(QPointF pos, Qt::KeyboardModifiers modifiers) {
    const CircuitState& state = store_.state();
    const std::vector<Component>& components = *state.components;
    const auto hit = findTerminalAt(components, pos.x(), pos.y());
    endNudgeRun();

    if (pendingWire_) {
        // The second press ends the wire, joined or not; nothing else happens on it.
        const std::string from = pendingWire_->fromTerminalId;
        pendingWire_.reset();
        if (hit && hit->terminal->id != from) store_.addWire(from, hit->terminal->id);
        redraw();
        return;
    }
    if (hit) {
        pendingWire_ = PendingWire{hit->terminal->id, pos};
        redraw();
        return;
    }
    if (const Component* part = findComponentAt(components, pos.x(), pos.y())) {
        const std::string id = part->id;
        if (addsToSelection(modifiers)) {
            Selection selection = state.selection;
            toggleIn(selection.componentIds, id);
            store_.setSelection(std::move(selection));
            return;
        }
        drag_ = Drag{id, pos - QPointF(part->x, part->y)};
        // A press on a part of a larger selection drags all of it.
        if (!state.selection.holdsComponent(id)) store_.selectComponent(id);
        if (part->type == "pushbutton") {
            heldButton_ = id;
            store_.setHeldClosed(id, true);
        }
        return;
    }
    if (const Wire* wire = findWireAt(components, *state.wires, pos.x(), pos.y())) {
        const std::string id = wire->id;
        if (addsToSelection(modifiers)) {
            Selection selection = state.selection;
            toggleIn(selection.wireIds, id);
            store_.setSelection(std::move(selection));
        } else {
            store_.selectWire(id);
        }
        return;
    }
    // Empty canvas: a rubber band, added to the selection with Shift or Ctrl.
    bandStart_ = BandStart{pos, addsToSelection(modifiers) ? state.selection : Selection{}};
    if (!addsToSelection(modifiers)) store_.selectComponent(std::nullopt);
}

void CanvasView::updateRubberBand(QPointF pos) {
    const QRectF band = QRectF(bandStart_->origin, pos).normalized();
    rubberBand_ = band;
    const CircuitState& state = store_.state();
    Selection selection = bandStart_->base;
    for (const Component& part : *state.components) {
        const Bounds box = componentBounds(part);
        if (band.intersects(QRectF(box.left, box.top, box.width, box.height)) &&
            !selection.holdsComponent(part.id))
            selection.componentIds.push_back(part.id);
    }
    // Wires whose whole run lies inside the band.
    for (const Wire& wire : *state.wires) {
        const Terminal* from = findTerminalById(*state.components, wire.fromTerminal);
        const Terminal* to = findTerminalById(*state.components, wire.toTerminal);
        if (from == nullptr || to == nullptr || selection.holdsWire(wire.id)) continue;
        if (band.contains(QPointF(from->x, from->y)) && band.contains(QPointF(to->x, to->y)))
            selection.wireIds.push_back(wire.id);
    }
    store_.setSelection(std::move(selection));
    update();
}

void CanvasView::pointerMoved(QPointF pos) {
    if (pendingWire_) {
        const auto hit = findTerminalAt(*store_.state().components, pos.x(), pos.y());
        if (hit && hit->terminal->id != pendingWire_->fromTerminalId) {
            pendingWire_->looseEnd = QPointF(hit->terminal->x, hit->terminal->y);
        } else {
            pendingWire_->looseEnd = pos;
        }
        redraw();
        return;
    }
    if (bandStart_) {
        updateRubberBand(pos);
        return;
    }
    if (drag_) {
        // Moving a held pushbutton lets go of it: the press was the start of a drag.
        releaseHeldButton();
        // The first movement opens the drag's one undo step; the store snaps to the grid.
        store_.beginTransaction();
        const QPointF target = pos - drag_->grabOffset;
        const Component* anchor = nullptr;
        for (const Component& c : *store_.state().components)
            if (c.id == drag_->componentId) anchor = &c;
        if (anchor == nullptr) return;
        // The grabbed part follows the pointer in whole cells; the others keep their places
        // relative to it.
        const double dx = snapToGrid(target.x()) - anchor->x;
        const double dy = snapToGrid(target.y()) - anchor->y;
        if (dx != 0 || dy != 0) store_.moveSelection(dx, dy);
    }
}

void CanvasView::releaseHeldButton() {
    if (!heldButton_) return;
    const std::string id = *heldButton_;
    heldButton_.reset();
    store_.setHeldClosed(id, false);
}

void CanvasView::pointerReleased() {
    releaseHeldButton();
    if (bandStart_) {
        bandStart_.reset();
        rubberBand_.reset();
        update();
    }
    // Only a drag of this view closes the transaction, so a release elsewhere in the window
    // cannot cut short an edit that another region holds open.
    if (!drag_) return;
    drag_.reset();
    store_.endTransaction();
}

void CanvasView::mousePressEvent(QMouseEvent* event) {
    pointerPressed(toCanvas(event->position()), event->modifiers());
    event->accept();
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
    pointer_ = toCanvas(event->position());
    pointerMoved(*pointer_);
    event->accept();
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
    pointerReleased();
    event->accept();
}

void CanvasView::leaveEvent(QEvent* event) {
    pointer_.reset();
    QWidget::leaveEvent(event);
}

void CanvasView::focusOutEvent(QFocusEvent* event) {
    endNudgeRun();
    QWidget::focusOutEvent(event);
}

void CanvasView::endNudgeRun() {
    if (!nudging_) return;
    nudging_ = false;
    store_.endTransaction();
}

void CanvasView::cycleSelection(bool forward) {
    const CircuitState& state = store_.state();
    const std::vector<Component>& parts = *state.components;
    if (parts.empty()) return;
    std::size_t index = forward ? 0 : parts.size() - 1;
    if (state.selectedId) {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (parts[i].id == *state.selectedId)
                index = forward ? (i + 1) % parts.size() : (i + parts.size() - 1) % parts.size();
        }
    }
    store_.selectComponent(parts[index].id);
}

bool CanvasView::circuitKey(QKeyEvent* event) {
    const CircuitState& state = store_.state();
    const int key = latinKey(*event);
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (modifiers != Qt::NoModifier) return false;

    const bool arrow =
        key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    if (!arrow) endNudgeRun();
    switch (key) {
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            deleteSelection();
            return true;
        case Qt::Key_R:
            store_.rotateSelection(!shift);
            return true;
        case Qt::Key_Escape:
            pendingWire_.reset();
            store_.setSelection({});
            redraw();
            return true;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (state.selectedId) store_.toggleClosed(*state.selectedId);
            return true;
        default:
            break;
    }
    if (arrow) {
        if (state.selection.componentIds.empty()) return true;
        // A run of presses is one undo step, as typing a value is.
        if (!nudging_) {
            store_.endTransaction();
            store_.beginTransaction();
            nudging_ = true;
        }
        const double step = GRID_SIZE;
        store_.moveSelection(key == Qt::Key_Left    ? -step
                             : key == Qt::Key_Right ? step
                                                    : 0,
                             key == Qt::Key_Up     ? -step
                             : key == Qt::Key_Down ? step
                                                   : 0);
        return true;
    }
    return false;
}

void CanvasView::keyPressEvent(QKeyEvent* event) {
    if (circuitKey(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CanvasView::keyReleaseEvent(QKeyEvent* event) {
    QWidget::keyReleaseEvent(event);
}

void CanvasView::deleteSelection() {
    const CircuitState& state = store_.state();
    const Selection& selection = state.selection;
    if (selection.empty()) return;
    if (!selection.componentIds.empty()) {
        const QString message =
            selection.size() == 1
                ? QStringLiteral("Delete this component?")
                : QStringLiteral("Delete the %1 selected items?").arg(selection.size());
        if (!confirmDeleteIfNeeded(state.settings.confirmBeforeDelete, message, this)) return;
    }
    store_.deleteSelection();
}

void CanvasView::copySelection() {
    const Circuit fragment = store_.selectedFragment();
    if (fragment.components->empty()) return;
    const QByteArray text = QByteArray::fromStdString(clipboardText(fragment));
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("application/json"), text);
    mime->setText(QString::fromUtf8(text));
    QGuiApplication::clipboard()->setMimeData(mime);
}

void CanvasView::cutSelection() {
    if (store_.state().selection.componentIds.empty()) return;
    copySelection();
    deleteSelection();
}

bool CanvasView::paste() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    QString text;
    if (mime != nullptr) {
        text = mime->hasFormat(QStringLiteral("application/json"))
                   ? QString::fromUtf8(mime->data(QStringLiteral("application/json")))
                   : mime->text();
    }
    const std::optional<Circuit> fragment = circuitFromClipboardText(text.toStdString());
    if (!fragment) {
        emit noticeRequested(QString::fromUtf8(NOTHING_TO_PASTE));
        return false;
    }
    QPointF offset;
    if (pointer_) {
        // The fragment's middle lands under the pointer.
        const QRectF box = fragmentBounds(*fragment);
        offset = *pointer_ - box.center();
    } else {
        pasteCount_ = text == lastPasted_ ? pasteCount_ + 1 : 1;
        offset = QPointF(GRID_SIZE, GRID_SIZE) * pasteCount_;
    }
    lastPasted_ = text;
    store_.pasteCircuit(*fragment, offset.x(), offset.y());
    return true;
}

void CanvasView::duplicateSelection() {
    const Circuit fragment = store_.selectedFragment();
    store_.pasteCircuit(fragment, GRID_SIZE, GRID_SIZE);
}

void CanvasView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasFormat(COMPONENT_MIME)) event->acceptProposedAction();
}

void CanvasView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasFormat(COMPONENT_MIME)) event->acceptProposedAction();
}

void CanvasView::dropEvent(QDropEvent* event) {
    const std::string type = event->mimeData()->data(COMPONENT_MIME).trimmed().toStdString();
    // Drags can come from other programs too; only a known part type makes a part.
    if (type.empty() || !isKnownType(type)) {
        event->ignore();
        return;
    }
    const QPointF pos = toCanvas(event->position());
    store_.addComponent(type, pos.x(), pos.y());
    event->acceptProposedAction();
}

bool CanvasView::belongsToMyWindow(QObject* object) const {
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget != nullptr && widget->window() == window();
}

bool CanvasView::handleShortcut(QObject* receiver, QEvent* event) {
    auto* key = static_cast<QKeyEvent*>(event);
    const ShortcutAction action = shortcutFor(*key);
    if (action == ShortcutAction::None || !belongsToMyWindow(receiver)) return false;
    // An ignored key travels up to the parents; the widget it came from is the focus widget,
    // so both are asked whether they keep keys for themselves.
    if (isInputControl(qobject_cast<QWidget*>(receiver)) ||
        isInputControl(QApplication::focusWidget()))
        return false;
    event->accept();
    if (event->type() == QEvent::ShortcutOverride) return true;
    endNudgeRun();
    switch (action) {
        case ShortcutAction::Undo:
            store_.undo();
            break;
        case ShortcutAction::Redo:
            store_.redo();
            break;
        case ShortcutAction::SelectAll:
            store_.selectAll();
            break;
        case ShortcutAction::Copy:
            copySelection();
            break;
        case ShortcutAction::Cut:
            cutSelection();
            break;
        case ShortcutAction::Paste:
            paste();
            break;
        case ShortcutAction::Duplicate:
            duplicateSelection();
            break;
        case ShortcutAction::ZoomToFit:
        case ShortcutAction::ZoomToActualSize:
        case ShortcutAction::None:
            break;
    }
    return true;
}

bool CanvasView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
            return handleShortcut(watched, event);
        case QEvent::MouseMove:
            // Moves over other widgets of the window still steer a pending wire or a drag.
            if (watched != this && (pendingWire_ || drag_) && belongsToMyWindow(watched)) {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                pointerMoved(toCanvas(mapFromGlobal(mouse->globalPosition())));
            }
            return false;
        case QEvent::MouseButtonRelease:
            if (watched != this && belongsToMyWindow(watched)) pointerReleased();
            return false;
        default:
            return false;
    }
}

}  // namespace voltaro
