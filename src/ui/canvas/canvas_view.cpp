/*
 * Shows the active circuit and turns mouse, touch, keyboard, drop and clipboard input into calls
 * on the circuit store. Edits are not painted directly: the store changes, the subscription made
 * in followStore asks for a redraw, and paintEvent builds a fresh CanvasFrame from the store, the
 * history and the view's own state. That own state is the pan and zoom of each circuit and the
 * gesture under way (pending wire, drag, rubber band, pan or arrow-key run). One timer ticks the
 * simulation and another repaints while something moves. A drag or arrow-key run holds a store
 * transaction open, so every way out of one must end it.
 */
#include "ui/canvas/canvas_view.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGestureEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "analysis/circuit_summary.h"
#include "analysis/part_readings.h"
#include "model/drawing/hit_test.h"
#include "model/parts/catalog.h"
#include "model/parts/component_factory.h"
#include "model/parts/part_names.h"
#include "state/ids.h"
#include "state/simulation.h"
#include "ui/canvas/canvas_clipboard.h"
#include "ui/canvas/canvas_interaction.h"
#include "ui/shell/confirm_delete.h"
#include "ui/shell/contrast_rule.h"
#include "ui/shell/themes.h"

namespace voltaro {
namespace {

// A drag's data under this type is the bare part type name, which dropEvent trims and looks up.
const QString COMPONENT_MIME = QStringLiteral("application/x-component-type");
const QColor HINT_COLOR(0x6a, 0x72, 0x82);

// Widget pixels per angle step of a wheel zooming with Ctrl held: one notch is about 20 %.
constexpr double ZOOM_PER_DEGREE = 1.0015;

// The canvas is a drawing a screen reader should call one, not an empty pane.
QAccessibleInterface* canvasAccessible(const QString& className, QObject* object) {
    // Qt asks the factory with the object's class name and then with those of its base classes, so
    // the name is compared to answer for this class only. The widget test makes the cast below
    // valid.
    if (className == QLatin1String(CanvasView::staticMetaObject.className()) &&
        object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Canvas);
    // Null means this factory has no answer, and Qt goes on to its other ones.
    return nullptr;
}
// In place before any canvas exists: Qt makes a widget's interface as the widget is made.
[[maybe_unused]] const bool CANVAS_ACCESSIBLE_AS_CANVAS =
    (QAccessible::installFactory(canvasAccessible), true);

}  // namespace

// Sets up the widget and its timers but starts neither and does not listen to the store; that
// waits for open(), on the first show.
CanvasView::CanvasView(CircuitStore& store, HistoryStore& history, const Clock& clock,
                       QWidget* parent)
    : QWidget(parent), store_(store), history_(history), clock_(clock) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAcceptDrops(true);
    setMouseTracking(true);  // the pending wire's loose end follows the pointer
    setFocusPolicy(Qt::StrongFocus);
    grabGesture(Qt::PinchGesture);
    // The background and grid cover the whole view, so Qt need not paint what lies under it.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setAccessibleName(QStringLiteral("Circuit canvas"));

    // Qt's default coarse timers may fire several percent off their interval, which would show as
    // uneven ticks and dots.
    simTimer_.setTimerType(Qt::PreciseTimer);
    connect(&simTimer_, &QTimer::timeout, this, &CanvasView::tick);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    frameTimer_.setInterval(FRAME_INTERVAL_MS);
    // Calls update() and not redraw(): only the animation clock has moved on, so the revision
    // stays and the kept layers can be used again.
    connect(&frameTimer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // Colours given to setCanvasColors last only until the next theme is applied.
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeApplied, this, [this] {
        colorOverride_.reset();
        followTheme();
        redraw();
    });
    followTheme();
}

// A view that was never shown has no filter and no subscriptions, hence the tests. The subscribed
// callbacks capture `this`, so they must be gone before the members are.
CanvasView::~CanvasView() {
    if (opened_) qApp->removeEventFilter(this);
    if (unsubscribe_) unsubscribe_();
    if (unsubscribeHistory_) unsubscribeHistory_();
}

