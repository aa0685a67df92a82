/*
 * Drives the row of circuit tabs with simulated mouse, key, hover and focus events and checks both
 * sides of each action: what the store holds and what the tabs show. Clicks and typing on the row
 * change the store, and the row follows the store's changes, including those a test makes
 * directly. The fixture's helpers wrap the longer gestures, such as a full rename, and deletion
 * runs with and without the confirmation setting.
 */
#include <QLabel>
#include <QLineEdit>

#include "shell_fixture.h"
#include "ui/palette/circuit_tabs.h"

namespace voltaro::testing {
namespace {

class CircuitTabsTest : public ::testing::Test {
  protected:
    // The project has to exist before the row is built, or the row would start hidden. It is then
    // really shown, because isVisible() on a child such as the delete button is true only while
    // its window is visible.
    void SetUp() override {
        store.initProjects();
        tabs = std::make_unique<CircuitTabs>(store);
        tabs->resize(800, 40);
        tabs->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tabs.get()));
    }

    // Looks the project up anew on each call, so tests see the state after the latest change. It
    // needs an active project, which initProjects() provides.
    const Project& project() const {
        return *findProject(store.state().projects, *store.state().activeProjectId);
    }
    // Reads the names from the store, while shownNames() reads them from the widgets; comparing
    // both tells a stored change from a displayed one.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& circuit : project().circuits) result.push_back(circuit.name);
        return result;
    }
    QStringList shownNames() const {
        QStringList result;
        for (auto* tab : tabs->tabs()) result << tab->name();
        return result;
    }
    // Sends the enter event straight to the tab, so the test does not depend on where the real
    // pointer is.
    void hover(CircuitTab* tab) {
        QEnterEvent enter(QPointF(5, 5), tab->mapTo(tab->window(), QPointF(5, 5)),
                          tab->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(tab, &enter);
    }
    // Backspace empties the field before typing. Without it the case that types nothing would
    // leave the old text in place and never try an empty name. A failed ASSERT here ends only this
    // helper, not the calling test.
    void rename(CircuitTab* tab, const QString& typed) {
        QTest::mouseDClick(tab->nameLabel(), Qt::LeftButton);
        ASSERT_TRUE(tab->isEditing());
        QLineEdit* editor = tab->editor();
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    void setConfirm(bool on) {
        SettingsPatch patch;
        patch.confirmBeforeDelete = on;
        store.updateSettings(patch);
    }

    // Members are destroyed in reverse order, so the tabs go before the store they were built on,
    // and the store before its clock and key-value storage.
    MemoryKeyValueStore kv;
    ManualClock clock;
    CircuitStore store{kv, clock, clock};
    std::unique_ptr<CircuitTabs> tabs;
};

TEST_F(CircuitTabsTest, PlusAddsNumberedCircuitsThatOpen) {
    EXPECT_EQ(shownNames(), QStringList{"Circuit 1"});
    EXPECT_EQ(tabs->addButton()->accessibleName(), "Add circuit");

    QTest::mouseClick(tabs->addButton(), Qt::LeftButton);
    EXPECT_EQ(shownNames(), (QStringList{"Circuit 1", "Circuit 2"}));
    EXPECT_EQ(*store.state().activeCircuitId, project().circuits[1].id);
    EXPECT_TRUE(tabs->tabs()[1]->property("active").toBool());
    EXPECT_FALSE(tabs->tabs()[0]->property("active").toBool());

    // Names need not be unique: the number is the count plus one.
    store.deleteCircuit(project().circuits[0].id);
    // One circuit is left after the deletion, so the new one is number 1 + 1 = 2 again.
    QTest::mouseClick(tabs->addButton(), Qt::LeftButton);
    EXPECT_EQ(names(), (std::vector<std::string>{"Circuit 2", "Circuit 2"}));
}

TEST_F(CircuitTabsTest, AClickSwitchesAndADoubleClickOnAnInactiveTabOpensItsName) {
    QTest::mouseClick(tabs->addButton(), Qt::LeftButton);
    const std::string first = project().circuits[0].id;
    CircuitTab* tab = tabs->tabFor(first);
    ASSERT_NE(tab, nullptr);

    // Adding a circuit opened it, so this tab is inactive. The switch happens during the double
    // click, and the tab has to survive it for the editor to open on the same widget.
    QTest::mouseDClick(tab->nameLabel(), Qt::LeftButton);
    EXPECT_EQ(*store.state().activeCircuitId, first);
    EXPECT_EQ(tabs->tabFor(first), tab);  // the same tab, not a rebuilt one
    ASSERT_TRUE(tab->isEditing());
    EXPECT_EQ(tab->editor()->text(), "Circuit 1");
    EXPECT_EQ(tab->editor()->width(), CircuitTab::EDIT_WIDTH);
    // Escape drops the edit; Return, as in rename(), stores it.
    QTest::keyClick(tab->editor(), Qt::Key_Escape);
    EXPECT_FALSE(tab->isEditing());
    EXPECT_EQ(names()[0], "Circuit 1");

    QTest::mouseClick(tabs->tabs()[1]->nameLabel(), Qt::LeftButton);
    EXPECT_EQ(*store.state().activeCircuitId, project().circuits[1].id);
}

TEST_F(CircuitTabsTest, RenameStoresTheTrimmedNameAndBlankKeepsTheOldOne) {
    struct Case {
        QString typed;
        std::string stored;
    };
    // The cases build on each other: the blank ones must keep the "Bench supply" stored by the
    // first. Trimming touches only the ends, so the two spaces inside "Blink  two" stay.
    const Case cases[] = {
        {"  Bench supply  ", "Bench supply"},
        {"   ", "Bench supply"},
        {"", "Bench supply"},
        {" Blink  two ", "Blink  two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        CircuitTab* tab = tabs->tabs().front();
        rename(tab, c.typed);
        EXPECT_FALSE(tab->isEditing());
        EXPECT_EQ(names().front(), c.stored);
        EXPECT_EQ(tabs->tabs().front()->name().toStdString(), c.stored);
    }
}

TEST_F(CircuitTabsTest, LeavingTheFieldEndsTheRename) {
    CircuitTab* tab = tabs->tabs().front();
    QTest::mouseDClick(tab->nameLabel(), Qt::LeftButton);
    ASSERT_TRUE(tab->isEditing());
    tab->editor()->selectAll();
    QTest::keyClicks(tab->editor(), "Sensors");
    // The focus event is sent by hand, so the result does not hang on the window system moving the
    // focus.
    QFocusEvent leave(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(tab->editor(), &leave);
    EXPECT_FALSE(tab->isEditing());
    EXPECT_EQ(names().front(), "Sensors");
}

TEST_F(CircuitTabsTest, LongNamesAreCutWithAnEllipsis) {
    store.renameCircuit(project().circuits[0].id, std::string(80, 'W'));
    QLabel* label = tabs->tabs().front()->nameLabel();
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
    // The measured width includes the ellipsis, so the cut has to leave room for it.
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), CircuitTab::NAME_WIDTH);
}

TEST_F(CircuitTabsTest, TheLastCircuitHasNoDeleteButton) {
    CircuitTab* only = tabs->tabs().front();
    hover(only);
    EXPECT_FALSE(only->deleteButton()->isVisible());

    QTest::mouseClick(tabs->addButton(), Qt::LeftButton);
    for (auto* tab : tabs->tabs()) {
        // The first tab was already entered above while it was alone; that must not reveal its
        // button now.
        EXPECT_FALSE(tab->deleteButton()->isVisible());  // only under the pointer
        hover(tab);
        EXPECT_TRUE(tab->deleteButton()->isVisible());
        EXPECT_EQ(tab->deleteButton()->accessibleName(), "Delete " + tab->name());
    }
}

TEST_F(CircuitTabsTest, DeleteAsksWhenConfirmationIsOnAndCancelKeeps) {
    QTest::mouseClick(tabs->addButton(), Qt::LeftButton);
    QTest::mouseClick(tabs->addButton(), Qt::LeftButton);
    ASSERT_EQ(names().size(), 3u);

    setConfirm(true);
    {
        // Each answerer lives for its own block, so this one is gone before the next takes over.
        ConfirmationAnswerer cancel(QMessageBox::Cancel);
        CircuitTab* second = tabs->tabs()[1];
        hover(second);
        QTest::mouseClick(second->deleteButton(), Qt::LeftButton);
        EXPECT_TRUE(cancel.asked());
        EXPECT_EQ(cancel.message(), "Delete circuit \"Circuit 2\"?");
        EXPECT_EQ(names().size(), 3u);
    }
    {
        ConfirmationAnswerer ok(QMessageBox::Ok);
        CircuitTab* second = tabs->tabs()[1];
        hover(second);
        QTest::mouseClick(second->deleteButton(), Qt::LeftButton);
        EXPECT_TRUE(ok.asked());
        // The remaining circuits keep their names; Circuit 3 is not renumbered.
        EXPECT_EQ(names(), (std::vector<std::string>{"Circuit 1", "Circuit 3"}));
    }

    // With confirmation off the circuit goes at once.
    setConfirm(false);
    // This would answer Cancel if a question came up, so the circuit would stay and the checks
    // below would fail.
    ConfirmationAnswerer never(QMessageBox::Cancel);
    CircuitTab* last = tabs->tabs()[1];
    hover(last);
    QTest::mouseClick(last->deleteButton(), Qt::LeftButton);
    EXPECT_FALSE(never.asked());
    EXPECT_EQ(names(), std::vector<std::string>{"Circuit 1"});
    EXPECT_EQ(shownNames(), QStringList{"Circuit 1"});
}

TEST_F(CircuitTabsTest, HiddenWhileNoProjectIsActive) {
    MemoryKeyValueStore emptyKv;
    CircuitStore fresh(emptyKv, clock, clock);
    // Nothing here calls show(): the row itself must appear once initProjects() makes a project
    // active.
    CircuitTabs row(fresh);
    EXPECT_TRUE(row.isHidden());
    EXPECT_TRUE(row.tabs().empty());
    fresh.initProjects();
    EXPECT_FALSE(row.isHidden());
    EXPECT_EQ(row.tabs().size(), 1u);
}

}  // namespace
}  // namespace voltaro::testing
