// The live context a chat request carries beside the summary.

#include <gtest/gtest.h>

#include "ai/chat_context.h"
#include "analysis/circuit_summary.h"
#include "analysis/solver.h"
#include "model/parts/catalog.h"
#include "model/parts/component_factory.h"

namespace voltaro {

namespace {

bool has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

// Builds an editor state with a lit LED loop and a board beside it that is wired to nothing, so
// one state gives readings, a finding and a sketch.
CircuitState litLoopWithBoard(std::string sketch) {
    Component battery = createComponent("b1", "battery", 0, 0);
    Component resistor = createComponent("r1", "resistor", 120, 0);
    Component led = createComponent("l1", "led", 240, 0);
    Component board = createComponent("e1", "esp32", 400, 0);
    // Must come before the components are put into the state's list, because the list is made from
    // the board as it is then.
    board.properties["code"] = std::move(sketch);
    // One ring: battery terminal 1 to the resistor, on to the LED and back to battery terminal 0.
    // Wires refer to terminals by id, which is why the parts are created first.
    const std::vector<Wire> wires = {{"w1", battery.terminals[1].id, resistor.terminals[0].id},
                                     {"w2", resistor.terminals[1].id, led.terminals[0].id},
                                     {"w3", led.terminals[1].id, battery.terminals[0].id}};
    CircuitState state;
    state.components = makeComponentList({battery, resistor, led, board});
    state.wires = makeWireList(wires);
    // Solved from the very lists stored in the state, so the readings in the chat context belong
    // to the parts it names.
    state.solveResult =
        std::make_shared<const SolveResult>(solveCircuit(Circuit{state.components, state.wires}));
    return state;
}

}  // namespace

TEST(ChatContext, CarriesNamesReadingsFindingsAndEachBoardsSketchErrorAndSerialTail) {
    CircuitState state = litLoopWithBoard("void loop() { Serial.println(1); } // SKETCH-MARK");
    // Errors and serial lines are kept under the board's id, which is how each board's section
    // finds its own.
    state.esp32Errors["e1"] = "Line 3: x is not declared";
    // Fifteen lines are more than the context carries: the last ten, 6 to 15, are expected.
    for (int i = 1; i <= 15; ++i) state.esp32Serial["e1"].push_back("line " + std::to_string(i));

    const std::string text = chatContext(state);
    // The readings agree with each other: 13.91 mA through 220 ohms is 3.06 V, and the LED takes
    // the remaining 1.94 V of the battery's 5 V.
    for (const std::string& piece : {
             std::string("- LED 1 (id l1, LED, red): current 13.91 mA, voltage 1.94 V"),
             std::string("- Resistor 1 (id r1, Resistor, 220 Ω): current 13.91 mA, voltage "
                         "3.06 V"),
             std::string("- Battery 1 (id b1, Battery, 5 V): current"),
             std::string("- info: esp32 isn't wired to anything yet."),
             std::string("Board ESP32 1 (id e1):\n  Error: Line 3: x is not declared"),
             std::string("SKETCH-MARK"),
             std::string("  Last serial lines:\n    line 6\n"),
             std::string("    line 15"),
         }) {
        EXPECT_TRUE(has(text, piece)) << piece << "\n" << text;
    }
    EXPECT_FALSE(has(text, "    line 5\n")) << "only the last lines";
}

TEST(ChatContext, QuietBoardsLongSketchesAndAnEmptyCanvas) {
    // TAIL starts 100 characters past the limit, so it can only appear if the sketch was not cut.
    CircuitState state = litLoopWithBoard(std::string(CHAT_SKETCH_CHARS + 100, ' ') + "TAIL");
    const std::string text = chatContext(state);
    EXPECT_TRUE(has(text, "  Error: none")) << text;
    EXPECT_TRUE(has(text, "  Serial output: (none yet)")) << text;
    EXPECT_TRUE(has(text, "(the rest of the sketch is left out)"));
    EXPECT_FALSE(has(text, "TAIL"));
    // Without components the text is empty, with no headings for sections that have nothing to
    // say.
    EXPECT_EQ(chatContext(CircuitState{}), "");
}

TEST(BoardSketches, WholeSketchesWithinTheBudgetOfASummarisedCircuit) {
    Component small = createComponent("e1", "esp32", 0, 0);
    Component huge = createComponent("e2", "esp32", 0, 0);
    // As large as the entire byte budget, and listed after e1, whose sketch also needs room.
    huge.properties["code"] = std::string(DIAGNOSE_SKETCH_BYTES, ' ');
    Component third = createComponent("e3", "esp32", 0, 0);
    third.properties["code"] = "void loop() {}";
    const auto sketches =
        boardSketches({small, createComponent("r1", "resistor", 0, 0), huge, third});
    // e2 is left out whole, not cut short, and does not end the list: the smaller sketch of e3
    // behind it is still taken. The resistor has no sketch and is passed over.
    ASSERT_EQ(sketches.size(), 2u);
    EXPECT_EQ(sketches[0].id, "e1");
    EXPECT_EQ(sketches[0].code, DEFAULT_SKETCH);
    EXPECT_EQ(sketches[1], (BoardSketch{"e3", "void loop() {}"}));
    // Past the summary's limit the explanation cannot rebuild the circuit, so none are sent.
    std::vector<Component> many(SUMMARY_COMPONENT_LIMIT + 1, small);
    // One part over the limit empties the list; it is not shortened to fit.
    EXPECT_TRUE(boardSketches(many).empty());
}

}  // namespace voltaro