// Runs once, however often the view is shown. The subscriptions come first so that whatever
// initProjects and initSettings change reaches the callbacks, and the timer starts after them so
// that it uses the speed the store holds by then. refreshAnimation needs opened_ already set, or
// it would keep the frame timer stopped.
void CanvasView::open() {
    if (opened_) return;
    opened_ = true;
    followStore();
    describeCircuit();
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

// Both callbacks get the state after and before a change and act only on what differs between the
// two.
void CanvasView::followStore() {
    unsubscribeHistory_ =
        history_.subscribe([this](const HistoryState& now, const HistoryState& before) {
            // Picking another moment, or new snapshots while one is picked, changes the picture.
            if (now.scrubIndex != before.scrubIndex ||
                (now.scrubIndex && now.snapshots != before.snapshots)) {
                redraw();
                // The picked moment may have moving dots where the live circuit has none, or the
                // other way round.
                refreshAnimation();
            }
        });
    unsubscribe_ = store_.subscribe([this](const CircuitState& now, const CircuitState& before) {
        // The history always belongs to the circuit on screen.
        if (now.activeCircuitId != before.activeCircuitId) {
            // Each circuit keeps its own zoom, and setViewState signals only a change within one
            // circuit. The signal is therefore sent here as well, or a switch to a circuit whose
            // view is already chosen would leave listeners with the old zoom.
            history_.clear();
            placeViewIfNew();
            emit zoomChanged(scale());
        }
        if (now.settings.simSpeed != before.settings.simSpeed) restartSimulationTimer();
        // Only what the canvas draws asks for a new frame.
        if (now.components != before.components || now.wires != before.wires ||
            now.selectedId != before.selectedId || now.selection != before.selection ||
            // A tick publishes a new result every time; an equal one changes no pixel.
            (now.solveResult != before.solveResult && !(*now.solveResult == *before.solveResult)) ||
            now.oledFramebuffers != before.oledFramebuffers ||
            now.rgbActivity != before.rgbActivity || now.esp32LedLevels != before.esp32LedLevels ||
            now.buzzerTones != before.buzzerTones ||
            now.settings.gridVisible != before.settings.gridVisible) {
            redraw();
            refreshAnimation();
        }
        // Selecting or ticking does not alter the spoken description, so it is rebuilt only when
        // parts or wires change.
        if (now.components != before.components || now.wires != before.wires) describeCircuit();
        // A drag or a pending wire whose part or terminal went away (undo, delete, another
        // circuit) ends rather than acting on something that is no longer there.
        if (now.components != before.components) {
            // Once drag_ is empty, pointerReleased returns before its endTransaction, so the
            // transaction has to be ended here. Otherwise later edits would go on inside the lost
            // drag's undo step.
            if (drag_ &&
                std::none_of(now.components->begin(), now.components->end(),
                             [&](const Component& c) { return c.id == drag_->componentId; })) {
                drag_.reset();
                store_.endTransaction();
            }
            // The redraw asked for above only schedules a paint, so the next frame already sees
            // the pending wire gone.
            if (pendingWire_ &&
                findTerminalById(*now.components, pendingWire_->fromTerminalId) == nullptr)
                pendingWire_.reset();
        }
    });
}

void CanvasView::describeCircuit() {
    // Screen readers read the circuit as the assistant gets it.
    const CircuitState& state = store_.state();
    setAccessibleDescription(
        QString::fromStdString(summarizeCircuit(Circuit{state.components, state.wires})));
}

// For any change of the picture other than the clock or the rubber band. A plain update() would
// let the frame reuse layers kept under the old revision.
void CanvasView::redraw() {
    // A new revision: the kept layers are drawn again on the next frame.
    ++revision_;
    update();
}

// Must be called after anything that can start or stop movement. It builds a whole frame just to
// ask frameMoves, and touches the timer only when its state has to change, so a running animation
// is not restarted.
void CanvasView::refreshAnimation() {
    // Between changes a still picture needs no frames: the loop runs only while dots move.
    const bool moves = opened_ && frameMoves(currentFrame());
    if (moves && !frameTimer_.isActive()) frameTimer_.start();
    if (!moves && frameTimer_.isActive()) frameTimer_.stop();
}

// Called on opening and whenever simSpeed changes. The tick schedule is restarted with the
// interval the timer really has, so that the two agree on the period.
void CanvasView::restartSimulationTimer() {
    timerSpeed_ = store_.state().settings.simSpeed;
    simTimer_.stop();
    simTimer_.setInterval(tickPeriodMs(timerSpeed_));
    tickSchedule_.restart(simTimer_.interval());
    simTimer_.start();
}

// While a past moment is picked the simulation stands still and no snapshots are added, so the
// history under the slider does not move. Otherwise the tick comes first, and the snapshot then
// records the state it produced, under the same time.
void CanvasView::tick() {
    if (history_.state().scrubIndex) return;
    const double nowMs = tickSchedule_.tickTime(clock_.monotonicMs());
    store_.tickSimulation(nowMs);
    history_.pushSnapshot(nowMs, store_.state());
}

// Looks up without inserting, so reading the view of a circuit that has none yet gives the shared
// default and leaves views_ as it was.
const CanvasView::ViewState& CanvasView::viewState() const {
    static const ViewState DEFAULT;
    const auto found = views_.find(store_.state().activeCircuitId.value_or(std::string()));
    return found == views_.end() ? DEFAULT : found->second;
}

// The writable form creates the entry on first use. With no active circuit a default-constructed
// id is the key.
CanvasView::ViewState& CanvasView::viewState() {
    return views_[store_.state().activeCircuitId.value_or(std::string())];
}

// Every change of pan or zoom ends here. `chosen` is taken from the argument and replaces whatever
// the passed state carries; a view stored as not chosen may be placed anew by placeViewIfNew.
void CanvasView::setViewState(ViewState state, bool chosen) {
    // Read before the state is overwritten, so that a pure pan sends no zoomChanged.
    const double before = viewState().zoom;
    state.chosen = chosen;
    viewState() = state;
    redraw();
    if (state.zoom != before) emit zoomChanged(state.zoom);
}

// Gives a circuit its first view, and keeps refitting it on show, resize and circuit switch until
// a view is marked as chosen. A hidden or zero-sized widget is skipped because its size would give
// a meaningless zoom.
void CanvasView::placeViewIfNew() {
    if (viewState().chosen || !isVisible() || width() <= 0 || height() <= 0) return;
    // The whole drawing area, as large as fits, at most at 100 %.
    const QRectF& area = partsArea();
    // With a 1200 x 500 widget and a 960 x 640 area the ratios are 1.25 and 0.78125, so the zoom
    // is 0.78125 if the limits allow it.
    const double zoom =
        std::clamp(std::min(1.0, std::min(width() / area.width(), height() / area.height())),
                   MIN_ZOOM, MAX_ZOOM);
    ViewState state;
    state.zoom = zoom;
    // The origin is the canvas point shown at the widget's top left corner. Half the widget in
    // canvas pixels is taken off the area's centre: in the example above, (480, 320) - (768, 320)
    // = (-288, 0), which centres the area with free space at both sides.
    state.origin = area.center() - QPointF(width(), height()) / (2 * zoom);
    // Stored as not chosen, so a later resize fits the view again.
    setViewState(state, false);
}

QRectF CanvasView::visibleCanvasRect() const {
    return QRectF(toCanvas(QPointF(0, 0)), toCanvas(QPointF(width(), height())));
}

// Zooms while the canvas point under `about` (the widget's middle by default) stays where it is on
// screen. From origin (0, 0) at zoom 1, going to 2 about (300, 200) gives the origin (300, 200) -
// (150, 100) = (150, 100), and (300 - 150) * 2 is 300 again.
void CanvasView::setZoom(double zoom, std::optional<QPointF> about) {
    // std::clamp lets NaN through, and the origin computed from it would be lost as well.
    if (!std::isfinite(zoom)) return;
    zoom = std::clamp(zoom, MIN_ZOOM, MAX_ZOOM);
    const QPointF pivot = about.value_or(QPointF(width(), height()) / 2);
    // Has to be worked out while the old zoom and origin are still in place.
    const QPointF fixed = toCanvas(pivot);
    ViewState state = viewState();
    state.zoom = zoom;
    state.origin = fixed - pivot / zoom;
    setViewState(state);
}

// Fits the parts themselves with a margin of one grid cell. Unlike the first view it may go above
// 100 %, up to MAX_ZOOM. Wires are not measured, so one that runs outside the parts' boxes can be
// cut off.
void CanvasView::zoomToFit() {
    const std::vector<Component>& parts = *store_.state().components;
    QRectF box;
    for (const Component& part : parts) {
        const Bounds b = componentBounds(part);
        // Uniting with the initial null rectangle gives the other one, so the canvas origin is not
        // drawn into the box.
        box = box.united(QRectF(b.left, b.top, b.width, b.height));
    }
    // Without parts there is nothing to fit, and the box would have no size to divide by; the
    // plain surface is shown instead.
    if (box.isEmpty()) box = QRectF(0, 0, CANVAS_WIDTH, CANVAS_HEIGHT);
    box.adjust(-GRID_SIZE, -GRID_SIZE, GRID_SIZE, GRID_SIZE);
    const double w = std::max(1, width());
    const double h = std::max(1, height());
    ViewState state = viewState();
    state.zoom = std::clamp(std::min(w / box.width(), h / box.height()), MIN_ZOOM, MAX_ZOOM);
    state.origin = box.center() - QPointF(w, h) / (2 * state.zoom);
    setViewState(state);
}

void CanvasView::zoomToActualSize() {
    setZoom(1);
}

// Takes a distance in widget pixels, so it is divided by the zoom: at zoom 2 a movement of 40
// shifts the origin by 20. The minus makes the drawing follow the hand.
void CanvasView::panBy(QPointF widgetDelta) {
    ViewState state = viewState();
    state.origin -= widgetDelta / state.zoom;
    setViewState(state);
}

void CanvasView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeViewIfNew();
}

