#include <functional>

#include <QAccessible>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "shell_fixture.h"
#include "ui/canvas/canvas_view.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/palette/circuit_tabs.h"
#include "ui/palette/palette_view.h"

namespace voltaro {
namespace {

// Building a circuit with the keyboard alone, in the real window.
class KeyboardAccessTest : public testing::ShellTest {
  protected:
    void SetUp() override {
        openWindow();
        QApplication::setActiveWindow(window.get());
        palette = window->findChild<PaletteView*>();
        ASSERT_NE(palette, nullptr);
        canvas = window->canvas();
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
    void keyTo(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
        QApplication::processEvents();
    }
    // Chooses the terminal of the open W menu by its text.
    void chooseTerminal(const QString& text) {
        QMenu* menu = canvas->terminalMenu();
        ASSERT_NE(menu, nullptr) << "W opened no menu";
        for (QAction* action : menu->actions())
            if (action->text() == text) {
                action->trigger();
                menu->close();
                return;
            }
        FAIL() << "no terminal " << text.toStdString();
    }

    PaletteView* palette = nullptr;
    CanvasView* canvas = nullptr;
};

TEST_F(KeyboardAccessTest, SearchPlaceAndWireAPartWithoutTheMouse) {
    // "/" on the canvas goes to the search; Enter places the first match near the middle.
    canvas->setFocus();
    keyTo(canvas, Qt::Key_Slash);
    ASSERT_EQ(focus(), palette->searchField());
    QTest::keyClicks(palette->searchField(), QStringLiteral("batt"));
    ASSERT_EQ(palette->shownItems().size(), 1u);
    EXPECT_EQ(palette->shownItems().front()->type(), "battery");
    keyTo(palette->searchField(), Qt::Key_Return);
    ASSERT_EQ(store.state().components->size(), 1u);
    const Component battery = store.state().components->front();
    EXPECT_EQ(store.state().selectedId, battery.id);
    EXPECT_TRUE(canvas->visibleCanvasRect().contains(QPointF(battery.x, battery.y)));
    EXPECT_EQ(focus(), canvas);

    // Searching by category shows the whole category; an empty search shows everything.
    palette->filter(QStringLiteral("passive"));
    EXPECT_GT(palette->shownItems().size(), 1u);
    palette->filter(QString());
    EXPECT_EQ(palette->shownItems().size(), 37u);

    // Enter on a focused palette item places that part at a free point: not on the battery.
    PaletteItem* led = palette->itemFor("led");
    led->setFocus(Qt::TabFocusReason);
    keyTo(led, Qt::Key_Return);
    ASSERT_EQ(store.state().components->size(), 2u);
    const Component placed = store.state().components->back();
    EXPECT_EQ(placed.type, "led");
    EXPECT_FALSE(placed.x == battery.x && placed.y == battery.y);

    // W lists the terminals; choose one, Tab to the other part, W, choose its terminal.
    keyTo(canvas, Qt::Key_W);
    chooseTerminal(QStringLiteral("Terminal 2"));
    ASSERT_TRUE(canvas->pendingWire().has_value());
    keyTo(canvas, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(store.state().selectedId, battery.id) << "Shift+Tab walks back through the parts";
    keyTo(canvas, Qt::Key_W);
    chooseTerminal(QStringLiteral("Terminal 1"));
    ASSERT_EQ(store.state().wires->size(), 1u);
    const Wire& wire = store.state().wires->front();
    EXPECT_EQ(wire.fromTerminal, placed.terminals[1].id);
    EXPECT_EQ(wire.toTerminal, battery.terminals[0].id);
    EXPECT_FALSE(canvas->pendingWire().has_value());

    // The canvas describes the circuit for screen readers.
    EXPECT_FALSE(canvas->accessibleDescription().isEmpty());
    EXPECT_EQ(canvas->accessibleName(), QStringLiteral("Circuit canvas"));
}

TEST_F(KeyboardAccessTest, TabWalksThePartsThenLeavesTheCanvas) {
    const std::string a = store.addComponent("resistor", 200, 200);
    const std::string b = store.addComponent("resistor", 400, 200);
    store.selectComponent(std::nullopt);
    canvas->setFocus(Qt::TabFocusReason);
    keyTo(canvas, Qt::Key_Tab);
    EXPECT_EQ(store.state().selectedId, a);
    keyTo(canvas, Qt::Key_Tab);
    EXPECT_EQ(store.state().selectedId, b);
    keyTo(canvas, Qt::Key_Tab);
    EXPECT_FALSE(store.state().selectedId.has_value());
    EXPECT_NE(focus(), canvas) << "past the last part Tab moves on";
}

TEST_F(KeyboardAccessTest, PaletteItemsAndTabsAreInTheTabOrder) {
    PaletteItem* item = palette->itemFor("resistor");
    EXPECT_TRUE(item->focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(canvas->focusPolicy() & Qt::TabFocus);
    // Walking forward from the search field reaches the first part of the palette.
    palette->searchField()->setFocus(Qt::TabFocusReason);
    bool reachedItem = false;
    for (int i = 0; i < 5 && !reachedItem; ++i) {
        keyTo(focus(), Qt::Key_Tab);
        reachedItem = qobject_cast<PaletteItem*>(focus()) != nullptr;
    }
    EXPECT_TRUE(reachedItem);
}

// Opening, adding or deleting a circuit from the tab row hands the keys to its canvas, so Tab
// walks the parts of the circuit now shown; a rename ended by the keyboard leaves them on the
// tab.
TEST_F(KeyboardAccessTest, TheTabRowHandsTheKeysToTheCircuitItOpens) {
    CircuitTabs* row = window->circuitTabs();
    const auto tabAt = [row](std::size_t i) { return row->tabs().at(i); };
    const std::vector<std::pair<const char*, std::function<void()>>> actions = {
        {"click on a tab", [&]() { QTest::mouseClick(tabAt(0)->nameLabel(), Qt::LeftButton); }},
        {"Enter on a tab",
         [&]() {
             tabAt(1)->setFocus(Qt::TabFocusReason);
             keyTo(tabAt(1), Qt::Key_Return);
         }},
        {"click on +", [&]() { QTest::mouseClick(row->addButton(), Qt::LeftButton); }},
        {"click on ×",
         [&]() {
             QPushButton* remove = row->tabFor(*store.state().activeCircuitId)->deleteButton();
             remove->show();
             QTest::mouseClick(remove, Qt::LeftButton);
         }},
    };
    SettingsPatch noConfirm;
    noConfirm.confirmBeforeDelete = false;
    store.updateSettings(noConfirm);
    store.addComponent("resistor", 200, 200);
    store.addCircuit("Circuit 2");
    store.addComponent("resistor", 200, 200);
    for (const auto& [what, act] : actions) {
        SCOPED_TRACE(what);
        palette->searchField()->setFocus(Qt::TabFocusReason);
        act();
        QApplication::processEvents();
        EXPECT_EQ(focus(), canvas);
        store.selectComponent(std::nullopt);
        keyTo(canvas, Qt::Key_Tab);
        if (!store.state().components->empty()) {
            EXPECT_EQ(store.state().selectedId, store.state().components->front().id);
        }
    }

    CircuitTab* tab = tabAt(0);
    for (const int key : {Qt::Key_Return, Qt::Key_Escape}) {
        QTest::mouseDClick(tab->nameLabel(), Qt::LeftButton);
        ASSERT_TRUE(tab->isEditing());
        keyTo(tab->editor(), key);
        EXPECT_FALSE(tab->isEditing());
        EXPECT_EQ(focus(), tab) << key;
    }
}

// Whatever can take the keyboard focus has a name a screen reader can say: the board's sketch
// and every inspector field included.
TEST_F(KeyboardAccessTest, EveryFocusableWidgetHasAnAccessibleName) {
    store.addComponent("resistor", 200, 200);
    store.addComponent("esp32", 600, 300);
    store.addCircuit("Circuit 2");
    const char* types[] = {"resistor", "battery", "currentsource", "ultrasonic",
                           "led",      "esp32",   "switch"};
    std::set<std::string> unnamed;
    for (const char* type : types) {
        store.addComponent(type, 300, 300);  // selects it: its inspector block shows
        QApplication::processEvents();
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(window.get()) || !(widget->focusPolicy() & Qt::TabFocus))
                continue;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            const QString name = accessible ? accessible->text(QAccessible::Name) : QString();
            if (name.trimmed().isEmpty())
                unnamed.insert(std::string(type) + ": " + widget->metaObject()->className() + " " +
                               widget->objectName().toStdString());
        }
    }
    for (const std::string& widget : unnamed) ADD_FAILURE() << "no accessible name: " << widget;
}

}  // namespace
}  // namespace voltaro
