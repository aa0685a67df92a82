/*
 * Narrows the window in steps and checks that the buttons which no longer fit become overflow menu
 * entries, then widens it and checks that the row comes back. The push buttons under the toolbar
 * serve as the reference list for row plus menu. Each resize is followed by processEvents(),
 * because visibility and geometry are read straight after it, and the menu is popped up before its
 * actions are read.
 */
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "shell_fixture.h"
#include "ui/window/toolbar_overflow.h"

namespace voltaro::testing {
namespace {

using ToolbarOverflowTest = ShellTest;

// Every toolbar button in row order, shown or not.
QStringList allButtons(QWidget* toolbar) {
    QStringList texts;
    // The search is by type: QToolButton does not derive from QPushButton, so the overflow button
    // itself stays out of the list.
    for (auto* button : toolbar->findChildren<QPushButton*>()) texts << button->text();
    return texts;
}

TEST_F(ToolbarOverflowTest, ItemsThatDoNotFitMoveIntoTheMenuWhole) {
    openWindow();
    ToolbarOverflow* overflow = window->toolbarOverflow();
    EXPECT_FALSE(overflow->button()->isVisible()) << "everything fits at 1280";

    for (int width : {900, 640, 420}) {
        SCOPED_TRACE(width);
        window->resize(width, 800);
        QApplication::processEvents();
        QToolButton* more = overflow->button();
        ASSERT_TRUE(more->isVisible());
        // QRect::right() is x + width - 1, so in a toolbar 900 wide the button's last column may
        // be 888 at most.
        EXPECT_LE(more->geometry().right(), window->toolbar()->width() - 12);

        // What stays on the row is whole, left of the menu button; the rest is in the menu,
        // in order, so together they are every button once.
        QStringList onRow;
        // Starting at -1 lets the first button sit at x = 0 and still pass the strict comparison
        // below.
        int lastRight = -1;
        for (auto* button : window->toolbar()->findChildren<QPushButton*>()) {
            if (!button->isVisible()) continue;
            onRow << button->text();
            EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()))
                << button->text().toStdString();
            EXPECT_GT(button->x(), lastRight);
            EXPECT_LT(button->geometry().right(), more->x());
            lastRight = button->geometry().right();
        }
        overflow->menu()->popup(more->mapToGlobal(QPoint(0, more->height())));
        QStringList inMenu;
        for (QAction* action : overflow->menu()->actions())
            if (!action->isSeparator()) inMenu << action->text();
        overflow->menu()->hide();
        EXPECT_FALSE(inMenu.isEmpty());
        // Comparing with a prefix also fixes which button may be missing: since the next check
        // allows one fewer than all, only the last in the list can be absent.
        EXPECT_EQ(onRow + inMenu,
                  allButtons(window->toolbar()).mid(0, onRow.size() + inMenu.size()));
        EXPECT_EQ(onRow.size() + inMenu.size(), allButtons(window->toolbar()).size() - 1)
            << "all but Save, which autosave leaves out";
    }

    // A menu entry does what its button does; disabled buttons give disabled entries.
    overflow->menu()->popup(overflow->button()->mapToGlobal(QPoint(0, 0)));
    // The window is still 420 wide from the last pass, so Settings has to be in the menu here.
    QAction* settings = nullptr;
    for (QAction* action : overflow->menu()->actions()) {
        if (action->text() == "Settings") settings = action;
        if (action->text() == "Redo") {
            EXPECT_FALSE(action->isEnabled());
        }
    }
    ASSERT_NE(settings, nullptr);
    settings->trigger();
    overflow->menu()->hide();
    QApplication::processEvents();
    EXPECT_EQ(window->openDialog(), DialogId::Settings);

    window->resize(1280, 800);
    QApplication::processEvents();
    EXPECT_FALSE(overflow->button()->isVisible());
    for (auto* button : window->toolbar()->findChildren<QPushButton*>())
        if (button->text() != "Save") {
            EXPECT_TRUE(button->isVisible()) << button->text().toStdString();
        }
}

}  // namespace
}  // namespace voltaro::testing
