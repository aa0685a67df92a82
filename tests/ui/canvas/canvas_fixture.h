#pragma once
// A canvas view on fresh stores in a window of its own, with helpers that press, move and drop
// in canvas pixels.

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "state/circuit_store.h"
#include "state/history_store.h"
#include "state/manual_clock.h"
#include "state/memory_key_value_store.h"
#include "ui/canvas/canvas_view.h"

namespace voltaro {

inline constexpr const char* MIME = "application/x-component-type";

class CanvasViewTest : public ::testing::Test {
  public:
    CanvasViewTest() : store(kv, clock, clock) {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        view = new CanvasView(store, history, clock);
        layout->addWidget(view);
        view->open();
    }

    const Component& part(const std::string& id) const {
        for (const Component& c : *store.state().components)
            if (c.id == id) return c;
        throw std::runtime_error("no part " + id);
    }
    // The widget point of a canvas point, at the view's zoom and scroll.
    QPoint at(double x, double y) const { return view->toWidget(QPointF(x, y)).toPoint(); }
    QPoint at(const Terminal& t) const { return at(t.x, t.y); }

    void press(QPoint p) {
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, p);
    }
    void moveHeld(QPoint p) {
        QMouseEvent move(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    }
    void moveFree(QPoint p) {
        QMouseEvent move(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    }
    // What the platform does at the end of a drag over the canvas: enter, then drop.
    bool drop(QMimeData* data, QPoint p) {
        QDragEnterEvent enter(p, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropEvent(QPointF(p), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &dropEvent);
        return dropEvent.isAccepted();
    }

    MemoryKeyValueStore kv;
    ManualClock clock;
    CircuitStore store;
    HistoryStore history;
    std::unique_ptr<QWidget> window;
    CanvasView* view = nullptr;
};

}  // namespace voltaro
