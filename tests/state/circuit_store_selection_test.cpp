/*
 * Exercises how a circuit store selects, deletes, moves, rotates, copies and pastes parts and
 * wires, and how those edits land in the undo history. The fixture builds a small circuit anew for
 * each test, and the tests drive the store and read the outcome back through state(). Edits are
 * judged by how far past grows from a size noted beforehand, since building the circuit may
 * already have filled it. Tables of cases run against one store, so a case that edits the circuit
 * has to restore it before the next.
 */
#include <gtest/gtest.h>

#include <set>

#include "state/circuit_store.h"
#include "state/manual_clock.h"
#include "state/memory_key_value_store.h"

namespace voltaro {
namespace {

// Two resistors joined by one wire, and a lone LED.
class SelectionTest : public ::testing::Test {
  protected:
    // The parts form a chain: a, wire, b, ledWire, led. Thus b touches both wires while a and led
    // touch one each, which the expected wire counts below rely on.
    SelectionTest() : store(kv, clock, clock) {
        store.initProjects();
        a = store.addComponent("resistor", 80, 80);
        b = store.addComponent("resistor", 240, 80);
        led = store.addComponent("led", 400, 200);
        store.addWire(part(a).terminals[1].id, part(b).terminals[0].id);
        // The id is read from the end of the list, so this must come right after addWire, before
        // another wire is added.
        wire = state().wires->back().id;
        store.addWire(part(b).terminals[1].id, part(led).terminals[0].id);
        ledWire = state().wires->back().id;
    }

    const CircuitState& state() const { return store.state(); }
    // The reference points into the current parts list, so look the part up again after an edit
    // instead of holding on to it.
    const Component& part(const std::string& id) const {
        for (const Component& c : *state().components)
            if (c.id == id) return c;
        // Throwing makes a mistaken id fail the test, as there is no part to return a reference
        // to.
        throw std::runtime_error("no part " + id);
    }
    bool hasPart(const std::string& id) const {
        for (const Component& c : *state().components)
            if (c.id == id) return true;
        return false;
    }
    Selection parts(std::vector<std::string> ids) const { return Selection{std::move(ids), {}}; }

