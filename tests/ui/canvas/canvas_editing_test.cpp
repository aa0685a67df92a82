/*
 * Drives the canvas view with synthetic mouse and key events and checks what they do to the
 * circuit store: selection, parts, wires and undo history. The fixture builds one small circuit,
 * and its helpers send events at widget points that at() derives from canvas pixels. The editing
 * scenarios sit in one table whose entries act and then check, with undo restoring the circuit
 * between them. Keyboard layouts, the clipboard, delete confirmation and momentary buttons have
 * tests of their own, since they need special event data, a second circuit, a changed setting or
 * an extra part. The expected positions lie on a grid of 40.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSignalSpy>

#include <functional>
#include <set>

#include "canvas/canvas_fixture.h"
#include "shell_fixture.h"
#include "ui/canvas/canvas_clipboard.h"
#include "ui/canvas/canvas_interaction.h"

namespace voltaro {
namespace {

// Two resistors in a row joined by a wire, and a switch below them.
class CanvasEditingTest : public CanvasViewTest {
  public:
    // The window gets its size and is shown before any point is mapped, because at() depends on
    // the view's zoom and scroll. The parts take indexes 0, 1 and 2 of the component list, so a
    // copy made later is found from index 3 on. The wire's id is read back from the end of the
    // wire list, and the selection is cleared so that a test starts with nothing selected.
    CanvasEditingTest() {
        window->resize(1000, 700);
        window->show();
        a = store.addComponent("resistor", 200, 200);
        b = store.addComponent("resistor", 400, 200);
        sw = store.addComponent("switch", 200, 400);
        store.addWire(part(a).terminals[1].id, part(b).terminals[0].id);
        wire = store.state().wires->back().id;
        store.selectComponent(std::nullopt);
        view->setFocus();
    }

    // Presses, moves in four quarters and releases. The product comes before the division, so the
    // fourth move lands exactly on the end point: a drag of 80 pixels passes 20, 40, 60 and 80.
    // The modifiers go with the press and the release, while the moves from moveHeld carry none.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mousePress(view, Qt::LeftButton, modifiers, from);
        for (int step = 1; step <= 4; ++step) moveHeld(from + (to - from) * step / 4);
        QTest::mouseRelease(view, Qt::LeftButton, modifiers, to);
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(view, static_cast<Qt::Key>(k), modifiers);
    }
    // A set, so that comparisons don't depend on the order in which parts were selected.
    std::set<std::string> selectedParts() const {
        const auto& ids = store.state().selection.componentIds;
        return {ids.begin(), ids.end()};
    }

    std::string a, b, sw, wire;
};

TEST_F(CanvasEditingTest, SequencesOfKeysAndPointerLeaveTheStoreAsExpected) {
    // run performs the input and may check states on the way; check looks at the state after its
    // last event. A failed ASSERT leaves just the lambda it stands in, so check still runs after a
    // run that stopped early.
    struct Case {
        const char* what;
        std::function<void(CanvasEditingTest&)> run;
        std::function<void(CanvasEditingTest&)> check;
    };
    const Case cases[] = {
        {"click a wire, Delete, then Ctrl+Z",
         [](CanvasEditingTest& t) {
             // Halfway between the resistors at 200 and 400, so the press meets the wire and no
             // part. The next line stops the case if the wire was not hit, since Delete would then
             // prove nothing.
             t.press(t.at(300, 200));
             ASSERT_EQ(t.store.state().selection.wireIds, std::vector<std::string>{t.wire});
             // Counted after the click, so the comparison below covers the deletion alone.
             const std::size_t steps = t.store.state().past.size();
             t.key(Qt::Key_Delete);
             ASSERT_TRUE(t.store.state().wires->empty());
             EXPECT_EQ(t.store.state().past.size(), steps + 1);
             t.key(Qt::Key_Z, Qt::ControlModifier);
         },
         [](CanvasEditingTest& t) { EXPECT_EQ(t.store.state().wires->size(), 1u); }},
        {"Backspace deletes a selected part and its wire",
         [](CanvasEditingTest& t) {
             t.press(t.at(200, 205));
             t.key(Qt::Key_Backspace);
         },
         [](CanvasEditingTest& t) {
             // Three parts less one leaves two, and the wire goes too because it ended on the
             // deleted part.
             EXPECT_EQ(t.store.state().components->size(), 2u);
             EXPECT_TRUE(t.store.state().wires->empty());
         }},
        {"rubber band over both resistors, drag one, then undo once",
         [](CanvasEditingTest& t) {
             // The band spans x 120 to 460 and y 150 to 250. That takes in the resistors at (200,
             // 200) and (400, 200) with their wire, but not the switch at y 400.
             t.drag(t.at(120, 150), t.at(460, 250));
             EXPECT_EQ(t.selectedParts(), (std::set<std::string>{t.a, t.b}));
             EXPECT_EQ(t.store.state().selection.wireIds, std::vector<std::string>{t.wire});
             EXPECT_FALSE(t.view->rubberBand().has_value());
             const std::size_t steps = t.store.state().past.size();
             // Dragging one selected part by (80, 80) has to carry the other along: a goes from x
             // 200 to 280 and b from 400 to 480. Both moves count as one undo step, so the single
             // Ctrl+Z below puts both back.
             t.drag(t.at(200, 205), t.at(280, 285));
             EXPECT_EQ(t.part(t.a).x, 280);
             EXPECT_EQ(t.part(t.b).x, 480);
             EXPECT_EQ(t.part(t.b).y, 280);
             EXPECT_EQ(t.part(t.sw).y, 400) << "the switch was not selected";
             EXPECT_EQ(t.store.state().past.size(), steps + 1);
             t.key(Qt::Key_Z, Qt::ControlModifier);
         },
         [](CanvasEditingTest& t) {
             EXPECT_EQ(t.part(t.a).x, 200);
             EXPECT_EQ(t.part(t.b).x, 400);
             EXPECT_EQ(t.part(t.b).y, 200);
         }},
        {"Shift+click and Ctrl+click add and remove",
         [](CanvasEditingTest& t) {
             t.press(t.at(200, 205));
             QTest::mouseClick(t.view, Qt::LeftButton, Qt::ShiftModifier, t.at(200, 405));
             QTest::mouseClick(t.view, Qt::LeftButton, Qt::ControlModifier, t.at(400, 205));
             EXPECT_EQ(t.selectedParts(), (std::set<std::string>{t.a, t.b, t.sw}));
             // With three parts selected there is no single selected part, so selectedId is empty
             // while componentIds holds all three.
             EXPECT_FALSE(t.store.state().selectedId.has_value());
             // A Shift+click on a part that is already selected takes it out again, leaving b and
             // the switch.
             QTest::mouseClick(t.view, Qt::LeftButton, Qt::ShiftModifier, t.at(200, 205));
         },
         [](CanvasEditingTest& t) {
             EXPECT_EQ(t.selectedParts(), (std::set<std::string>{t.b, t.sw}));
         }},
        {"Ctrl+A then Delete removes everything in one step",
         [](CanvasEditingTest& t) {
             t.key(Qt::Key_A, Qt::ControlModifier);
             // Three parts and one wire. They are deleted as one step, so one Ctrl+Z has to bring
             // back all four.
             EXPECT_EQ(t.store.state().selection.size(), 4u);
             t.key(Qt::Key_Delete);
             EXPECT_TRUE(t.store.state().components->empty());
             t.key(Qt::Key_Z, Qt::ControlModifier);
         },
         [](CanvasEditingTest& t) {
             EXPECT_EQ(t.store.state().components->size(), 3u);
             EXPECT_EQ(t.store.state().wires->size(), 1u);
         }},
        {"a run of arrow keys is one undo step",
         [](CanvasEditingTest& t) {
             t.press(t.at(200, 205));
             const std::size_t steps = t.store.state().past.size();
             // One key press moves the part by 40: three to the right give 200 + 120 = 320, and
             // one down gives 240. A change of direction doesn't end the run.
             for (int i = 0; i < 3; ++i) t.key(Qt::Key_Right);
             t.key(Qt::Key_Down);
             EXPECT_EQ(t.part(t.a).x, 320);
             EXPECT_EQ(t.part(t.a).y, 240);
             t.key(Qt::Key_R);  // ends the run: another step
             EXPECT_EQ(t.store.state().past.size(), steps + 2);
             // The first undo takes back the turn, the second the whole run of four moves.
             t.key(Qt::Key_Z, Qt::ControlModifier);
             t.key(Qt::Key_Z, Qt::ControlModifier);
         },
         [](CanvasEditingTest& t) {
             EXPECT_EQ(t.part(t.a).x, 200);
             EXPECT_EQ(t.part(t.a).y, 200);
             // The run must not leave its transaction open after it has been undone.
             EXPECT_FALSE(t.store.inTransaction());
         }},
        {"R turns clockwise, Shift+R back",
         [](CanvasEditingTest& t) {
             t.press(t.at(400, 205));
             t.key(Qt::Key_R);
             EXPECT_EQ(t.part(t.b).rotation, 90);
             // The first Shift+R goes from 90 back to 0, the second passes below 0 and wraps to
             // 270.
             t.key(Qt::Key_R, Qt::ShiftModifier);
             t.key(Qt::Key_R, Qt::ShiftModifier);
         },
         [](CanvasEditingTest& t) { EXPECT_EQ(t.part(t.b).rotation, 270); }},
        {"Escape cancels a pending wire and clears the selection",
         [](CanvasEditingTest& t) {
             t.press(t.at(200, 205));
             // A press on a terminal starts a wire, where a press on a body selects the part.
             // After Escape the press on b's terminal must not complete the wire from the switch,
             // so the wire count stays at 1 and a new pending wire begins.
             t.press(t.at(t.part(t.sw).terminals[0]));
             ASSERT_TRUE(t.view->pendingWire().has_value());
             t.key(Qt::Key_Escape);
             t.press(t.at(t.part(t.b).terminals[1]));
         },
         [](CanvasEditingTest& t) {
             EXPECT_TRUE(t.store.state().selection.empty());
             EXPECT_EQ(t.store.state().wires->size(), 1u) << "the second press starts anew";
             EXPECT_TRUE(t.view->pendingWire().has_value());
         }},
        {"Space toggles a selected switch, Enter back",
         [](CanvasEditingTest& t) {
             // The starting state is read and not assumed, and a missing property counts as open.
             // The case then holds whichever way a new switch is set.
             const bool was = t.part(t.sw).properties.value("closed", false);
             t.press(t.at(200, 405));
             t.key(Qt::Key_Space);
             EXPECT_EQ(t.part(t.sw).properties.value("closed", false), !was);
             t.key(Qt::Key_Return);
             EXPECT_EQ(t.part(t.sw).properties.value("closed", false), was);
         },
         [](CanvasEditingTest& t) { EXPECT_FALSE(t.store.inTransaction()); }},
        {"Ctrl+D duplicates the selection one grid step away",
         [](CanvasEditingTest& t) {
             t.drag(t.at(120, 150), t.at(460, 250));
             t.key(Qt::Key_D, Qt::ControlModifier);
         },
         [](CanvasEditingTest& t) {
             ASSERT_EQ(t.store.state().components->size(), 5u);
             EXPECT_EQ(t.store.state().wires->size(), 2u);
             // The copies follow the three originals, so index 3 is the first copy: from (200,
             // 200), one step of 40 each way gives (240, 240). The wire between the two resistors
             // is copied as well, hence two wires.
             const Component& copy = t.store.state().components->at(3);
             EXPECT_EQ(copy.x, 240);
             EXPECT_EQ(copy.y, 240);
             EXPECT_EQ(t.store.state().selection.componentIds.size(), 2u);
         }},
    };
    // The cases share one store, so each must leave the circuit as it found it. Escape drops a
    // pending wire and the selection, then undo runs until the content matches the start or no
    // step is left. The assertion ends the test if that fails, because later cases would start
    // from the wrong circuit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the fixture's circuit.
        const Circuit start = store.getCircuit();
        c.run(*this);
        c.check(*this);
        key(Qt::Key_Escape);
        while (!store.state().past.empty() && !store.getCircuit().sameContent(start)) store.undo();
        ASSERT_TRUE(store.getCircuit().sameContent(start)) << "undo returns to the start";
        view->setFocus();
    }
}

TEST_F(CanvasEditingTest, CtrlZUndoesOnANonLatinLayout) {
    // A Cyrillic layout: the key marked Z gives "я"; the scan code is the one of Z on X11.
    struct Case {
        const char* what;
        int key;
        quint32 scanCode;
        quint32 virtualKey;
        QString text;
    };
    const Case cases[] = {
        {"Cyrillic ya on the Z key", 0x42f, 52, 0x6d1, QStringLiteral("я")},
        {"Greek zeta on the Z key", 0x396, 52, 0x7f6, QStringLiteral("ζ")},
    };
    // Each round adds an LED to have something to undo; its removal shows that the shortcut
    // worked. The local event named press hides the fixture's press() until the end of the loop
    // body.
    for (const Case& c : cases) {
        store.addComponent("led", 600, 400);
        const std::size_t parts = store.state().components->size();
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::ControlModifier, c.scanCode, c.virtualKey, 0,
                        c.text);
        EXPECT_EQ(latinKey(press), Qt::Key_Z) << c.what;
        QApplication::sendEvent(view, &press);
        EXPECT_EQ(store.state().components->size(), parts - 1) << c.what;
    }
    // R on the key marked R of a Cyrillic layout ("к") turns the selected part.
    press(at(400, 205));
    // The event carries the Cyrillic letter as its key, so the turn to 90 can come only from the
    // scan code or the native key.
    QKeyEvent r(QEvent::KeyPress, 0x41a, Qt::NoModifier, 27, 0x6cb, 0, QStringLiteral("к"));
    QApplication::sendEvent(view, &r);
    EXPECT_EQ(part(b).rotation, 90);
    // A Latin key keeps its meaning wherever the layout puts it (Z on a German keyboard).
    QKeyEvent german(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, 29, 'z', 0,
                     QStringLiteral("z"));
    // The scan code here is 29 and not the 52 of the cases above, yet the key already says Z. The
    // position must not override a key that is Latin.
    EXPECT_EQ(latinKey(german), Qt::Key_Z);
}

TEST_F(CanvasEditingTest, CopyInOneCircuitPastesInAnotherWithNewIdsAndItsWires) {
    view->move(0, 0);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at(200, 205));
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, at(400, 205));
    key(Qt::Key_C, Qt::ControlModifier);
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(mime->hasFormat(QStringLiteral("application/json")));
    EXPECT_TRUE(mime->text().contains(QStringLiteral("\"version\": 2")));

    store.addCircuit("Circuit 2");
    // The new circuit is open and empty, so the parts counted below come from the paste.
    ASSERT_TRUE(store.state().components->empty());
    // The pointer is away from the canvas: the copy lands one grid step from the original.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
    view->setFocus();
    key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(store.state().components->size(), 2u);
    ASSERT_EQ(store.state().wires->size(), 1u);
    const Component& first = store.state().components->at(0);
    const Component& second = store.state().components->at(1);
    EXPECT_NE(first.id, a);
    EXPECT_NE(second.id, b);
    EXPECT_EQ(first.x, 240);
    EXPECT_EQ(first.y, 240);
    const Wire& copied = store.state().wires->front();
    // The pasted wire has to join the new parts, from terminal 1 of the first to terminal 0 of the
    // second, as the original joined a and b.
    EXPECT_EQ(copied.fromTerminal, first.terminals[1].id);
    EXPECT_EQ(copied.toTerminal, second.terminals[0].id);

    // A second paste of the same text lands one step further; under the pointer it centres there.
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(store.state().components->at(2).x, 280);
    moveFree(at(600, 520));
    key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(store.state().components->size(), 6u);
    // The pair keeps its spacing of 200. Centring exactly on 600 would give x 500 and 700, which
    // are off the grid of 40, so the parts land at 520 and 720.
    EXPECT_EQ(store.state().components->at(4).x, 520);
    EXPECT_EQ(store.state().components->at(4).y, 520);
    EXPECT_EQ(store.state().components->at(5).x, 720);

    // Cut removes the parts and leaves them on the clipboard.
    key(Qt::Key_X, Qt::ControlModifier);
    // The paste leaves its two parts selected, so cutting takes the six parts to four.
    EXPECT_EQ(store.state().components->size(), 4u);
    EXPECT_TRUE(circuitFromClipboardText(QGuiApplication::clipboard()->text().toStdString()));
}

TEST_F(CanvasEditingTest, PastingTextThatIsNoCircuitChangesNothingAndSaysSo) {
    QSignalSpy notices(view, &CanvasView::noticeRequested);
    const QString texts[] = {QStringLiteral("hello"), QStringLiteral("{\"version\": 2}"),
                             QStringLiteral("{\"circuits\": []}"), QString()};
    for (const QString& text : texts) {
        QGuiApplication::clipboard()->setText(text);
        // Taken anew for each text, so a failure is reported with the text that caused it.
        const auto before = store.state().components;
        const std::size_t steps = store.state().past.size();
        key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(store.state().components, before) << text.toStdString();
        EXPECT_EQ(store.state().past.size(), steps);
    }
    // One notice for each of the four texts, the empty one included. The first argument of the
    // first signal is the message.
    ASSERT_EQ(notices.size(), 4);
    EXPECT_EQ(notices.front().front().toString(), QString::fromUtf8(CanvasView::NOTHING_TO_PASTE));
}

TEST_F(CanvasEditingTest, DeletingASelectionAsksOnceWhenConfirmationIsOn) {
    SettingsPatch patch;
    patch.confirmBeforeDelete = true;
    store.updateSettings(patch);
    const std::size_t steps = store.state().past.size();
    key(Qt::Key_A, Qt::ControlModifier);
    {
        // The answerer is in place before the key press that brings up the question. Its block
        // ends before the second one is made, so each question meets one answer.
        testing::ConfirmationAnswerer cancel(QMessageBox::Cancel);
        key(Qt::Key_Delete);
        EXPECT_TRUE(cancel.asked());
        EXPECT_EQ(cancel.message(), QStringLiteral("Delete the 4 selected items?"));
    }
    // Cancelling keeps the selection too: the second Delete works without another Ctrl+A.
    EXPECT_EQ(store.state().components->size(), 3u);
    {
        testing::ConfirmationAnswerer ok(QMessageBox::Ok);
        key(Qt::Key_Delete);
        EXPECT_TRUE(ok.asked());
    }
    EXPECT_TRUE(store.state().components->empty());
    EXPECT_EQ(store.state().past.size(), steps + 1) << "one step for the whole selection";
}

TEST_F(CanvasEditingTest, HoldingThePointerOnAPushbuttonClosesItWhileHeld) {
    const std::string button = store.addComponent("pushbutton", 600, 400);
    const std::size_t steps = store.state().past.size();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at(600, 405));
    // The fallback is the opposite of what is expected, here and after the release, so a missing
    // property fails the check instead of passing it.
    EXPECT_TRUE(part(button).properties.value("closed", false));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at(600, 405));
    EXPECT_FALSE(part(button).properties.value("closed", true));
    EXPECT_EQ(store.state().past.size(), steps) << "a momentary press is no edit";
    // Dragging it moves it, open.
    drag(at(600, 405), at(680, 405));
    EXPECT_EQ(part(button).x, 680);
    EXPECT_FALSE(part(button).properties.value("closed", true));
}

}  // namespace
}  // namespace voltaro
