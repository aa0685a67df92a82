#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "state/circuit_store.h"
#include "state/clock.h"
#include "state/history_store.h"

namespace voltaro {

// The two theme colours the canvas paints with. An invalid colour means the theme gives
// none, and the canvas falls back to white and light grey.
struct CanvasColors {
    QColor background;
    QColor gridLine;
};

// A wire being drawn: from a terminal to a loose end under the pointer.
struct PendingWire {
    std::string fromTerminalId;
    QPointF fromPoint;
    QPointF looseEnd;
};

// The circuit canvas: draws the active circuit every display frame, takes drops from the
// palette, wires terminals by two presses, drags parts as one undo step, handles the
// window-wide undo/redo keys and runs the simulation timer.
//
// The view "opens" once, on its first show or on an explicit open(): it clears the history,
// loads the projects and then the settings, and starts the timer and the frame loop. The main
// window must not call initProjects/initSettings itself.
class CanvasView : public QWidget {
    Q_OBJECT

  public:
    static constexpr int CANVAS_WIDTH = 960;
    static constexpr int CANVAS_HEIGHT = 640;

    CanvasView(CircuitStore& store, HistoryStore& history, const Clock& clock,
               QWidget* parent = nullptr);
    ~CanvasView() override;

    // Idempotent; called from the first showEvent when nobody called it before.
    void open();
    bool isOpen() const { return opened_; }

    // Theme colours, read at every frame, so a change shows on the next one.
    void setCanvasColors(const CanvasColors& colors);
    CanvasColors canvasColors() const { return colors_; }

    // One run of the simulation timer's callback (also what the timer calls).
    void tick();

    bool simulationTimerActive() const { return simTimer_.isActive(); }
    int simulationPeriodMs() const { return simTimer_.interval(); }
    const std::optional<PendingWire>& pendingWire() const { return pendingWire_; }

    QSize sizeHint() const override { return {CANVAS_WIDTH, CANVAS_HEIGHT}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Drag {
        std::string componentId;
        QPointF grabOffset;
    };

    void pointerMoved(QPointF canvasPos);
    void pointerReleased();
    bool handleShortcut(QObject* receiver, QKeyEvent* key);
    void restartSimulationTimer();
    void followStore();

    CircuitStore& store_;
    HistoryStore& history_;
    const Clock& clock_;
    CanvasColors colors_;

    bool opened_ = false;
    QTimer simTimer_;
    QTimer frameTimer_;
    QElapsedTimer animationClock_;
    std::string timerSpeed_;
    std::string shownCircuitId_;
    // Drops the store subscriptions when the view goes.
    std::function<void()> unsubscribe_;

    std::optional<PendingWire> pendingWire_;
    std::optional<Drag> drag_;
};

}  // namespace voltaro
