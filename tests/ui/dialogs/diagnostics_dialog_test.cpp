/*
 * Opens the diagnostics dialog in the real window, edits the circuit through the store and checks
 * that the finding boxes follow. The store is changed while the dialog stays open, and the boxes
 * are read right after the call, without running the event loop, so the dialog has to update
 * within the store's change. Findings about wiring appear at once, while the one about a resistor
 * out of range needs a simulation tick. Clicks and keys on a box go the other way and change the
 * store's selection.
 */
#include <QLabel>
#include <QVBoxLayout>

#include "dialog_fixture.h"
#include "ui/dialogs/diagnostics_dialog.h"

namespace voltaro::testing {
namespace {

using DiagnosticsDialogTest = DialogTest;

QStringList boxTexts(const DiagnosticsDialog& dialog) {
    QStringList texts;
    // Keeps the order of the boxes, which the comparison with a whole list relies on.
    for (FindingBox* box : dialog.boxes()) texts << box->text();
    return texts;
}

// Returns a copy of the id, which stays valid whatever later edits do to the store's components.
// An unknown part gives an empty string.
std::string terminalOf(const CircuitStore& store, const std::string& part, std::size_t index) {
    for (const Component& c : *store.state().components) {
        if (c.id == part) return c.terminals.at(index).id;
    }
    return {};
}

TEST_F(DiagnosticsDialogTest, FollowsPartsAndWiresWhileOpen) {
    openWindow();
    auto* dialog = open<DiagnosticsDialog>("Diagnostics", DialogId::Diagnostics);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->noIssuesLabel()->isVisible());
    EXPECT_EQ(dialog->noIssuesLabel()->text(), "No issues detected.");
    // An empty circuit has no power source either, yet this is not reported until there is a part
    // to drive.
    EXPECT_TRUE(dialog->boxes().empty());

    const std::string resistor = store->addComponent("resistor", 200, 200);
    EXPECT_FALSE(dialog->noIssuesLabel()->isVisible());
    EXPECT_EQ(boxTexts(*dialog),
              QStringList({"ℹ This circuit has no power source (battery, solar cell, current "
                           "source, or ESP32) yet, so nothing will be driven.",
                           "ℹ Resistor 1 isn't wired to anything yet."}));

    // A battery with its two terminals joined: the short is an error, and the battery is no
    // longer unwired.
    const std::string battery = store->addComponent("battery", 400, 200);
    // The battery now counts as a power source, so the circuit-wide finding goes as well. What
    // remains is the unwired resistor and the short.
    store->addWire(terminalOf(*store, battery, 0), terminalOf(*store, battery, 1));
    const auto boxes = dialog->boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0]->finding().id, "unwired-" + resistor);
    EXPECT_EQ(boxes[1]->text(),
              "⛔ Battery 1 is short-circuited -- its two terminals are wired directly together.");
    EXPECT_EQ(boxes[1]->property("severity").toString(), "error");

    // The findings themselves, which the AI explanation reads, keep the type keys.
    EXPECT_EQ(boxes[1]->finding().message.rfind("battery is short-circuited", 0), 0u);
    // Names follow the circuit: a second resistor is "Resistor 2" until the first goes.
    const std::string second = store->addComponent("resistor", 200, 400);
    EXPECT_TRUE(boxTexts(*dialog).contains("ℹ Resistor 2 isn't wired to anything yet."));
    store->deleteComponent(resistor);
    EXPECT_TRUE(boxTexts(*dialog).contains("ℹ Resistor 1 isn't wired to anything yet."));
    store->deleteComponent(second);
    store->deleteComponent(battery);
    EXPECT_TRUE(dialog->noIssuesLabel()->isVisible());
    EXPECT_TRUE(dialog->boxes().empty());
    screenshot("dialog-diagnostics-empty");
}

