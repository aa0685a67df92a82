/*
 * Checks how the canvas view fits its scroll area, and that pointer positions still reach the
 * right canvas point when the drawing is scaled down. The tests work on the shell window: they
 * resize it, let the layout run, then read sizes or send drops and drags through toWidget(). The
 * last test follows animating() while a circuit gains and loses its current.
 */
#include <QDropEvent>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

#include "model/parts/properties.h"
#include "shell_fixture.h"
#include "state/circuit_store.h"
#include "ui/canvas/canvas_fit.h"
#include "ui/canvas/canvas_view.h"

namespace voltaro::testing {
namespace {

class CanvasFitTest : public ShellTest {
  protected:
    // The resize reaches the canvas through the layout, so pending events are handled before a
    // test reads sizes or the scale.
    void resizeTo(QSize size) {
        window->resize(size);
        QApplication::processEvents();
    }
    QRect canvasInViewport() const {
        QWidget* viewport = window->canvasArea()->viewport();
        return QRect(window->canvas()->mapTo(viewport, QPoint(0, 0)), window->canvas()->size());
    }
    // Drops a part at a widget position of the canvas, as the platform delivers a drop.
    void dropAt(QPointF widgetPoint, const char* type) {
        // The data can live on the stack because sendEvent returns after the event is handled. The
        // enter event goes first, as the view decides there whether it takes the drag.
        QMimeData mime;
        mime.setData("application/x-component-type", type);
        QDragEnterEvent enter(widgetPoint.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(window->canvas(), &enter);
        QDropEvent drop(widgetPoint, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->canvas(), &drop);
    }
};

TEST_F(CanvasFitTest, TheViewFillsTheAreaAndShowsTheWholeSurfaceWithoutScrollbars) {
    openWindow();
    for (QSize size : {QSize(1280, 800), QSize(1440, 900), QSize(720, 480), QSize(2560, 900)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        resizeTo(size);
        CanvasView* canvas = window->canvas();
        // A scroll bar whose maximum is 0 has nowhere to go, so the canvas is no larger than the
        // viewport.
        EXPECT_EQ(window->canvasArea()->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(window->canvasArea()->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(canvas->size(), window->canvasArea()->viewport()->size());
    }
    // A new window at the default size shows the whole surface, below 100 %.
    window.reset();
    openWindow();
    resizeTo(QSize(1280, 800));
    EXPECT_LT(window->canvas()->scale(), 1);
}

TEST_F(CanvasFitTest, PointerPositionsMapBackToCanvasPixelsAndSnapAsBefore) {
    openWindow();
    CanvasView* canvas = window->canvas();
    // Below 100 % widget and canvas pixels differ, so a missing conversion would show up in the
    // positions below.
    ASSERT_LT(canvas->scale(), 1);
    // The drop lands on the snapped canvas point under the pointer.
    dropAt(canvas->toWidget(QPointF(503, 221)), "resistor");
    ASSERT_EQ(store.state().components->size(), 1u);
    const Component& part = store.state().components->front();
    // Positions snap to the nearest multiple of 40: 503 / 40 is 12.6, so 13 * 40 = 520, and 221 /
    // 40 is 5.5 and a little more, so 6 * 40 = 240.
    EXPECT_EQ(part.x, 520);
    EXPECT_EQ(part.y, 240);

    // A press on the part where it is drawn selects it; a drag moves it in canvas cells.
    store.selectComponent(std::nullopt);
    const QPoint body = canvas->toWidget(QPointF(520, 240)).toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, body);
    EXPECT_EQ(store.state().selectedId, part.id);
    const QPoint moved = canvas->toWidget(QPointF(520 + 80, 240 + 40)).toPoint();
    // No button changes during a move, but the left one is listed as held, which makes this a
    // drag.
    QMouseEvent move(QEvent::MouseMove, moved, canvas->mapToGlobal(moved), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, moved);
    // Read from the store again and not through the reference taken before the edit: 520 + 80 and
    // 240 + 40.
    EXPECT_EQ(store.state().components->front().x, 600);
    EXPECT_EQ(store.state().components->front().y, 280);
}

}  // namespace
}  // namespace voltaro::testing

namespace voltaro::testing {
namespace {

using CanvasRedrawTest = ShellTest;

TEST_F(CanvasRedrawTest, FramesRunOnlyWhileDotsOrAMotorMove) {
    openWindow();
    CanvasView* canvas = window->canvas();
    EXPECT_FALSE(canvas->animating()) << "an empty canvas is a still picture";

    const std::string battery = store.addComponent("battery", 120, 200);
    const std::string motor = store.addComponent("motor", 320, 200);
    // Looks the part up in the current list on each call, and gives an empty id for an unknown
    // part.
    auto terminal = [&](const std::string& id, std::size_t i) {
        for (const Component& c : *store.state().components)
            if (c.id == id) return c.terminals.at(i).id;
        return std::string();
    };
    // One wire leaves the loop open, so no current can flow yet.
    store.addWire(terminal(battery, 1), terminal(motor, 0));
    EXPECT_FALSE(canvas->animating()) << "no current before the loop is solved";
    store.addWire(terminal(motor, 1), terminal(battery, 0));
    store.tickSimulation(0);
    EXPECT_TRUE(canvas->animating());

    // At 0 volts the loop stays closed but carries no current, so the dots and the motor stop
    // after the next tick.
    store.setProperty(battery, "voltage", PropertyRecord(0));
    store.tickSimulation(100);
    EXPECT_FALSE(canvas->animating()) << "no current, nothing moves";
}

}  // namespace
}  // namespace voltaro::testing