    // Members are built in the order declared, so kv and clock have to stay above store, whose
    // constructor receives them.
    MemoryKeyValueStore kv;
    ManualClock clock;
    CircuitStore store;
    std::string a, b, led, wire, ledWire;
};

// selectedId is set only when what remains is exactly one part and no wire. Unknown ids and
// repeats go first: {"nope", a, a} with wire "gone" shrinks to a alone, so size is 1 and
// selectedId is a. The long mixed case keeps a, b, led and wire, hence 4.
TEST_F(SelectionTest, SelectedIdNamesTheOnePartOfASingleSelectionOnly) {
    struct Case {
        const char* what;
        Selection selection;
        std::optional<std::string> selectedId;
        std::size_t size;
    };
    const Case cases[] = {
        {"one part", parts({a}), a, 1},
        {"two parts", parts({a, b}), std::nullopt, 2},
        {"a wire", Selection{{}, {wire}}, std::nullopt, 1},
        {"a part and a wire", Selection{{a}, {wire}}, std::nullopt, 2},
        {"unknown ids dropped", Selection{{"nope", a, a}, {"gone"}}, a, 1},
        {"many ids, repeated and unknown",
         Selection{{a, "n1", b, "n2", a, "n3", "n4", "n5", "n6", b, led}, {wire, "gone", wire}},
         std::nullopt, 4},
        {"many unknown ids around one part",
         Selection{{"n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", led, led}, {}}, led, 1},
        {"nothing", Selection{}, std::nullopt, 0},
    };
    const std::size_t entries = state().past.size();
    for (const Case& c : cases) {
        store.setSelection(c.selection);
        EXPECT_EQ(state().selectedId, c.selectedId) << c.what;
        EXPECT_EQ(state().selection.size(), c.size) << c.what;
    }
    store.selectAll();
    EXPECT_EQ(state().selection.componentIds.size(), 3u);
    EXPECT_EQ(state().selection.wireIds.size(), 2u);
    EXPECT_EQ(state().past.size(), entries) << "selecting records no undo entry";
}

TEST_F(SelectionTest, DeletingAWireIsOneStepAndUndoBringsItBack) {
    store.selectWire(wire);
    // Kept from before the deletion, to compare with the list the store holds afterwards.
    const auto components = state().components;
    const std::size_t entries = state().past.size();
    store.deleteWire(wire);
    // An ASSERT, because front() on an empty list would be undefined.
    ASSERT_EQ(state().wires->size(), 1u);
    EXPECT_EQ(state().wires->front().id, ledWire);
    EXPECT_EQ(state().components, components) << "the parts' list is untouched";
    EXPECT_TRUE(state().selection.empty());
    EXPECT_EQ(state().past.size(), entries + 1);

    // An unknown id leaves the history as it was, so undo below still reverts the real deletion.
    store.deleteWire("no-such-wire");
    EXPECT_EQ(state().past.size(), entries + 1);

    store.undo();
    EXPECT_EQ(state().wires->size(), 2u);
}

// Wires go when selected themselves or when a part at either end goes. Deleting b therefore leaves
// 0 wires, while a with ledWire also leaves 0: one falls with its part, the other by its own
// selection.
TEST_F(SelectionTest, DeletingTheSelectionTakesItsPartsTheirWiresAndSelectedWiresInOneStep) {
    struct Case {
        const char* what;
        Selection selection;
        std::set<std::string> partsLeft;
        std::size_t wiresLeft;
    };
    const Case cases[] = {
        {"one part and its wire", parts({a}), {b, led}, 1},
        {"the middle part and both wires", parts({b}), {a, led}, 0},
        {"two parts", parts({a, led}), {b}, 0},
        {"a wire alone", Selection{{}, {ledWire}}, {a, b, led}, 1},
        {"a part and a wire", Selection{{a}, {ledWire}}, {b, led}, 0},
    };
    for (const Case& c : cases) {
        const auto before = store.getCircuit();
        const std::size_t entries = state().past.size();
        store.setSelection(c.selection);
        store.deleteSelection();
        std::set<std::string> left;
        for (const Component& part : *state().components) left.insert(part.id);
        EXPECT_EQ(left, c.partsLeft) << c.what;
        EXPECT_EQ(state().wires->size(), c.wiresLeft) << c.what;
        EXPECT_EQ(state().past.size(), entries + 1) << c.what;
        EXPECT_TRUE(state().selection.empty()) << c.what;
        // Restores the whole circuit for the next case, whose ids would otherwise be missing.
        store.undo();
        EXPECT_TRUE(store.getCircuit().sameContent(before)) << c.what;
    }
    // Cleared explicitly, so the check doesn't depend on what the last undo left selected.
    store.setSelection({});
    const std::size_t entries = state().past.size();
    store.deleteSelection();
    EXPECT_EQ(state().past.size(), entries) << "an empty selection deletes nothing";
}

TEST_F(SelectionTest, MovingTheSelectionInATransactionIsOneStep) {
    store.setSelection(parts({a, b}));
    const std::size_t entries = state().past.size();
    // Moves up to endTransaction share one undo entry. Three steps of 40 take a from 80 to 200 and
    // b from 240 to 360, and a single undo returns both.
    store.beginTransaction();
    for (int step = 0; step < 3; ++step) store.moveSelection(40, 0);
    store.moveSelection(0, 15);  // less than half a cell moves nothing
    store.endTransaction();
    EXPECT_EQ(part(a).x, 200);
    EXPECT_EQ(part(b).x, 360);
    EXPECT_EQ(part(led).x, 400) << "unselected parts stay";
    EXPECT_EQ(part(a).terminals[1].x, part(a).x + 40) << "terminals follow";
    EXPECT_EQ(state().past.size(), entries + 1);
    store.undo();
    EXPECT_EQ(part(a).x, 80);
    EXPECT_EQ(part(b).x, 240);

    // The undo brought past back to its noted size, so these two separate moves make it entries +
    // 2.
    store.moveSelection(0, -40);
    store.moveSelection(0, -40);
    EXPECT_EQ(state().past.size(), entries + 2) << "outside a transaction each move is a step";
}

TEST_F(SelectionTest, RotatingTheSelectionTurnsEachPartAsOneStep) {
    store.setSelection(parts({a, led}));
    const std::size_t entries = state().past.size();
    store.rotateSelection();
    EXPECT_EQ(part(a).rotation, 90);
    EXPECT_EQ(part(led).rotation, 90);
    EXPECT_EQ(part(b).rotation, 0);
    EXPECT_EQ(state().past.size(), entries + 1);
    // Passing false turns the other way: from 90 the first call gives 0 and the second wraps round
    // to 270 instead of going negative.
    store.rotateSelection(false);
    store.rotateSelection(false);
    EXPECT_EQ(part(a).rotation, 270);
    EXPECT_EQ(part(a).terminals[0].y, part(a).y + 40) << "terminals follow the turn";
}

TEST_F(SelectionTest, PastingAFragmentGivesNewIdsKeepsInnerWiresAndSelectsTheCopy) {
    store.setSelection(parts({a, b}));
    // The wire to led is left out, because led isn't selected and the copy would have a loose end.
    const Circuit fragment = store.selectedFragment();
    ASSERT_EQ(fragment.components->size(), 2u);
    ASSERT_EQ(fragment.wires->size(), 1u) << "only the wire between two selected parts";

    const std::size_t entries = state().past.size();
    const auto ids = store.pasteCircuit(fragment, 40, 40);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(state().components->size(), 5u);
    EXPECT_EQ(state().wires->size(), 3u);
    EXPECT_EQ(state().past.size(), entries + 1);

    // A set drops repeats, so its size equals the plain count only if no two terminals share an
    // id, originals and copies alike.
    std::set<std::string> terminalIds;
    for (const Component& part : *state().components)
        for (const Terminal& t : part.terminals) terminalIds.insert(t.id);
    std::size_t terminalCount = 0;
    for (const Component& part : *state().components) terminalCount += part.terminals.size();
    EXPECT_EQ(terminalIds.size(), terminalCount) << "every terminal id is new";

    // ids follows the fragment's order, so ids[0] is the copy of a, shifted from 80 to 120 on both
    // axes.
    const Component& copyA = part(ids[0]);
    EXPECT_NE(copyA.id, a);
    EXPECT_EQ(copyA.x, 120);
    EXPECT_EQ(copyA.y, 120);
    EXPECT_EQ(copyA.terminals[0].componentId, copyA.id);
    const Wire& copied = state().wires->back();
    // The pasted wire must join the copies' terminals; keeping the old ids would tie it to the
    // originals.
    EXPECT_EQ(copied.fromTerminal, copyA.terminals[1].id);
    EXPECT_EQ(copied.toTerminal, part(ids[1]).terminals[0].id);
    EXPECT_NE(copied.id, wire);

    EXPECT_EQ(state().selection.componentIds, ids);
    EXPECT_EQ(state().selection.wireIds, std::vector<std::string>{copied.id});

    store.undo();
    EXPECT_EQ(state().components->size(), 3u);
    EXPECT_TRUE(state().selection.empty()) << "undo drops what no longer exists";
    // The undone paste is still the single redo entry, so the empty paste neither added to future
    // nor cleared it.
    EXPECT_EQ(store.pasteCircuit(Circuit{}, 0, 0).size(), 0u);
    EXPECT_TRUE(state().future.size() == 1u) << "an empty paste records nothing";
}

TEST_F(SelectionTest, SwitchingCircuitsKeepsTheSingleSelectionAndDropsStaleIds) {
    store.selectComponent(b);
    // Copied as a string, since the active id changes once another circuit opens.
    const std::string first = *state().activeCircuitId;
    store.addCircuit("Circuit 2");
    EXPECT_TRUE(state().selection.empty());
    store.switchCircuit(first);
    EXPECT_EQ(state().selectedId, b);
    EXPECT_EQ(state().selection.componentIds, std::vector<std::string>{b});
}

// Each round selects in the first circuit, visits the second and returns, checking both
// selections. No case is a lone part, so selectedId stays empty throughout. Picking led before a
// shows that pick order survives, not the order of the parts list.
TEST_F(SelectionTest, EachCircuitKeepsItsWholeSelectionWhileAnotherIsOpen) {
    const std::string first = *state().activeCircuitId;
    const std::string second = store.addCircuit("Circuit 2");
    const std::string other = store.addComponent("battery", 100, 100);
    store.setSelection(parts({other}));
    store.switchCircuit(first);
    struct Case {
        const char* what;
        Selection selection;
    };
    const Case cases[] = {
        {"parts in the order picked", parts({led, a})},
        {"parts and wires", Selection{{b, a}, {ledWire, wire}}},
        {"a wire alone", Selection{{}, {wire}}},
        {"nothing", Selection{}},
    };
    for (const Case& c : cases) {
        store.setSelection(c.selection);
        store.switchCircuit(second);
        EXPECT_EQ(state().selection, parts({other})) << c.what;
        // Ticks of the circuit in the background keep what it had selected.
        store.tickSimulation(100);
        // Also leaves the first circuit open, where the next case's ids belong.
        store.switchCircuit(first);
        EXPECT_EQ(state().selection, c.selection) << c.what;
        EXPECT_EQ(state().selectedId, std::nullopt) << c.what;
    }
}

}  // namespace
}  // namespace voltaro