void CanvasView::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) {
        // One notch (120) gives 1.0015^120, about 1.197, and a notch back gives the inverse, so
        // zooming in and out again returns to the same zoom unless a limit was hit.
        setZoom(scale() * std::pow(ZOOM_PER_DEGREE, angle.y()), event->position());
        event->accept();
        return;
    }
    // Touchpads give pixels; wheels give eighths of a degree (120 a notch: one grid cell).
    QPointF delta =
        !event->pixelDelta().isNull() ? QPointF(event->pixelDelta()) : QPointF(angle) / 3.0;
    // Shift turns a vertical wheel sideways. An event that already has a horizontal part is left
    // as it is, so it is not turned twice.
    if ((event->modifiers() & Qt::ShiftModifier) && delta.x() == 0) delta = QPointF(delta.y(), 0);
    panBy(delta);
    event->accept();
}

void CanvasView::setCanvasColors(const CanvasColors& colors) {
    colorOverride_ = colors;
    redraw();
}

// Colours set by setCanvasColors win over the theme's, but when they bring no substitutions of
// their own the theme's still apply.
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

// Collects the theme's replacements for fixed colours, keeping those marked as used on the canvas.
// It has to run again after each theme change, before the redraw.
void CanvasView::followTheme() {
    themeSubstitutions_.clear();
    for (const ContrastSubstitution& s : contrastSubstitutions(activeThemeColors())) {
        if (s.use->onCanvas) themeSubstitutions_.emplace_back(s.use->fixed.rgb(), s.replacement);
    }
}

