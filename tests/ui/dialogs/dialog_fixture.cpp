/*
 * Checks by geometry that an open dialog shows all of its widgets: the box must lie inside its
 * frame, and each visible, non-empty widget inside the box or inside the content of the scroll
 * area that carries it.
 */
#include "dialog_fixture.h"

#include <QScrollArea>
#include <QScrollBar>

namespace voltaro::testing {

void DialogTest::expectNothingCut(DialogId id) {
    QApplication::processEvents();
    DialogFrame* dialog = frame(id);
    QWidget* box = dialog->box();
    const QRect boxRect(QPoint(0, 0), box->size());
    EXPECT_TRUE(dialog->rect().contains(box->geometry())) << "the box leaves the window";
    for (QWidget* widget : box->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->size().isEmpty()) continue;
        // Inside a scroll area, a widget only needs to fit its scrolled content.
        QWidget* scrolledBy = nullptr;
        // Climbs to the nearest scroll area whose content holds the widget. An area's own viewport
        // and bars lie outside that content, so they are measured against the box or an outer
        // area.
        for (QWidget* up = widget->parentWidget(); up && up != box; up = up->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(up);
                scroll && scroll->widget() && scroll->widget()->isAncestorOf(widget)) {
                scrolledBy = scroll->widget();
                break;
            }
        }
        QWidget* container = scrolledBy ? scrolledBy : box;
        const QRect within(widget->mapTo(container, QPoint(0, 0)), widget->size());
        const QRect room = scrolledBy ? QRect(QPoint(0, 0), container->size()) : boxRect;
        EXPECT_TRUE(room.contains(within))
            << widget->metaObject()->className() << " " << widget->objectName().toStdString()
            << " is cut: " << within.x() << "," << within.y() << " " << within.width() << "x"
            << within.height() << " in " << room.width() << "x" << room.height();
        // A widget squeezed below the height it needs is cut too.
        if (!scrolledBy || qobject_cast<QScrollArea*>(widget)) continue;
        // A widget with neither layout nor hint reports a minimum height of -1 and passes.
        EXPECT_GE(widget->height(), widget->minimumSizeHint().height())
            << widget->objectName().toStdString() << " is squeezed";
    }
}

}  // namespace voltaro::testing
