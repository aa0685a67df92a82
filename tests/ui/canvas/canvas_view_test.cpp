/*
 * Drives a canvas view with synthetic mouse, key, drop and timer input, then checks what reached
 * the circuit store, the history store and the view's own pending-wire and drag state. Input goes
 * to the view or to another widget of its window, and expected results are read back from the
 * stores, so each test covers the path from event to state. Parts are added directly through the
 * store, which also selects them and records undo steps; tests therefore clear the selection or
 * note the undo depth before the input they examine.
 */
#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "canvas/canvas_fixture.h"
#include "state/circuit_store.h"
#include "state/history_store.h"
#include "state/manual_clock.h"
#include "state/memory_key_value_store.h"
#include "ui/canvas/canvas_view.h"
#include "ui/palette/palette_view.h"

namespace voltaro {
namespace {

// The test body reads state without calling open() first, so the fixture must already have opened
// the view.
TEST_F(CanvasViewTest, OpeningLoadsTheFirstProjectAndStartsTheTimer) {
    ASSERT_TRUE(store.state().activeProjectId.has_value());
    ASSERT_TRUE(store.state().activeCircuitId.has_value());
    EXPECT_EQ(store.state().projects->front().name, "Untitled Project");
    EXPECT_TRUE(view->simulationTimerActive());
    EXPECT_EQ(view->simulationPeriodMs(), 100);

    // A second open must not load anything twice.
    const auto projects = store.state().projects;
    view->open();
    EXPECT_EQ(store.state().projects, projects);
}

TEST_F(CanvasViewTest, PartDraggedFromThePaletteLandsSnappedAndSelected) {
    PaletteView palette;
    std::unique_ptr<QMimeData> carried;
    // Stands in for running the real drag, which would block in its own event loop. The formats
    // are copied because the QDrag owns its mime data, and the drop below happens after the runner
    // has returned.
    palette.setDragRunner([&](QDrag* drag, auto...) {
        carried = std::make_unique<QMimeData>();
        for (const QString& format : drag->mimeData()->formats())
            carried->setData(format, drag->mimeData()->data(format));
    });
    PaletteItem* item = palette.itemFor("led");
    ASSERT_NE(item, nullptr);
    QTest::mousePress(item, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Built by hand because a held move must report the left button in its buttons state while no
    // button changed. The move from (5, 5) to (40, 20) covers 35 + 15 = 50 pixels, well above Qt's
    // default drag distance of 10.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 20), item->mapToGlobal(QPointF(40, 20)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(item, &move);
    ASSERT_NE(carried, nullptr) << "the palette started no drag";

    ASSERT_TRUE(drop(carried.get(), at(103, 97)));
    ASSERT_EQ(store.state().components->size(), 1u);
    const Component& led = store.state().components->front();
    EXPECT_EQ(led.type, "led");
    // Positions snap to the nearest multiple of 40: 103 / 40 is about 2.6 and rounds to 3, giving
    // 120, while 97 / 40 is about 2.4 and rounds to 2, giving 80.
    EXPECT_EQ(led.x, 120);
    EXPECT_EQ(led.y, 80);
    EXPECT_EQ(store.state().selectedId, led.id);
}

TEST_F(CanvasViewTest, DropsWithoutAKnownPartTypeAddNothing) {
    struct Case {
        const char* format;
        QByteArray value;
    };
    // The first two rows fail on their content. The last carries "led", which the previous test
    // drops successfully, so only its format can be the reason for refusal.
    const Case cases[] = {
        {MIME, ""},
        {MIME, "flux-capacitor"},
        {"text/plain", "led"},
    };
    for (const Case& c : cases) {
        QMimeData data;
        data.setData(c.format, c.value);
        EXPECT_FALSE(drop(&data, at(200, 200))) << c.format << " " << c.value.constData();
    }
    EXPECT_TRUE(store.state().components->empty());
}

TEST_F(CanvasViewTest, TwoPressesOnTerminalsMakeAWire) {
    const std::string battery = store.addComponent("battery", 200, 200);
    const std::string resistor = store.addComponent("resistor", 400, 200);
    // Adding a part selects it, so the selection is cleared here; otherwise the check that
    // starting a wire selects nothing could not hold.
    store.selectComponent(std::nullopt);
    const Terminal plus = part(battery).terminals.at(1);
    const Terminal in = part(resistor).terminals.at(0);

    press(at(plus));
    ASSERT_TRUE(view->pendingWire().has_value());
    EXPECT_EQ(view->pendingWire()->fromTerminalId, plus.id);
    EXPECT_FALSE(store.state().selectedId.has_value()) << "starting a wire selects nothing";

    // Within 8 pixels of another terminal the loose end jumps onto it.
    moveFree(at(in.x + 5, in.y - 4));
    // The offset (5, -4) is about 6.4 pixels long, inside the radius of 8, so the loose end
    // reports the terminal's exact position and not the pointer's.
    EXPECT_EQ(view->pendingWire()->looseEnd, QPointF(in.x, in.y));
    moveFree(at(300, 300));
    EXPECT_EQ(view->pendingWire()->looseEnd, QPointF(300, 300));

    // The second press need not be exact either: (3, 3) is about 4.2 pixels away. The wire keeps
    // the press order, with the first terminal as its start.
    press(at(in.x + 3, in.y + 3));
    EXPECT_FALSE(view->pendingWire().has_value());
    ASSERT_EQ(store.state().wires->size(), 1u);
    EXPECT_EQ(store.state().wires->front().fromTerminal, plus.id);
    EXPECT_EQ(store.state().wires->front().toTerminal, in.id);
}

TEST_F(CanvasViewTest, PendingWireFollowsThePointerOverOtherWidgetsOfTheWindow) {
    const std::string battery = store.addComponent("battery", 200, 200);
    auto* button = new QPushButton("Elsewhere");
    window->layout()->addWidget(button);
    window->show();
    press(at(part(battery).terminals.at(1)));
    ASSERT_TRUE(view->pendingWire().has_value());

    const QPoint local(5, 5);
    // The move is delivered to the button, not the view, and no mouse button is held, since a
    // pending wire outlives the press that began it.
    QMouseEvent move(QEvent::MouseMove, local, button->mapToGlobal(local), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &move);
    // The expected point goes from button to global to view to canvas coordinates. The window is
    // shown beforehand so that the layout has placed both widgets.
    EXPECT_EQ(view->pendingWire()->looseEnd,
              view->toCanvas(QPointF(view->mapFromGlobal(button->mapToGlobal(local)))));
}

TEST_F(CanvasViewTest, ReleasingOverATerminalMakesNoWire) {
    const std::string battery = store.addComponent("battery", 200, 200);
    const std::string resistor = store.addComponent("resistor", 400, 200);
    const Terminal plus = part(battery).terminals.at(1);
    const Terminal in = part(resistor).terminals.at(0);

    // Press and release are sent separately so that a held move to the second terminal fits
    // between them, as in a drag gesture.
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at(plus));
    moveHeld(at(in));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at(in));
    EXPECT_TRUE(store.state().wires->empty());
    EXPECT_TRUE(view->pendingWire().has_value()) << "the wire waits for a second press";
}

TEST_F(CanvasViewTest, SecondPressAwayFromAnotherTerminalCancelsTheWire) {
    const std::string battery = store.addComponent("battery", 200, 200);
    const std::string resistor = store.addComponent("resistor", 400, 320);
    const std::string selected = store.state().selectedId.value();
    const Terminal plus = part(battery).terminals.at(1);

    struct Case {
        const char* where;
        QPoint point;
    };
    const Case cases[] = {
        {"the start terminal", at(plus)},
        {"empty canvas", at(700, 500)},
        {"a part's body", at(400, 320)},
    };
    // Each pass needs the previous wire to be gone, because a wire still pending would turn the
    // pass's first press into a second one.
    for (const Case& c : cases) {
        press(at(plus));
        ASSERT_TRUE(view->pendingWire().has_value()) << c.where;
        press(c.point);
        EXPECT_FALSE(view->pendingWire().has_value()) << c.where;
        EXPECT_TRUE(store.state().wires->empty()) << c.where;
        // An ordinary press on empty canvas clears the selection, but the press that cancels a
        // wire is used up by the cancelling and leaves it alone.
        EXPECT_EQ(store.state().selectedId, selected) << c.where;
        EXPECT_FALSE(view->dragging()) << c.where;
    }
}

TEST_F(CanvasViewTest, PressOnATerminalOverAnotherPartStartsAWireNotADrag) {
    const std::string under = store.addComponent("resistor", 200, 200);
    const std::string over = store.addComponent("resistor", 240, 200);
    store.selectComponent(std::nullopt);
    // The upper part's terminal 0 lies on the lower part's body.
    const Terminal t = part(over).terminals.at(0);
    // Guards the geometry the test relies on: with the lower part at x = 200, the terminal must
    // lie strictly between 160 and 240. If part sizes change, the test stops here instead of
    // passing without an overlap.
    ASSERT_TRUE(part(under).x - 40 < t.x && t.x < part(under).x + 40);

    // The button stays down, so the drag check below cannot pass merely because a release ended
    // the drag.
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at(t));
    EXPECT_TRUE(view->pendingWire().has_value());
    EXPECT_FALSE(view->dragging());
    EXPECT_FALSE(store.state().selectedId.has_value());
}