// Gathers what one frame shows. Most fields point into the store's state, the history, this view
// or its caches, so the frame is for immediate use and must not be kept past a change to them.
// `view` and `area` are left for paintEvent to fill.
CanvasFrame CanvasView::currentFrame() const {
    const CircuitState& state = store_.state();
    CanvasFrame frame;
    frame.components = state.components.get();
    frame.wires = state.wires.get();
    frame.selection = &state.selection;
    frame.rubberBand = rubberBand_;
    frame.gridVisible = state.settings.gridVisible;
    frame.colors = canvasColors();
    // The clock is started in open(); before that the time is 0.
    frame.seconds = animationClock_.isValid() ? animationClock_.nsecsElapsed() / 1e9 : 0.0;
    frame.pendingWire = pendingWire_ ? &*pendingWire_ : nullptr;
    frame.revision = revision_;
    frame.wireEnds = &wireEnds();

    const HistoryState& history = history_.state();
    const SnapshotRef* picked = nullptr;
    // An index past the end, or an empty snapshot, falls back to the live state instead of reading
    // out of range.
    if (history.scrubIndex && *history.scrubIndex < history.snapshots.size())
        picked = &history.snapshots[*history.scrubIndex];
    // Only the simulation's output comes from the snapshot. Parts, wires and selection stay those
    // of the current circuit.
    if (picked != nullptr && *picked) {
        frame.viewingPast = true;
        frame.solveResult = (*picked)->solveResult.get();
        frame.unpowered = &unpowered((*picked)->solveResult);
        frame.oledFramebuffers = &(*picked)->oledFramebuffers;
        frame.rgbActivity = &(*picked)->rgbActivity;
        frame.esp32LedLevels = &(*picked)->esp32LedLevels;
        frame.buzzerTones = &(*picked)->buzzerTones;
    } else {
        frame.solveResult = state.solveResult.get();
        frame.unpowered = &unpowered(state.solveResult);
        frame.oledFramebuffers = &state.oledFramebuffers;
        frame.rgbActivity = &state.rgbActivity;
        frame.esp32LedLevels = &state.esp32LedLevels;
        frame.buzzerTones = &state.buzzerTones;
    }
    // The same choice as above, but as the shared handle: the caches behind meterReadings and
    // wireCurrents take it as a key, which the raw pointer in the frame cannot serve as.
    const SolveResultRef& shown =
        picked != nullptr && *picked ? (*picked)->solveResult : state.solveResult;
    frame.meterReadings = meterReadings(shown);
    frame.wireCurrents = &wireCurrents(shown);
    return frame;
}

// One node numbering for the muted parts, the meter readings and the tooltips, so that all three
// look up the result with the same numbers.
const NodeAssignment& CanvasView::nodes() const {
    const CircuitState& state = store_.state();
    return nodes_.get(state.components, state.wires,
                      [&] { return assignNodes(*state.components, *state.wires); });
}

const WireEnds& CanvasView::wireEnds() const {
    const CircuitState& state = store_.state();
    return wireEnds_.get(state.components, state.wires,
                         [&] { return WireEnds(*state.components, *state.wires); });
}

// The result is part of the key because each tick can bring new currents while the lists stay the
// same.
const std::vector<double>& CanvasView::wireCurrents(const SolveResultRef& result) const {
    const CircuitState& state = store_.state();
    return currents_.get(state.components, state.wires, result, [&] {
        // The qualified name is needed, as this member hides the free function. Without a result
        // the empty one is used, so the vector still has an entry for each wire.
        return voltaro::wireCurrents(wireEnds(), result ? *result : EMPTY_SOLVE_RESULT);
    });
}

const UnpoweredIds& CanvasView::unpowered(const SolveResultRef& result) const {
    const CircuitState& state = store_.state();
    // Without a result nothing counts as unpowered, so nothing is muted before the first solve.
    return unpowered_.get(state.components, state.wires, result, [&] {
        return result ? unpoweredIds(*state.components, *state.wires, nodes(), *result)
                      : UnpoweredIds{};
    });
}

const QRectF& CanvasView::partsArea() const {
    const ComponentList& components = store_.state().components;
    return area_.get(components, [&] { return drawingArea(*components); });
}

// Texts for the ammeters and voltmeters, in the order of the parts list. A meter for which
// meterReading gives no text is left out instead of getting an empty label.
const std::vector<std::pair<std::string, std::string>>& CanvasView::meterReadings(
    const SolveResultRef& result) const {
    const CircuitState& state = store_.state();
    return readings_.get(state.components, state.wires, result, [&] {
        std::vector<std::pair<std::string, std::string>> readings;
        if (!result) return readings;
        const std::vector<Component>& parts = *state.components;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (parts[i].type != "ammeter" && parts[i].type != "voltmeter") continue;
            const auto text = meterReading(parts[i], partReadings(parts, nodes(), i, *result));
            if (text) readings.emplace_back(parts[i].id, *text);
        }
        return readings;
    });
}

