#pragma once

#include <QElapsedTimer>
#include <QMenu>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <map>
#include <optional>
#include <string>

#include "analysis/netlist.h"
#include "state/circuit_store.h"
#include "state/clock.h"
#include "state/history_store.h"
#include "state/tick_schedule.h"
#include "ui/canvas/canvas_frame.h"
#include "ui/canvas/kept_for.h"

namespace voltaro {

// The circuit canvas: draws the active circuit every display frame, takes drops from the
// palette, wires terminals by two presses, drags parts as one undo step, handles the
// window-wide undo/redo keys and runs the simulation timer.
//
// The view "opens" once, on its first show or on an explicit open(): it clears the history,
// loads the projects and then the settings, and starts the timer and the frame loop. The main
// window must not call initProjects/initSettings itself.
//
// The widget is a view onto the canvas at a zoom (25 % to 400 %) and a scroll position, kept
// per circuit and not part of undo: pointer positions are turned into canvas pixels, so parts,
// wires and snapping stay in canvas pixels. The drawing area holds the 960 x 640 surface and
// grows to hold every part; what lies outside it shows the parent's background.
class CanvasView : public QWidget {
    Q_OBJECT

  public:
    static constexpr int CANVAS_WIDTH = ::voltaro::CANVAS_WIDTH;
    static constexpr int CANVAS_HEIGHT = ::voltaro::CANVAS_HEIGHT;
    // The frame loop's period: about one display frame.
    static constexpr int FRAME_INTERVAL_MS = 16;

    CanvasView(CircuitStore& store, HistoryStore& history, const Clock& clock,
               QWidget* parent = nullptr);
    ~CanvasView() override;

    // Idempotent; called from the first showEvent when nobody called it before.
    void open();
    bool isOpen() const { return opened_; }

    // Theme colours. By default the canvas reads the active theme's colours at every frame;
    // colours set here win until the next applyTheme.
    void setCanvasColors(const CanvasColors& colors);
    CanvasColors canvasColors() const;

    // One run of the simulation timer's callback: nothing while a past state is viewed;
    // otherwise tickSimulation at the scheduled tick time nearest the clock's reading, then a
    // history snapshot.
    void tick();

    bool simulationTimerActive() const { return simTimer_.isActive(); }
    int simulationPeriodMs() const { return simTimer_.interval(); }
    const std::optional<PendingWire>& pendingWire() const { return pendingWire_; }
    bool dragging() const { return drag_.has_value(); }
    // The rubber band being dragged over empty canvas, in canvas pixels.
    const std::optional<QRectF>& rubberBand() const { return rubberBand_; }

    // The menu of the selected part's terminals that W opens, while it is open.
    QMenu* terminalMenu() const { return terminalMenu_; }

    // The hover text over a part: its name and its readings; empty away from parts.
    QString tooltipAt(QPointF canvasPoint) const;

    // Clipboard: the selected parts and the wires between them as a project file, and back.
    void copySelection();
    void cutSelection();
    // Pastes the clipboard's circuit under the pointer when it is over the canvas, otherwise
    // one grid step further on than the last paste; false (with a notice) when the clipboard
    // holds no circuit.
    bool paste();
    void duplicateSelection();
    // Deletes the selection, asking first when the settings say so.
    void deleteSelection();
    // A new part of the type at the free grid point nearest the middle of the view, selected
    // (what Enter on a palette item does); its id.
    std::string placePart(const std::string& type);

    static constexpr const char* NOTHING_TO_PASTE =
        "Nothing to paste: the clipboard holds no circuit parts.";

  signals:
    // A short message for the window's status line.
    void noticeRequested(const QString& text);
    // "/" was pressed on the canvas: the palette's search should take the keys.
    void searchRequested();
    void zoomChanged(double zoom);

  public:
    static constexpr double MIN_ZOOM = 0.25;
    static constexpr double MAX_ZOOM = 4;
    // Widget pixels per canvas pixel.
    double scale() const { return viewState().zoom; }
    // Zooms to the given scale (clamped) keeping the canvas point under the widget point where
    // it is; about the middle of the view without one.
    void setZoom(double zoom, std::optional<QPointF> aboutWidgetPoint = std::nullopt);
    // Shows every part (or the 960 x 640 surface when there are none) as large as fits.
    void zoomToFit();
    // 100 %, about the middle of the view.
    void zoomToActualSize();
    // Moves the picture by a distance in widget pixels.
    void panBy(QPointF widgetDelta);
    // The canvas rectangle the widget shows.
    QRectF visibleCanvasRect() const;
    // Widget position of a canvas point, and canvas point of a widget position.
    QPointF toWidget(QPointF canvasPoint) const {
        return (canvasPoint - viewState().origin) * viewState().zoom;
    }
    QPointF toCanvas(QPointF widgetPoint) const {
        return viewState().origin + widgetPoint / viewState().zoom;
    }

    QSize sizeHint() const override { return QSize(CANVAS_WIDTH, CANVAS_HEIGHT); }
    QSize minimumSizeHint() const override { return QSize(160, 120); }