TEST_F(DiagnosticsDialogTest, FollowsTheSolveResultAndKeepsItsBoxesWhileFindingsStay) {
    openWindow();
    // A 47 ohm resistor as the LED's only partner is out of its 110-400 ohm range once solved.
    const std::string battery = store->addComponent("battery", 120, 200);
    const std::string resistor = store->addComponent("resistor", 280, 120);
    const std::string led = store->addComponent("led", 440, 200);
    // The value is set before the dialog opens, so this test also covers a dialog that starts on
    // an existing circuit.
    store->setProperty(resistor, "resistance", 47);
    store->addWire(terminalOf(*store, battery, 1), terminalOf(*store, resistor, 0));
    store->addWire(terminalOf(*store, resistor, 1), terminalOf(*store, led, 0));
    store->addWire(terminalOf(*store, led, 1), terminalOf(*store, battery, 0));

    auto* dialog = open<DiagnosticsDialog>("Diagnostics", DialogId::Diagnostics);
    ASSERT_NE(dialog, nullptr);
    store->tickSimulation(clock.monotonicMs());
    // Makes sure that the solver itself has marked the resistor as broken, since the finding
    // checked below rests on that result.
    ASSERT_FALSE(store->state().solveResult->brokenComponentIds.empty());
    // Left open, the resistor leaves the LED without current, which is no error.
    const auto boxes = dialog->boxes();
    ASSERT_EQ(boxes.size(), 1u) << boxTexts(*dialog).join(" | ").toStdString();
    EXPECT_EQ(boxes[0]->finding().id, "broken-resistance-" + resistor);
    EXPECT_EQ(boxes[0]->text(),
              "⚠ Resistor 1 is out of its valid resistance range at 47 Ω (valid "
              "range: 110 Ω–400 Ω) and is being treated as an open circuit.");
    screenshot("dialog-diagnostics");

    // The next ticks publish new results with the same findings: the boxes stay as they were.
    store->tickSimulation(clock.monotonicMs() + 100);
    // This compares pointers, so the boxes must be the same widgets and not new ones with equal
    // text.
    EXPECT_EQ(dialog->boxes(), boxes);

    // 220 lies within 110 to 400. The finding comes from the solve result, so the tick that
    // follows is needed to clear it.
    store->setProperty(resistor, "resistance", 220);
    store->tickSimulation(clock.monotonicMs() + 200);
    EXPECT_TRUE(dialog->boxes().empty());
    EXPECT_TRUE(dialog->noIssuesLabel()->isVisible());
}

TEST_F(DiagnosticsDialogTest, ClickOrEnterOnAFindingSelectsItsPartAndLeavesTheDialogOpen) {
    openWindow();
    const std::string first = store->addComponent("resistor", 200, 200);
    const std::string second = store->addComponent("led", 400, 200);
    // Starts with nothing selected, so that a selection seen later can only come from the box.
    store->selectComponent(std::nullopt);
    auto* dialog = open<DiagnosticsDialog>("Diagnostics", DialogId::Diagnostics);
    ASSERT_NE(dialog, nullptr);
    // Finds a box by the id of its finding, whatever its place in the list, and gives nullptr when
    // there is none. The assertion below checks all three results before they are used.
    auto boxWithId = [dialog](const std::string& id) -> FindingBox* {
        for (FindingBox* box : dialog->boxes()) {
            if (box->finding().id == id) return box;
        }
        return nullptr;
    };
    // These pointers are used across several selection changes, so the test relies on the boxes
    // surviving them. Selecting a part does not alter the findings.
    FindingBox* secondBox = boxWithId("unwired-" + second);
    FindingBox* firstBox = boxWithId("unwired-" + first);
    FindingBox* wideBox = boxWithId("no-power-source");
    ASSERT_TRUE(secondBox && firstBox && wideBox);

    QTest::mouseClick(secondBox, Qt::LeftButton);
    EXPECT_EQ(store->state().selectedId, second);
    EXPECT_EQ(window->openDialog(), DialogId::Diagnostics);

    // The key goes to the box itself, so this checks the keyboard route separately from the click.
    // The selection has to move from the second part back to the first.
    firstBox->setFocus();
    QTest::keyClick(firstBox, Qt::Key_Return);
    EXPECT_EQ(store->state().selectedId, first);

    // The circuit-wide finding names no part and changes nothing.
    QTest::mouseClick(wideBox, Qt::LeftButton);
    EXPECT_EQ(store->state().selectedId, first);
}

TEST_F(DiagnosticsDialogTest, TheExplanationBlockLiesUnderTheDivider) {
    openWindow();
    // The window fills the slot on every opening, into the fresh content.
    auto* dialog = open<DiagnosticsDialog>("Diagnostics", DialogId::Diagnostics);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QVBoxLayout*>("aiExplainSlot"), dialog->aiExplainSlot());
    // Exactly one block is expected: a second one would mean that the slot had been filled twice.
    ASSERT_EQ(dialog->aiExplainSlot()->count(), 1);
    auto* divider = dialog->findChild<QFrame*>("diagnosticsDivider");
    QWidget* block = dialog->aiExplainSlot()->itemAt(0)->widget();
    ASSERT_NE(divider, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->objectName(), "explainBlock");
    // Lets the layout place the widgets before their positions are compared.
    QApplication::processEvents();
    EXPECT_TRUE(block->isVisible());
    // Both positions are mapped into the dialog, because the block and the divider may have
    // different parents. The check after this one compares plain geometries, which holds only for
    // widgets with the same parent.
    EXPECT_GT(block->mapTo(dialog, QPoint(0, 0)).y(), divider->mapTo(dialog, QPoint(0, 0)).y());
    EXPECT_LT(dialog->findChild<QWidget*>("findingsList")->geometry().bottom(),
              divider->geometry().top());
}

}  // namespace
}  // namespace voltaro::testing