TEST_F(CanvasViewTest, ClickSelectsWithoutAnUndoEntryAndAClickOnAWireSelectsIt) {
    const std::string resistor = store.addComponent("resistor", 200, 200);
    const std::string battery = store.addComponent("battery", 600, 200);
    store.addWire(part(resistor).terminals.at(1).id, part(battery).terminals.at(0).id);
    store.selectComponent(std::nullopt);
    // Taken after the setup, since adding parts and wires makes undo entries of its own.
    const std::size_t undoDepth = store.state().past.size();

    press(at(205, 205));
    EXPECT_EQ(store.state().selectedId, resistor);
    EXPECT_EQ(store.state().past.size(), undoDepth);

    // A wire away from parts and terminals is selected on its own.
    press(at(400, 200));
    // selectedId names a part only; a selected wire appears in selection.wireIds while selectedId
    // stays empty.
    EXPECT_FALSE(store.state().selectedId.has_value());
    EXPECT_EQ(store.state().selection.wireIds,
              std::vector<std::string>{store.state().wires->front().id});
    EXPECT_EQ(store.state().past.size(), undoDepth);

    // Empty canvas clears the selection.
    press(at(400, 400));
    EXPECT_TRUE(store.state().selection.empty());
}

TEST_F(CanvasViewTest, ADragIsOneUndoEntryAndCtrlZUndoesIt) {
    const std::string id = store.addComponent("resistor", 200, 200);
    const std::size_t undoDepth = store.state().past.size();

    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at(210, 205));
    // Nine held moves, with dx running 3, 18, ... 123. The last has dx / 2 = 61 by integer
    // division and so ends at (333, 266), where the release follows.
    for (int dx = 3; dx <= 123; dx += 15) moveHeld(at(210 + dx, 205 + dx / 2));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at(333, 266));

    // Moving the part by (123, 61) from (200, 200) gives (323, 261), which snaps to (320, 280) on
    // the 40-pixel grid.
    EXPECT_EQ(part(id).x, 320);
    EXPECT_EQ(part(id).y, 280);
    EXPECT_EQ(store.state().past.size(), undoDepth + 1);
    EXPECT_FALSE(view->dragging());
    EXPECT_FALSE(store.inTransaction());

    // One undo must return to the starting point, not to a position from one of the moves in
    // between.
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(part(id).x, 200);
    EXPECT_EQ(part(id).y, 200);

    // Both redo combinations bring it back; Ctrl+Y with Shift too.
    struct Redo {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Redo redos[] = {{Qt::Key_Y, Qt::ControlModifier},
                          {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
                          {Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier}};
    // Every pass redoes and then undoes again, which leaves the same redo step available for the
    // next key combination.
    for (const Redo& r : redos) {
        QTest::keyClick(view, r.key, r.modifiers);
        EXPECT_EQ(part(id).x, 320);
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(part(id).x, 200);
    }
}

TEST_F(CanvasViewTest, TheSmallestMovementOfAHeldPartOpensTheTransaction) {
    store.addComponent("resistor", 200, 200);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at(200, 200));
    EXPECT_FALSE(store.inTransaction()) << "a press alone is a click, not a drag";
    // One pixel is far below half a grid step, so the snapped position is still 200. The pointer's
    // movement opens the transaction, not a change of grid position.
    moveHeld(at(201, 200));
    EXPECT_TRUE(store.inTransaction());
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at(201, 200));
    EXPECT_FALSE(store.inTransaction());
}