// Reads from the same frame as the picture, so over a picked past moment the tooltip gives that
// moment's values. Empty when no part is under the point or there is no result.
QString CanvasView::tooltipAt(QPointF canvasPoint) const {
    const CanvasFrame frame = currentFrame();
    const std::vector<Component>& parts = *frame.components;
    const Component* part = findComponentAt(parts, canvasPoint.x(), canvasPoint.y());
    if (part == nullptr || frame.solveResult == nullptr) return {};
    // The part found lies inside `parts`, so the distance from the first element is its index,
    // which partReadings asks for.
    const std::size_t index = static_cast<std::size_t>(part - parts.data());
    QStringList lines{QString::fromStdString(readablePartName(parts, part->id))};
    for (const std::string& line :
         readingLines(*part, partReadings(parts, nodes(), index, *frame.solveResult)))
        lines << QString::fromStdString(line);
    return lines.join(QLatin1Char('\n'));
}

void CanvasView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ViewState& view = viewState();
    CanvasFrame frame = currentFrame();
    // The grid goes on wherever the view looks; the drawing area only says how far Fit and
    // the first view reach.
    frame.view = visibleCanvasRect();
    frame.area = partsArea().united(frame.view);
    painter.save();
    // Scaling comes before the shift by the origin, so a canvas point p lands at (p - origin) *
    // zoom: with origin (100, 50) and zoom 2, the point (110, 60) is painted at (20, 20). Swapped,
    // the origin would be taken in widget pixels.
    painter.scale(view.zoom, view.zoom);
    painter.translate(-view.origin);
    paintCanvasFrame(painter, cache_, frame);
    painter.restore();
    // Drawn after restore(), in widget pixels, so the hint stays centred and the same size at
    // every zoom.
    if (store_.state().components->empty()) {
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font = this->font();
        font.setPixelSize(14);
        painter.setFont(font);
        painter.setPen(HINT_COLOR);
        painter.drawText(rect(), Qt::AlignCenter, QString::fromUtf8(EMPTY_HINT));
    }
}

bool CanvasView::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::NativeGesture: {
            // A touchpad pinch, as macOS and libinput report it.
            auto* gesture = static_cast<QNativeGestureEvent*>(event);
            if (gesture->gestureType() == Qt::ZoomNativeGesture) {
                // The gesture's value is the change since the last event: 0.05 zooms by 1.05.
                setZoom(scale() * (1 + gesture->value()), gesture->position());
                return true;
            }
            break;
        }
        case QEvent::Gesture: {
            auto* gestures = static_cast<QGestureEvent*>(event);
            if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
                // scaleFactor is the change of this step and not of the whole pinch, so it
                // multiplies the current zoom. The centre comes in screen coordinates.
                setZoom(scale() * pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()));
                return true;
            }
            break;
        }
        case QEvent::ToolTip: {
            // A part's name and readings under the pointer.
            auto* help = static_cast<QHelpEvent*>(event);
            const QString text = tooltipAt(toCanvas(help->pos()));
            if (text.isEmpty()) {
                QToolTip::hideText();
                event->ignore();
            } else {
                QToolTip::showText(help->globalPos(), text, this);
            }
            // True in both cases, so the base class shows no tooltip of its own.
            return true;
        }
        // Caught here because QWidget::event uses Tab to move the focus before keyPressEvent would
        // see it.
        case QEvent::KeyPress: {
            // Tab walks through the parts before it leaves the canvas.
            auto* key = static_cast<QKeyEvent*>(event);
            const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
            if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                const bool forward =
                    key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
                // False means the walk went past the last or first part; the event then goes on to
                // the base class, which moves the focus out of the canvas.
                if (cycleSelection(forward)) return true;
            }
            break;
        }
        default:
            break;
    }
    return QWidget::event(event);
}

// open() goes first, so that the view is placed for the circuit that is active once the store is
// set up.
void CanvasView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    open();
    placeViewIfNew();
}

namespace {

bool addsToSelection(Qt::KeyboardModifiers modifiers) {
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier);
}

// Removes the id when it is there and appends it otherwise, keeping the order of the rest.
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

