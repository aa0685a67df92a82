/*
 * Checks the heading and details the inspector shows for different kinds of selection. The fixture
 * builds a resistor wired to a board, and the test feeds selections straight into the store and
 * reads the panel's texts back.
 */
#include <QTest>

#include <gtest/gtest.h>

#include "shell_fixture.h"
#include "ui/inspector/inspector_panel.h"

namespace voltaro {
namespace {

class InspectorSelectionTest : public testing::ShellTest {
  protected:
    void SetUp() override {
        openWindow();
        panel = window->inspector();
        resistor = store.addComponent("resistor", 200, 200);
        board = store.addComponent("esp32", 600, 280);
        // Components keep the order they were added in, so index 0 is the resistor and index 1 the
        // board.
        const Component& r = store.state().components->at(0);
        const Component& e = store.state().components->at(1);
        store.addWire(r.terminals[1].id, e.terminals[27].id);  // the board's GND pin
        wire = store.state().wires->back().id;
    }

    InspectorPanel* panel = nullptr;
    std::string resistor, board, wire;
};

TEST_F(InspectorSelectionTest, AWireShowsItsEndsAndSeveralItemsASummary) {
    struct Case {
        const char* what;
        Selection selection;
        QString heading;
        QString details;
    };
    // Terminal numbers in the texts count from one, so terminals[1] reads "terminal 2". The id
    // "gone" matches no wire and is left out, which makes that case a single wire.
    const Case cases[] = {
        {"a wire", Selection{{}, {wire}}, QStringLiteral("Wire"),
         QStringLiteral("From Resistor 1, terminal 2\nto ESP32 1, pin GND")},
        {"two parts and a wire", Selection{{resistor, board}, {wire}}, QStringLiteral("Selection"),
         QStringLiteral("2 parts and 1 wire selected: Resistor 1, ESP32 1.")},
        {"two wires' worth of one", Selection{{}, {wire, "gone"}}, QStringLiteral("Wire"),
         QStringLiteral("From Resistor 1, terminal 2\nto ESP32 1, pin GND")},
        {"one part", Selection{{resistor}, {}}, QStringLiteral("Resistor"), QString()},
        {"nothing", Selection{}, QString::fromUtf8(InspectorPanel::EMPTY_TEXT), QString()},
    };
    for (const Case& c : cases) {
        // The same panel serves all cases, so the empty details of the last two also show that
        // older text is cleared.
        store.setSelection(c.selection);
        EXPECT_EQ(panel->shownText(), c.heading) << c.what;
        EXPECT_EQ(panel->detailsText(), c.details) << c.what;
    }
}

}  // namespace
}  // namespace voltaro
