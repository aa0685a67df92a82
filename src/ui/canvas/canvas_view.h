#pragma once

#include <QElapsedTimer>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <string>

#include "state/circuit_store.h"
#include "state/clock.h"
#include "state/history_store.h"
#include "ui/canvas/canvas_frame.h"

namespace voltaro {

// The circuit canvas: draws the active circuit every display frame, takes drops from the
// palette, wires terminals by two presses, drags parts as one undo step, handles the
// window-wide undo/redo keys and runs the simulation timer.
//
// The view "opens" once, on its first show or on an explicit open(): it clears the history,
// loads the projects and then the settings, and starts the timer and the frame loop. The main
// window must not call initProjects/initSettings itself.
//
// The widget is the 960 x 640 surface drawn at a uniform scale (1 unless setScale says
// otherwise): pointer positions are divided by it, so parts, wires and snapping stay in canvas
// pixels. Its border and drop shadow lie outside it, painted by a companion widget stacked
// just under it in the same parent, so layouts can size the view to the surface.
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
    // otherwise tickSimulation at the clock's reading, then a history snapshot.
    void tick();

    bool simulationTimerActive() const { return simTimer_.isActive(); }
    int simulationPeriodMs() const { return simTimer_.interval(); }
    const std::optional<PendingWire>& pendingWire() const { return pendingWire_; }
    bool dragging() const { return drag_.has_value(); }
    // The rubber band being dragged over empty canvas, in canvas pixels.
    const std::optional<QRectF>& rubberBand() const { return rubberBand_; }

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

    static constexpr const char* NOTHING_TO_PASTE =
        "Nothing to paste: the clipboard holds no circuit parts.";

  signals:
    // A short message for the window's status line.
    void noticeRequested(const QString& text);

  public:
    // Widget pixels per canvas pixel; the widget takes the scaled size.
    void setScale(double scale);
    double scale() const { return scale_; }
    static QSize scaledSize(double scale);
    // Widget position of a canvas point, and canvas point of a widget position.
    QPointF toWidget(QPointF canvasPoint) const { return canvasPoint * scale_; }
    QPointF toCanvas(QPointF widgetPoint) const { return widgetPoint / scale_; }

    QSize sizeHint() const override { return scaledSize(scale_); }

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
    void cycleSelection(bool forward);
    void releaseHeldButton();
    bool handleShortcut(QObject* receiver, QEvent* event);
    bool belongsToMyWindow(QObject* object) const;
    void restartSimulationTimer();
    void followStore();
    void placeDecoration();
    CanvasFrame currentFrame() const;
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
    double scale_ = 1;
    std::uint64_t revision_ = 1;
    // The corner fill and border curve of the current size.
    std::pair<QPainterPath, QPainterPath> cornerPaths_;
    QSize cornerSize_;
    SurfaceCache cache_;
    QPointer<QWidget> decoration_;  // border and shadow, a sibling under this view

    bool opened_ = false;
    QTimer simTimer_;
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
    QString lastPasted_;
    int pasteCount_ = 0;
};

}  // namespace voltaro