// Decides what a press starts, in fixed order: finishing a pending wire, starting one at a
// terminal, taking a part, picking a wire, and last a rubber band. Terminals are tested before
// parts because a terminal can lie within its part's reach. The position is in canvas pixels.
void CanvasView::pointerPressed(QPointF pos, Qt::KeyboardModifiers modifiers) {
    const CircuitState& state = store_.state();
    const std::vector<Component>& components = *state.components;
    const auto hit = findTerminalAt(components, pos.x(), pos.y());
    // Closes the arrow keys' undo step first, so that what this press does is not merged into it.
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
        // Copied, because `part` points into the store's list and the calls below change the
        // store.
        const std::string id = part->id;
        if (addsToSelection(modifiers)) {
            Selection selection = state.selection;
            toggleIn(selection.componentIds, id);
            store_.setSelection(std::move(selection));
            return;
        }
        // The offset keeps the point that was grabbed under the pointer, so the part does not jump
        // to it. No transaction is opened yet, so a mere click leaves no undo step.
        drag_ = Drag{id, pos - QPointF(part->x, part->y)};
        // A press on a part of a larger selection drags all of it.
        if (!state.selection.holdsComponent(id)) store_.selectComponent(id);
        // A pushbutton is closed only while it is pressed; releaseHeldButton opens it again on
        // release or on the first movement.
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

// Builds the selection anew from the band's base on each move, so parts drop out again when the
// band shrinks. A part only has to touch the band, while a wire needs both of its ends inside.
void CanvasView::updateRubberBand(QPointF pos) {
    // Normalized because dragging up or to the left gives a negative size, which the tests below
    // could not use.
    const QRectF band = QRectF(bandStart_->origin, pos).normalized();
    rubberBand_ = band;
    const CircuitState& state = store_.state();
    // What was selected before stays first; the store drops ids named twice.
    Selection selection = bandStart_->base;
    // The keys are views of ids in the store's list, so the map must not outlive this call. The
    // first terminal with an id wins.
    std::unordered_map<std::string_view, QPointF> terminals;
    for (const Component& part : *state.components) {
        const Bounds box = componentBounds(part);
        if (band.intersects(QRectF(box.left, box.top, box.width, box.height)))
            selection.componentIds.push_back(part.id);
        for (const Terminal& t : part.terminals) terminals.try_emplace(t.id, QPointF(t.x, t.y));
    }
    // Wires whose whole run lies inside the band.
    for (const Wire& wire : *state.wires) {
        const auto from = terminals.find(wire.fromTerminal);
        const auto to = terminals.find(wire.toTerminal);
        // A wire whose terminal is not found has no place on the canvas and cannot be picked.
        if (from == terminals.end() || to == terminals.end()) continue;
        if (band.contains(from->second) && band.contains(to->second))
            selection.wireIds.push_back(wire.id);
    }
    store_.setSelection(std::move(selection));
    // The band can grow without changing the selection, and then the store's callback asks for no
    // frame. A plain update() is enough, as the band is never part of a kept layer.
    update();
}

// Carries on whichever gesture is open; without one it does nothing. The event filter calls it
// too, for moves over other widgets, so the position can lie outside the view.
void CanvasView::pointerMoved(QPointF pos) {
    if (pendingWire_) {
        const auto hit = findTerminalAt(*store_.state().components, pos.x(), pos.y());
        if (hit && hit->terminal->id != pendingWire_->fromTerminalId) {
            // The loose end jumps onto the terminal under the pointer, showing where the next
            // press would join the wire. The wire's own start does not attract it.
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
        // Looked up afresh on each move, so the step is measured from where the part is now. Once
        // it has caught up with the pointer's cell, dx and dy are 0 and the store is left alone.
        const Component* anchor = findComponentById(*store_.state().components, drag_->componentId);
        if (anchor == nullptr) return;
        // The grabbed part follows the pointer in whole cells; the others keep their places
        // relative to it.
        const double dx = snapToGrid(target.x()) - anchor->x;
        const double dy = snapToGrid(target.y()) - anchor->y;
        if (dx != 0 || dy != 0) store_.moveSelection(dx, dy);
    }
}

// The id is copied and the member cleared before the store is called, so the button is let go only
// once even if the call leads back here.
void CanvasView::releaseHeldButton() {
    if (!heldButton_) return;
    const std::string id = *heldButton_;
    heldButton_.reset();
    store_.setHeldClosed(id, false);
}

void CanvasView::pointerReleased() {
    releaseHeldButton();
    // The selection is already in the store from the moves, so only the band itself has to go.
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
    if (event->button() == Qt::MiddleButton || (spaceHeld_ && event->button() == Qt::LeftButton)) {
        // Panning, the way image and circuit editors pan.
        panFrom_ = event->position();
        // Tells keyReleaseEvent that Space was used for panning, so letting go of it does not flip
        // the selected switch.
        spacePanned_ = true;
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    pointerPressed(toCanvas(event->position()), event->modifiers());
    event->accept();
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
    if (panFrom_) {
        panBy(event->position() - *panFrom_);
        // panBy wants the step since the last event. The point is kept in widget pixels, because
        // the canvas point under the pointer stays the same during a pan.
        panFrom_ = event->position();
        event->accept();
        return;
    }
    // Remembered for paste, which puts the fragment under the pointer.
    pointer_ = toCanvas(event->position());
    pointerMoved(*pointer_);
    event->accept();
}

// The release that ends a pan does not reach pointerReleased, so it leaves a drag or a band alone.
void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (panFrom_) {
        panFrom_.reset();
        unsetCursor();
        event->accept();
        return;
    }
    pointerReleased();
    event->accept();
}

void CanvasView::leaveEvent(QEvent* event) {
    // With the pointer away, paste falls back to offsets counted in grid cells.
    pointer_.reset();
    QWidget::leaveEvent(event);
}

// The release of a held key would go to another widget. Without this, Space would count as held
// when the focus returns, and a left press would pan.
void CanvasView::focusOutEvent(QFocusEvent* event) {
    endNudgeRun();
    spaceHeld_ = false;
    QWidget::focusOutEvent(event);
}

// Ends only a transaction that the arrow keys opened, so it can be called before any other action
// without closing someone else's.
void CanvasView::endNudgeRun() {
    if (!nudging_) return;
    nudging_ = false;
    store_.endTransaction();
}

// Selects the next or previous part in list order and returns false when there is none, which lets
// Tab leave the canvas. With three parts and the last one selected, forward gives index 3: the
// selection is cleared, and a later Tab into the canvas starts at the first part again.
bool CanvasView::cycleSelection(bool forward) {
    const CircuitState& state = store_.state();
    const std::vector<Component>& parts = *state.components;
    if (parts.empty()) return false;
    // Where the walk starts when no part is selected. Signed, because going back from the first
    // part gives -1.
    std::ptrdiff_t index = forward ? 0 : static_cast<std::ptrdiff_t>(parts.size()) - 1;
    if (state.selectedId) {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (parts[i].id == *state.selectedId)
                index = static_cast<std::ptrdiff_t>(i) + (forward ? 1 : -1);
        }
    }
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(parts.size())) {
        store_.setSelection({});
        return false;
    }
    store_.selectComponent(parts[static_cast<std::size_t>(index)].id);
    ensureVisible(parts[static_cast<std::size_t>(index)]);
    return true;
}