TEST_F(CanvasViewTest, UndoKeysWorkFromAnyWidgetOfTheWindowButInputControls) {
    struct Case {
        const char* name;
        // A factory, so that each control is created in its own pass and can be deleted at the end
        // of it.
        std::function<QWidget*()> make;
        bool undoes;
    };
    const Case cases[] = {
        {"button", [] { return new QPushButton("Press"); }, true},
        {"text field", [] { return new QLineEdit("abc"); }, false},
        {"number field", [] { return new QSpinBox; }, false},
        {"check box", [] { return new QCheckBox("On"); }, false},
        {"slider", [] { return new QSlider(Qt::Horizontal); }, false},
        {"text area", [] { return new QPlainTextEdit("void setup() {}"); }, false},
    };
    window->show();
    for (const Case& c : cases) {
        QWidget* control = c.make();
        window->layout()->addWidget(control);
        control->setFocusPolicy(Qt::StrongFocus);
        window->activateWindow();
        control->setFocus();
        // Lets pending layout, activation and focus events arrive before the key is sent.
        QApplication::processEvents();

        store.addComponent("resistor", 200, 200);
        // Counted anew in each pass, because parts whose undo was left to an input control stay in
        // the circuit and pile up.
        const std::size_t parts = store.state().components->size();
        QTest::keyClick(control, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(store.state().components->size(), c.undoes ? parts - 1 : parts) << c.name;
        delete control;
    }
}

TEST_F(CanvasViewTest, CtrlZInATextFieldUndoesItsTypingNotTheCircuit) {
    auto* field = new QLineEdit;
    window->layout()->addWidget(field);
    window->show();
    field->setFocus();
    // Gives the circuit something to undo, so a part count still at 1 shows that the key stayed
    // with the field.
    store.addComponent("resistor", 200, 200);

    QTest::keyClicks(field, "220");
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(store.state().components->size(), 1u);
    // QLineEdit merges consecutive typing into one undo step, so a single Ctrl+Z removes all three
    // digits.
    EXPECT_EQ(field->text(), "");
}

TEST_F(CanvasViewTest, TimerTicksPushSnapshotsAndPauseWhileViewingThePast) {
    // Time comes from the manual clock and tick() is called directly. Snapshots are stamped with
    // clock time, 250 and then 250 + 100 = 350, whatever the timer period is.
    clock.advance(250);
    view->tick();
    clock.advance(100);
    view->tick();
    ASSERT_EQ(history.state().snapshots.size(), 2u);
    EXPECT_EQ(history.state().snapshots[0]->tMs, 250);
    EXPECT_EQ(history.state().snapshots[1]->tMs, 350);
    EXPECT_EQ(history.state().snapshots[1]->solveResult, store.state().solveResult);

    // Any set scrub index counts as viewing the past, and from then on a tick neither adds a
    // snapshot nor replaces the store's solve result.
    history.setScrubIndex(0);
    const auto published = store.state().solveResult;
    clock.advance(100);
    view->tick();
    EXPECT_EQ(history.state().snapshots.size(), 2u);
    EXPECT_EQ(store.state().solveResult, published) << "no tick while the past is viewed";

    // Another circuit on screen starts an empty, live history.
    store.addCircuit("Circuit 2");
    EXPECT_TRUE(history.state().snapshots.empty());
    EXPECT_FALSE(history.state().scrubIndex.has_value());
}

TEST_F(CanvasViewTest, TheRealTimerTicksAndFollowsTheSpeedSetting) {
    store.updateSettings(SettingsPatch{.simSpeed = std::string("fast")});
    EXPECT_EQ(view->simulationPeriodMs(), 50);
    EXPECT_TRUE(view->simulationTimerActive());
    // qWaitFor runs the event loop, so the real timer can fire, and returns as soon as two
    // snapshots exist. Two periods take about 100 ms; the 5000 ms limit only leaves room for slow
    // machines.
    EXPECT_TRUE(QTest::qWaitFor([&] { return history.state().snapshots.size() >= 2; }, 5000));

    store.updateSettings(SettingsPatch{.simSpeed = std::string("slow")});
    EXPECT_EQ(view->simulationPeriodMs(), 200);
}

TEST_F(CanvasViewTest, UndoingAwayTheWiresStartPartEndsThePendingWire) {
    const std::string battery = store.addComponent("battery", 200, 200);
    press(at(part(battery).terminals.at(1)));
    ASSERT_TRUE(view->pendingWire().has_value());
    // Starting a wire adds no undo entry, so this undo reaches the adding of the battery. The
    // pending wire refers to a terminal of that part and must not outlive it.
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(store.state().components->empty());
    EXPECT_FALSE(view->pendingWire().has_value());
}

}  // namespace
}  // namespace voltaro
