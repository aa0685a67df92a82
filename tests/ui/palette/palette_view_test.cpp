/*
 * Checks the palette's list against the part catalogue, then follows a part from the palette to
 * the canvas. A replaceable drag runner records what a drag offers in place of a real one, and the
 * same data is then delivered to the canvas as hand-made enter and drop events. The drop must add
 * the part to the store, snapped and selected.
 */
#include <QDrag>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>

#include "model/parts/catalog.h"
#include "shell_fixture.h"
#include "ui/canvas/canvas_view.h"
#include "ui/palette/palette_view.h"

namespace voltaro::testing {
namespace {

TEST(PaletteViewTest, ListsEveryCategoryAndPartInCatalogueOrder) {
    PaletteView palette;
    QStringList shown;
    // findChildren() follows the object tree, so the comparison covers the order of the labels as
    // well as their texts.
    for (auto* label : palette.widget()->findChildren<QLabel*>()) shown << label->text();

    QStringList expected = {"Components"};
    for (const auto& category : COMPONENT_CATEGORIES) {
        expected << QString::fromStdString(category.label).toUpper();
        for (const auto& type : category.types) {
            expected << QString::fromStdString(COMPONENT_LABELS.at(type));
        }
    }
    expected << "Drag a part onto the canvas.";
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(palette.width(), PaletteView::WIDTH);
}

// What the last drag offered; a count of zero means no drag began.
struct CapturedDrag {
    int count = 0;
    QStringList formats;
    QByteArray value;
    Qt::DropActions actions;
};

class PaletteDragTest : public ShellTest {
  protected:
    // Must be called before dragBy(). The QDrag owns its mime data, so the values are copied out
    // while the runner has it.
    void capture(PaletteView* palette) {
        palette->setDragRunner([this](QDrag* drag, Qt::DropActions allowed) {
            ++captured.count;
            captured.formats = drag->mimeData()->formats();
            captured.value = drag->mimeData()->data(COMPONENT_MIME_TYPE);
            captured.actions = allowed;
            // The drop data outlives the drag so that it can be delivered below.
            mime.setData(COMPONENT_MIME_TYPE, captured.value);
        });
    }
    // Presses at the item's centre, moves and releases. The move is built by hand to carry the
    // left button as held down, which a drag start depends on.
    void dragBy(QWidget* item, QPoint distance) {
        const QPoint start = item->rect().center();
        QTest::mousePress(item, Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(start + distance),
                         item->mapToGlobal(QPointF(start + distance)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(item, &move);
        QTest::mouseRelease(item, Qt::LeftButton, {}, start + distance);
    }

    CapturedDrag captured;
    // The drop events keep only a pointer to this, so it has to outlive them.
    QMimeData mime;
};

TEST_F(PaletteDragTest, DraggingAnItemOffersItsTypeKeyForCopying) {
    openWindow();
    capture(window->palette());
    PaletteItem* led = window->palette()->itemFor("led");
    ASSERT_NE(led, nullptr);
    EXPECT_EQ(led->text(), "LED");

    // A press that barely moves is no drag.
    dragBy(led, QPoint(1, 0));
    EXPECT_EQ(captured.count, 0);

    // The distance is taken from the platform's drag threshold plus a margin, so the test holds
    // whatever that threshold is.
    dragBy(led, QPoint(QApplication::startDragDistance() + 4, 0));
    ASSERT_EQ(captured.count, 1);
    EXPECT_EQ(captured.formats, QStringList{"application/x-component-type"});
    EXPECT_EQ(captured.value, "led");
    EXPECT_EQ(captured.actions, Qt::CopyAction);
}

TEST_F(PaletteDragTest, TheDropOnTheCanvasAddsThePartSnapped) {
    openWindow();
    capture(window->palette());
    dragBy(window->palette()->itemFor("resistor"), QPoint(30, 0));
    ASSERT_EQ(captured.count, 1);

    CanvasView* canvas = window->canvas();
    // The canvas point (205, 118), wherever the scaled view shows it.
    const QPointF at = canvas->toWidget(QPointF(205, 118));
    // Qt delivers a real drop only after the target has accepted the enter event, so the test
    // keeps that order.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &drop);

    ASSERT_EQ(store.state().components->size(), 1u);
    const Component& part = store.state().components->front();
    EXPECT_EQ(part.type, "resistor");
    // Both coordinates land on multiples of 20: 205 is nearer to 200 than to 220, and 118 nearer
    // to 120 than to 100.
    EXPECT_EQ(part.x, 200);
    EXPECT_EQ(part.y, 120);
    EXPECT_EQ(store.state().selectedId, part.id);
}

}  // namespace
}  // namespace voltaro::testing
