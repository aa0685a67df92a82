/*
 * Sends wheel, key and mouse events to the canvas view in a shown window and checks how its scale
 * and the visible part of the canvas respond. The fixture ties the view to a zoom control and
 * waits until the window is exposed, so that the tests start from a view with a real size.
 * Positions are compared before and after an event through the view's own conversion to canvas
 * coordinates, while circuits are changed through the store.
 */
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include "canvas/canvas_fixture.h"
#include "ui/canvas/canvas_fit.h"
#include "ui/canvas/canvas_frame.h"

namespace voltaro {
namespace {

// The view in the canvas area, as the window holds it, 800 x 560 on screen.
class CanvasZoomTest : public CanvasViewTest {
  public:
    CanvasZoomTest() {
        fit = new CanvasFit;
        window->layout()->addWidget(fit);
        fit->setCanvas(view);
        window->resize(800, 560);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        view->setFocus();
    }
    // The position is in the view's own coordinates. The angle is in eighths of a degree, so 120
    // is one notch of a common mouse wheel. sendEvent delivers synchronously, so the caller can
    // read the new view state right away.
    void wheel(QPointF at, int degreesTimesEight, Qt::KeyboardModifiers modifiers,
               QPoint pixels = QPoint()) {
        QWheelEvent event(at, view->mapToGlobal(at), pixels, QPoint(0, degreesTimesEight),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    }

    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(view, static_cast<Qt::Key>(k), modifiers);
    }

    CanvasFit* fit = nullptr;
};

TEST_F(CanvasZoomTest, FirstShowFitsTheSurfaceAndZoomKeepsThePointUnderThePointer) {
    EXPECT_TRUE(view->visibleCanvasRect().contains(QRectF(0, 0, 960, 640)))
        << "the whole surface shows at first";
    EXPECT_LE(view->scale(), 1.0);

    struct Case {
        QPointF pointer;
        int angle;
    };
    // The cases run on one view, so each starts from the zoom the one before it left. The order
    // matters: -4800, forty notches out, comes last and must end at the minimum.
    const Case cases[] = {{{100, 80}, 120},  {{700, 500}, 360},  {{400, 300}, -240},
                          {{10, 540}, -120}, {{333, 111}, 2400}, {{50, 50}, -4800}};
    for (const Case& c : cases) {
        const QPointF before = view->toCanvas(c.pointer);
        const double zoom = view->scale();
        wheel(c.pointer, c.angle, Qt::ControlModifier);
        const QPointF after = view->toCanvas(c.pointer);
        EXPECT_NEAR(after.x(), before.x(), 1e-6) << c.angle;
        EXPECT_NEAR(after.y(), before.y(), 1e-6) << c.angle;
        EXPECT_GE(view->scale(), CanvasView::MIN_ZOOM);
        EXPECT_LE(view->scale(), CanvasView::MAX_ZOOM);
        // A step that ends at a limit may leave the scale unchanged, so the direction is checked
        // only strictly between the limits.
        if (view->scale() > CanvasView::MIN_ZOOM && view->scale() < CanvasView::MAX_ZOOM) {
            EXPECT_EQ(view->scale() > zoom, c.angle > 0);
        }
    }
    EXPECT_DOUBLE_EQ(view->scale(), CanvasView::MIN_ZOOM) << "the last case hit the floor";
    wheel({50, 50}, 9600, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view->scale(), CanvasView::MAX_ZOOM);
    EXPECT_EQ(fit->zoomText(), QStringLiteral("400 %"));

    key(Qt::Key_1, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view->scale(), 1.0);
}

TEST_F(CanvasZoomTest, APartFarOutsideTheSurfaceShowsAfterFitAndTheAreaGrowsToHoldIt) {
    store.addComponent("resistor", 80, 40);
    const std::string far = store.addComponent("led", 2600, 1800);
    const QRectF area = drawingArea(*store.state().components);
    EXPECT_TRUE(area.contains(QRectF(0, 0, 960, 640)));
    // The part's box is 80 x 40 around its centre, so its right edge is at 2600 + 40 = 2640. With
    // a margin of 80 the area must reach at least 2720, and 1900 downwards.
    EXPECT_GE(area.right(), 2600 + 40 + 80);
    EXPECT_GE(area.bottom(), 1800 + 20 + 80);
    EXPECT_FALSE(view->visibleCanvasRect().contains(QPointF(2600, 1800)));

    key(Qt::Key_0, Qt::ControlModifier);
    const QRectF seen = view->visibleCanvasRect();
    EXPECT_TRUE(seen.contains(QRectF(2560, 1780, 80, 40))) << "the far LED";
    EXPECT_TRUE(seen.contains(QRectF(40, 20, 80, 40))) << "and the near part still shows";

    // The press where it is drawn selects it: pointer rules hold at any zoom.
    store.selectComponent(std::nullopt);
    press(at(2600, 1805));
    EXPECT_EQ(store.state().selectedId, far);

    // The corner's "100 %" and "Fit" do the same as the keys.
    QTest::mouseClick(fit->actualSizeButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(view->scale(), 1.0);
    QTest::mouseClick(fit->fitButton(), Qt::LeftButton);
    EXPECT_TRUE(view->visibleCanvasRect().contains(QRectF(2560, 1780, 80, 40)));
}

TEST_F(CanvasZoomTest, WheelAndMiddleDragPanAndEachCircuitKeepsItsView) {
    const QPointF start = view->toCanvas(QPointF(0, 0));
    wheel({300, 300}, -120, Qt::NoModifier);  // scroll down a notch
    // Scrolling down moves the content up, so a point further down the canvas now lies in the
    // view's corner.
    EXPECT_GT(view->toCanvas(QPointF(0, 0)).y(), start.y());
    const QPointF afterWheel = view->toCanvas(QPointF(0, 0));

    QTest::mousePress(view, Qt::MiddleButton, Qt::NoModifier, QPoint(400, 300));
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 250), view->mapToGlobal(QPointF(300, 250)),
                     Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::MiddleButton, Qt::NoModifier, QPoint(300, 250));
    const QPointF panned = view->toCanvas(QPointF(0, 0));
    // The drag goes 100 left and 50 up in widget pixels. The content follows the pointer, so the
    // corner's canvas point grows by those distances divided by the scale: at scale 0.5, by 200
    // and 100.
    EXPECT_NEAR(panned.x() - afterWheel.x(), 100 / view->scale(), 1e-6);
    EXPECT_NEAR(panned.y() - afterWheel.y(), 50 / view->scale(), 1e-6);
    EXPECT_TRUE(store.state().past.empty()) << "the view is not part of undo";

    // Another circuit has a view of its own; coming back restores this one.
    const std::string first = *store.state().activeCircuitId;
    // Zooming in first makes this circuit's scale differ from the one a new circuit starts with.
    wheel({200, 200}, 240, Qt::ControlModifier);
    const double zoom = view->scale();
    store.addCircuit("Circuit 2");
    QApplication::processEvents();
    EXPECT_NE(view->scale(), zoom);
    store.switchCircuit(first);
    EXPECT_DOUBLE_EQ(view->scale(), zoom);
}

}  // namespace
}  // namespace voltaro