// Leaves the view alone when the part and a margin of one cell are already inside it; otherwise
// centres the part, at the same zoom.
void CanvasView::ensureVisible(const Component& part) {
    const Bounds box = componentBounds(part);
    const QRectF wanted(box.left - GRID_SIZE, box.top - GRID_SIZE, box.width + 2 * GRID_SIZE,
                        box.height + 2 * GRID_SIZE);
    const QRectF seen = visibleCanvasRect();
    if (seen.contains(wanted)) return;
    ViewState state = viewState();
    state.origin += wanted.center() - seen.center();
    setViewState(state);
}

// Handles the keys that work without Ctrl, Alt or Meta, and returns whether the key was used up.
// Keys go through latinKey, so R and W work on other layouts too.
bool CanvasView::circuitKey(QKeyEvent* event) {
    const CircuitState& state = store_.state();
    const int key = latinKey(*event);
    // Keypad is masked out because macOS sets it on the arrow keys, and Shift because R reads it
    // separately.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (modifiers != Qt::NoModifier) return false;

    const bool arrow =
        key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    // Any other key closes the run, so that a rotation or deletion after it is an undo step of its
    // own.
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
            // The pending wire belongs to this view and not to the store, so dropping it triggers
            // no redraw by itself.
            redraw();
            return true;
        case Qt::Key_Space:
            // Held, it pans with the mouse; let go without panning, it flips the switch.
            if (!event->isAutoRepeat()) {
                spaceHeld_ = true;
                spacePanned_ = false;
            }
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (state.selectedId) store_.toggleClosed(*state.selectedId);
            return true;
        case Qt::Key_Slash:
            emit searchRequested();
            return true;
        case Qt::Key_W:
            openTerminalMenu();
            return true;
        default:
            break;
    }
    if (arrow) {
        // With nothing to move the key is still used up, so it does not travel on to a parent
        // widget.
        if (state.selection.componentIds.empty()) return true;
        // A run of presses is one undo step, as typing a value is.
        if (!nudging_) {
            // Closes whatever transaction may still be open, so the run does not become part of an
            // earlier step.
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

// Wiring by keyboard takes two rounds: the first choice of a terminal starts the pending wire, and
// the second, on another part, joins it through the same store call as the mouse.
void CanvasView::openTerminalMenu() {
    const CircuitState& state = store_.state();
    if (!state.selectedId) {
        emit noticeRequested(QStringLiteral("Select a part first (Tab), then press W to wire it."));
        return;
    }
    const Component* part = findComponentById(*state.components, *state.selectedId);
    if (part == nullptr || part->terminals.empty()) return;
    delete terminalMenu_;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString name = QString::fromStdString(readablePartName(*state.components, part->id));
    menu->setTitle(pendingWire_ ? QStringLiteral("Wire to %1").arg(name)
                                : QStringLiteral("Wire from %1").arg(name));
    menu->setAccessibleName(menu->title());
    for (std::size_t i = 0; i < part->terminals.size(); ++i) {
        const Terminal& terminal = part->terminals[i];
        // Terminals without a label are numbered from 1.
        const QString label = terminal.label && !terminal.label->empty()
                                  ? QString::fromStdString(*terminal.label)
                                  : QStringLiteral("Terminal %1").arg(i + 1);
        QAction* action = menu->addAction(label);
        // Copied by value: popup() returns at once, and by the time an entry is chosen the parts
        // list that `terminal` refers to may have been replaced.
        const std::string id = terminal.id;
        const QPointF at(terminal.x, terminal.y);
        connect(action, &QAction::triggered, this, [this, id, at] {
            // Looked at when the entry is chosen and not when the menu opens, as the pending wire
            // can be dropped in between.
            if (pendingWire_) {
                const std::string from = pendingWire_->fromTerminalId;
                pendingWire_.reset();
                if (from != id) store_.addWire(from, id);
            } else {
                pendingWire_ = PendingWire{id, at};
                emit noticeRequested(QStringLiteral(
                    "Wire started: Tab to another part and press W to choose its terminal."));
            }
            redraw();
        });
    }
    terminalMenu_ = menu;
    const Bounds box = componentBounds(*part);
    menu->popup(mapToGlobal(toWidget(QPointF(box.right(), box.top)).toPoint()));
}

// Unused keys go to the base class, which ignores them so that the parent widgets get their turn.
void CanvasView::keyPressEvent(QKeyEvent* event) {
    if (circuitKey(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CanvasView::keyReleaseEvent(QKeyEvent* event) {
    // Only a real release of a Space pressed here counts: auto-repeat can send releases while the
    // key is still down, and focusOutEvent clears spaceHeld_.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && spaceHeld_) {
        spaceHeld_ = false;
        const auto& selected = store_.state().selectedId;
        if (!spacePanned_ && selected) store_.toggleClosed(*selected);
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

// The question is asked only when parts are among the selection; wires alone go without one.
// Declining leaves everything as it was.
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
    // Wires without a part make no fragment, and the clipboard then keeps what it had.
    if (fragment.components->empty()) return;
    const QByteArray text = QByteArray::fromStdString(clipboardText(fragment));
    auto* mime = new QMimeData;
    // The same text is offered twice: as JSON, which paste prefers, and as plain text for programs
    // that take only that. The clipboard takes over the mime object.
    mime->setData(QStringLiteral("application/json"), text);
    mime->setText(QString::fromUtf8(text));
    QGuiApplication::clipboard()->setMimeData(mime);
}

// The copy is made before deletion is confirmed, so after a declined question the parts stay and
// the clipboard holds them as well.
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
    // Text that is no circuit changes nothing but raises a notice; the paste count also stays as
    // it was.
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
        // Repeated pastes of one text step away from each other: the first lands one cell right
        // and down, the second two. Another text starts at one again.
        pasteCount_ = text == lastPasted_ ? pasteCount_ + 1 : 1;
        offset = QPointF(GRID_SIZE, GRID_SIZE) * pasteCount_;
    }
    lastPasted_ = text;
    store_.pasteCircuit(*fragment, offset.x(), offset.y());
    return true;
}

// Adds a part at the free place nearest the middle of the view and returns the store's id for it;
// an unknown type adds nothing and gives an empty id.
std::string CanvasView::placePart(const std::string& type) {
    if (!isKnownType(type)) return {};
    const std::vector<Component>& parts = *store_.state().components;
    const QPointF centre = visibleCanvasRect().center();
    const double cx = snapToGrid(centre.x());
    const double cy = snapToGrid(centre.y());
    auto freeAt = [&](double x, double y) {
        // A throwaway part, made only for its box and never added to the store.
        const Bounds box = componentBounds(createComponent("probe", type, x, y));
        const QRectF wanted(box.left, box.top, box.width, box.height);
        return std::none_of(parts.begin(), parts.end(), [&](const Component& part) {
            const Bounds b = componentBounds(part);
            return wanted.intersects(QRectF(b.left, b.top, b.width, b.height));
        });
    };
    // Rings of grid points around the middle, nearest first.
    double x = cx;
    double y = cy;
    // Ring 1 has 8 points, ring 2 has 16, each taken row by row from the top left. The loop ends
    // once the chosen point is free; if none is within 40 cells, the part goes in the middle on
    // top of the others.
    for (int ring = 0; ring <= 40 && !freeAt(x, y); ++ring) {
        bool found = false;
        for (int dy = -ring; dy <= ring && !found; ++dy) {
            for (int dx = -ring; dx <= ring && !found; ++dx) {
                // Skips the inside of the square, which the smaller rings have already tried.
                if (std::max(std::abs(dx), std::abs(dy)) != ring) continue;
                if (freeAt(cx + dx * GRID_SIZE, cy + dy * GRID_SIZE)) {
                    x = cx + dx * GRID_SIZE;
                    y = cy + dy * GRID_SIZE;
                    found = true;
                }
            }
        }
    }
    return store_.addComponent(type, x, y);
}

// Goes straight from store to store, so the clipboard and the paste count are not touched.
void CanvasView::duplicateSelection() {
    const Circuit fragment = store_.selectedFragment();
    store_.pasteCircuit(fragment, GRID_SIZE, GRID_SIZE);
}

// Without this acceptance Qt would send the view neither the moves nor the drop of the drag.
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

// The event filter sees the whole application, including dialogs and objects that are no widgets;
// the cast gives null for the latter, so they are turned away.
bool CanvasView::belongsToMyWindow(QObject* object) const {
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget != nullptr && widget->window() == window();
}

// Qt sends such a key twice, first as ShortcutOverride and then as KeyPress. Accepting the first
// claims the key, so that no menu or shortcut object takes it; the action itself runs only on the
// second. Returning true keeps the event from the widget it was meant for.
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
    // An open arrow-key run has to be closed before undo or an edit, so that each finds a finished
    // step.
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
            zoomToFit();
            break;
        case ShortcutAction::ZoomToActualSize:
            zoomToActualSize();
            break;
        case ShortcutAction::None:
            break;
    }
    return true;
}

// Only shortcuts are taken away from their receivers; mouse events return false and still reach
// the widget they were sent to.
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
            // A drag that ends over another widget of the window still has to close its
            // transaction and let go of a held button.
            if (watched != this && belongsToMyWindow(watched)) pointerReleased();
            return false;
        default:
            return false;
    }
}

}  // namespace voltaro