    // Shown on an empty canvas.
    static constexpr const char* EMPTY_HINT =
        "Drag a part here from the left, or press / to search";

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    struct Drag {
        // The part under the pointer; the rest of the selection moves with it.
        std::string componentId;
        QPointF grabOffset;
    };
    struct BandStart {
        QPointF origin;
        // What was selected before, kept when Shift or Ctrl was held.
        Selection base;
    };

    void pointerPressed(QPointF canvasPos, Qt::KeyboardModifiers modifiers);
    void pointerMoved(QPointF canvasPos);
    void pointerReleased();
    void updateRubberBand(QPointF canvasPos);
    // Handles a key meant for the circuit; false for keys it leaves to the widget.
    bool circuitKey(QKeyEvent* event);
    void endNudgeRun();
    // Selects the next or previous part; false when that walks off the end of the list (the
    // selection is then cleared, and focus may move on).
    bool cycleSelection(bool forward);
    void releaseHeldButton();
    // Wiring by keyboard: lists the selected part's terminals; the one chosen starts a wire,
    // or ends the pending one there.
    void openTerminalMenu();
    // Scrolls so the part and a cell around it are in view.
    void ensureVisible(const Component& part);
    struct ViewState {
        double zoom = 1;
        QPointF origin;  // the canvas point at the widget's top-left
        // Zoomed or scrolled by the user; until then the view fits the drawing area to the
        // widget at every resize.
        bool chosen = false;
    };
    const ViewState& viewState() const;
    ViewState& viewState();
    // A circuit the user has not zoomed or scrolled shows its whole drawing area.
    void placeViewIfNew();
    void setViewState(ViewState state, bool chosen = true);
    bool handleShortcut(QObject* receiver, QEvent* event);
    bool belongsToMyWindow(QObject* object) const;
    void restartSimulationTimer();
    void followStore();
    void describeCircuit();
    CanvasFrame currentFrame() const;
    // Node numbers of the circuit on screen, made again when its lists change.
    const NodeAssignment& nodes() const;
    // Where the wires of the circuit on screen end, found again when its lists change.
    const WireEnds& wireEnds() const;
    // The current along each of those wires with this result.
    const std::vector<double>& wireCurrents(const SolveResultRef& result) const;
    // The parts and wires drawn muted with this result, made again when it or the lists change.
    const UnpoweredIds& unpowered(const SolveResultRef& result) const;
    // The drawing area of the parts on screen, made again when they change.
    const QRectF& partsArea() const;
    // The meters' readings with this result, made again when it or the lists change.
    const std::vector<std::pair<std::string, std::string>>& meterReadings(
        const SolveResultRef& result) const;
    // Runs the frame loop only while something on the canvas moves.
    void refreshAnimation();
    // Something drawn changed (not just the clock): draws everything anew.
    void redraw();

  public:
    // Whether the frame loop runs (current dots or a motor in motion).
    bool animating() const { return frameTimer_.isActive(); }

  private:
    CircuitStore& store_;
    HistoryStore& history_;
    const Clock& clock_;
    void followTheme();

    std::optional<CanvasColors> colorOverride_;
    // The active theme's replacements for fixed canvas colours that do not read on it.
    ColorSubstitutions themeSubstitutions_;
    std::uint64_t revision_ = 1;
    // Each made again only when the lists (and the result) it came from change.
    mutable KeptFor<NodeAssignment, ComponentList, WireList> nodes_;
    mutable KeptFor<UnpoweredIds, ComponentList, WireList, SolveResultRef> unpowered_;
    mutable KeptFor<std::vector<std::pair<std::string, std::string>>, ComponentList, WireList,
                    SolveResultRef>
        readings_;
    mutable KeptFor<QRectF, ComponentList> area_;
    mutable KeptFor<WireEnds, ComponentList, WireList> wireEnds_;
    mutable KeptFor<std::vector<double>, ComponentList, WireList, SolveResultRef> currents_;
    SurfaceCache cache_;
    // Zoom and scroll position by circuit id.
    std::map<std::string, ViewState, std::less<>> views_;
    // Panning with the middle button or Space held: the last pointer position.
    std::optional<QPointF> panFrom_;
    bool spaceHeld_ = false;
    bool spacePanned_ = false;

    bool opened_ = false;
    QTimer simTimer_;
    TickSchedule tickSchedule_{0};
    QTimer frameTimer_;
    QElapsedTimer animationClock_;
    std::string timerSpeed_;
    Unsubscribe unsubscribe_;
    Unsubscribe unsubscribeHistory_;

    std::optional<PendingWire> pendingWire_;
    std::optional<Drag> drag_;
    std::optional<BandStart> bandStart_;
    std::optional<QRectF> rubberBand_;
    // Arrow keys pressed since the run began make one undo step.
    bool nudging_ = false;
    // The pushbutton held closed by the mouse, if any.
    std::optional<std::string> heldButton_;
    // The pointer over the canvas, in canvas pixels; none once it has left.
    std::optional<QPointF> pointer_;
    // Consecutive pastes of one clipboard text land one more grid step away each.
    QPointer<QMenu> terminalMenu_;
    QString lastPasted_;
    int pasteCount_ = 0;
};

}  // namespace voltaro
