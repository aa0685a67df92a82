/*
 * Exercises editing in CircuitStore over an in-memory key-value store: adding, moving, wiring,
 * deleting and importing parts, with undo, redo and selection. A test edits through the store's
 * methods and reads the outcome from state(), where components and wires hold the circuit and past
 * and future the undo and redo entries. An entry is the circuit as it stood before an edit, so the
 * size of past tells a recorded edit from an ignored one. No test here advances the ManualClock,
 * so nothing depends on elapsed time.
 */
#include <gtest/gtest.h>

#include "model/parts/catalog.h"
#include "state/circuit_store.h"
#include "state/manual_clock.h"
#include "state/memory_key_value_store.h"

namespace voltaro {
namespace {

class EditingTest : public ::testing::Test {
  protected:
    // One ManualClock serves as both clock arguments. initProjects runs before the test body so
    // that an empty circuit is open for the first edit.
    EditingTest() : store(kv, clock, clock) { store.initProjects(); }

    const CircuitState& state() const { return store.state(); }
    const Component& part(size_t index) const { return state().components->at(index); }
    std::string terminal(size_t partIndex, size_t terminalIndex) const {
        return part(partIndex).terminals.at(terminalIndex).id;
    }

    // kv and clock come before store because members are built in this order and the constructor
    // hands both to the store; they are also destroyed after it.
    MemoryKeyValueStore kv;
    ManualClock clock;
    CircuitStore store;
};

TEST_F(EditingTest, AddComponentSnapsSelectsAndRecordsOneEntry) {
    const std::string id = store.addComponent("led", 20, -20);
    ASSERT_EQ(state().components->size(), 1u);
    EXPECT_EQ(part(0).id, id);
    // Both coordinates lie halfway between grid points 40 apart, and halves go up: 20 becomes 40
    // and -20 becomes 0, not -40.
    EXPECT_EQ(part(0).x, 40);
    EXPECT_EQ(part(0).y, 0);
    EXPECT_EQ(state().selectedId, id);
    EXPECT_EQ(state().past.size(), 1u);
    EXPECT_TRUE(state().past[0].components->empty());
}

TEST_F(EditingTest, ADragIsOneUndoStepAndUndoPutsThePartBack) {
    store.addComponent("resistor", 80, 80);
    const std::string id = part(0).id;
    const auto terminalsBefore = part(0).terminals;
    const size_t entries = state().past.size();

    store.beginTransaction();
    // Ten moves of 40 end at 80 + 400 = 480; inside the transaction they share the one entry that
    // holds the part at 80.
    for (int step = 1; step <= 10; ++step) store.moveComponent(id, 80 + 40 * step, 80);
    store.endTransaction();

    EXPECT_EQ(part(0).x, 480);
    EXPECT_NE(part(0).terminals, terminalsBefore) << "terminals follow the part";
    EXPECT_EQ(state().past.size(), entries + 1);

    store.undo();
    EXPECT_EQ(part(0).x, 80);
    EXPECT_EQ(part(0).terminals, terminalsBefore);
    EXPECT_EQ(state().future.size(), 1u);
    store.redo();
    EXPECT_EQ(part(0).x, 480);
}

TEST_F(EditingTest, UndoInsideAnOpenDragMakesTheNextMoveANewStep) {
    store.addComponent("resistor", 80, 80);
    const std::string id = part(0).id;
    store.beginTransaction();
    store.moveComponent(id, 120, 80);
    store.undo();
    // The undo has taken off the entry of the move to 120, so this move must record one of its own
    // although the same transaction is still open. Otherwise the last undo would take back the add
    // and leave no part.
    store.moveComponent(id, 200, 80);
    store.endTransaction();
    store.undo();
    ASSERT_EQ(state().components->size(), 1u) << "undo went past the drag";
    EXPECT_EQ(part(0).x, 80);
}

TEST_F(EditingTest, ATransactionThatChangesNothingLeavesNoStep) {
    store.addComponent("resistor", 80, 80);
    store.undo();
    ASSERT_EQ(state().future.size(), 1u);
    // Opening a transaction may not push an entry or clear future by itself: the entry has to wait
    // for the first real change.
    store.beginTransaction();
    store.endTransaction();
    EXPECT_TRUE(state().past.empty());
    EXPECT_EQ(state().future.size(), 1u) << "the redo list survives a transaction with no edit";
}

TEST_F(EditingTest, MovesOutsideATransactionAreStepsOfTheirOwnAndNoOpsAreNone) {
    store.addComponent("resistor", 80, 80);
    const std::string id = part(0).id;
    store.moveComponent(id, 120, 80);
    store.moveComponent(id, 130, 90);  // snaps to where it is: nothing changes
    store.moveComponent("no-such-part", 0, 0);
    // The add and the move to 120 are the two entries; 130, 90 rounds back to 120, 80, and an
    // unknown id is ignored.
    EXPECT_EQ(state().past.size(), 2u);
}

TEST_F(EditingTest, FiftyOneEditsKeepTheLastFifty) {
    for (int i = 0; i < 51; ++i) store.addComponent("resistor", 40.0 * i, 0);
    EXPECT_EQ(state().past.size(), MAX_UNDO_ENTRIES);
    for (int i = 0; i < 60; ++i) store.undo();
    // The state before the first edit (no parts) is gone: undo stops at one part.
    EXPECT_EQ(state().components->size(), 1u);
    // An undo moves one entry from past to future, so the sum stays at the limit, here 0 + 50. The
    // last ten of the 60 undos find past empty and change nothing.
    EXPECT_EQ(state().past.size() + state().future.size(), MAX_UNDO_ENTRIES);
}

TEST_F(EditingTest, AnEditAfterUndoEmptiesRedoButSelectingDoesNot) {
    store.addComponent("resistor", 0, 0);
    store.addComponent("led", 80, 0);
    store.undo();
    ASSERT_EQ(state().future.size(), 1u);
    store.selectComponent(part(0).id);
    EXPECT_EQ(state().future.size(), 1u);
    EXPECT_EQ(state().past.size(), 1u);
    store.rotateComponent(part(0).id);
    EXPECT_TRUE(state().future.empty());
    EXPECT_EQ(part(0).rotation, 90);
}

TEST_F(EditingTest, AddWireRefusesTheSameTerminalAndAnExistingPairEitherWay) {
    store.addComponent("resistor", 0, 0);
    store.addComponent("led", 120, 0);
    const std::string a = terminal(0, 1);
    const std::string b = terminal(1, 0);
    store.addWire(a, b);
    const WireList afterFirst = state().wires;
    const size_t entries = state().past.size();

    // The direction of a wire does not count here: b to a is the same pair as a to b. A refused
    // wire leaves both the list and past as they were.
    store.addWire(b, a);
    store.addWire(a, a);
    store.addWire(a, b);
    EXPECT_EQ(state().wires, afterFirst);
    EXPECT_EQ(state().past.size(), entries);
    ASSERT_EQ(afterFirst->size(), 1u);
    EXPECT_EQ(afterFirst->at(0).fromTerminal, a);
    // Two terminals of one part may be joined.
    store.addWire(terminal(0, 0), terminal(0, 1));
    EXPECT_EQ(state().wires->size(), 2u);
}

TEST_F(EditingTest, DeletingAPartTakesExactlyItsWiresAndUndoBringsThemBack) {
    store.addComponent("battery", 0, 0);
    store.addComponent("resistor", 160, 0);
    store.addComponent("led", 320, 0);
    store.addWire(terminal(0, 0), terminal(1, 0));
    store.addWire(terminal(1, 1), terminal(2, 0));
    store.addWire(terminal(2, 1), terminal(0, 1));
    const std::string resistor = part(1).id;
    store.selectComponent(resistor);
    const Circuit before = store.getCircuit();

    store.deleteComponent(resistor);
    ASSERT_EQ(state().components->size(), 2u);
    ASSERT_EQ(state().wires->size(), 1u);
    // Indexes have shifted: with the resistor gone, part 1 is the LED, so terminal(1, 1) is where
    // the wire from LED to battery starts.
    EXPECT_EQ(state().wires->at(0).fromTerminal, terminal(1, 1));
    EXPECT_FALSE(state().selectedId);

    store.undo();
    EXPECT_TRUE(store.getCircuit().sameLists(before));
    // The restored circuit holds the selected part again, but the selection was cleared.
    EXPECT_FALSE(state().selectedId);
}

TEST_F(EditingTest, UndoKeepsTheSelectionOnlyWhileThePartExists) {
    store.addComponent("resistor", 0, 0);
    const std::string first = part(0).id;
    const std::string second = store.addComponent("led", 80, 0);
    store.rotateComponent(first);
    store.selectComponent(first);
    store.undo();  // rotation undone, part still there
    EXPECT_EQ(state().selectedId, first);
    store.selectComponent(second);
    store.undo();  // the LED goes
    EXPECT_FALSE(state().selectedId);
}

TEST_F(EditingTest, ToggleClosedAndSetProperty) {
    store.addComponent("switch", 0, 0);
    store.addComponent("resistor", 80, 0);
    const std::string sw = part(0).id;
    const std::string r = part(1).id;
    ASSERT_TRUE(isClosedBased("switch"));
    const bool initially = part(0).properties.value("closed", false);
    store.toggleClosed(sw);
    EXPECT_EQ(part(0).properties["closed"], !initially);

    const ComponentList unchanged = state().components;
    store.toggleClosed(r);  // no closed property
    store.toggleClosed("missing");
    EXPECT_EQ(state().components, unchanged);

    const size_t entries = state().past.size();
    store.setProperty(r, "resistance", 470);
    EXPECT_EQ(part(1).properties["resistance"], 470);
    store.setProperty(r, "resistance", 470);  // same value: nothing to record
    EXPECT_EQ(state().past.size(), entries + 1);

    // Typing a value inside a transaction is one step.
    store.beginTransaction();
    store.setProperty(r, "resistance", 1);
    store.setProperty(r, "resistance", 10);
    store.setProperty(r, "resistance", 100);
    store.endTransaction();
    EXPECT_EQ(state().past.size(), entries + 2);
    // The transaction's entry holds the value from before it, 470, not the intermediate 1 or 10.
    store.undo();
    EXPECT_EQ(part(1).properties["resistance"], 470);
}

TEST_F(EditingTest, ImportCircuitAppendsAsGivenAndIgnoresNothing) {
    store.addComponent("resistor", 0, 0);
    store.selectComponent(part(0).id);
    const size_t entries = state().past.size();
    store.importCircuit({}, {});
    EXPECT_EQ(state().past.size(), entries);

    Component led = state().components->at(0);
    led.id = "imported-led";
    led.x = 13;  // not snapped
    store.importCircuit({led}, {Wire{"w1", "t-a", "t-b"}});
    ASSERT_EQ(state().components->size(), 2u);
    EXPECT_EQ(part(1).x, 13);
    EXPECT_EQ(state().wires->size(), 1u);
    EXPECT_FALSE(state().selectedId);
    EXPECT_EQ(state().past.size(), entries + 1);
}

TEST_F(EditingTest, ObserversSeeEveryChangeWithTheStateBefore) {
    std::vector<size_t> counts;
    auto stop = store.subscribe([&](const CircuitState& now, const CircuitState& before) {
        // Packs both sizes into one number, before as tens and now as units: the adds give 0 * 10
        // + 1 = 1 and 1 * 10 + 2 = 12, the undo 2 * 10 + 1 = 21. This works while both sizes stay
        // below ten.
        counts.push_back(before.components->size() * 10 + now.components->size());
    });
    store.addComponent("resistor", 0, 0);
    store.addComponent("led", 40, 0);
    store.undo();
    stop();
    EXPECT_EQ(counts, (std::vector<size_t>{1, 12, 21}));
}

}  // namespace
}  // namespace voltaro
