/*
 * Follows the electrical readings from solve to text. The fixture tests run a live circuit: a tick
 * solves it, the store's selection picks the part, and the inspector prints its current,
 * direction, voltage and power, for the present or for a moment picked in the history. The plain
 * test calls the reading functions directly on a solve result filled in by hand, to reach meters
 * and missing values.
 */
#include <QTest>

#include <gtest/gtest.h>

#include "analysis/netlist.h"
#include "analysis/part_readings.h"
#include "model/parts/component_factory.h"
#include "shell_fixture.h"
#include "ui/inspector/inspector_panel.h"

namespace voltaro {
namespace {

// A 5 V battery across a 1 kΩ resistor: 5 mA, 5 V, 25 mW, from the real solve.
class ReadingsTest : public testing::ShellTest {
  protected:
    void SetUp() override {
        openWindow();
        battery = store.addComponent("battery", 160, 200);
        resistor = store.addComponent("resistor", 400, 200);
        store.setProperty(resistor, "resistance", PropertyRecord(1000));
        // The two wires close the loop from the battery through the resistor and back; with one of
        // them missing no current could flow.
        store.addWire(terminal(battery, 1), terminal(resistor, 0));
        store.addWire(terminal(resistor, 1), terminal(battery, 0));
    }
    // Finds a terminal's id by part id and zero-based index. An unknown part gives an empty
    // string, while at() throws for an index out of range.
    std::string terminal(const std::string& id, std::size_t index) const {
        for (const Component& c : *store.state().components)
            if (c.id == id) return c.terminals.at(index).id;
        return {};
    }
    std::string battery, resistor;
};

TEST_F(ReadingsTest, TheInspectorShowsCurrentVoltageAndPowerOfTheShownSolve) {
    store.tickSimulation(0);
    store.selectComponent(resistor);
    const QString shown = window->inspector()->readingsText();
    const QStringList lines = shown.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << shown.toStdString();
    // Which way round the current flows depends on how the resistor is wired; its size not.
    EXPECT_TRUE(lines[0] == QStringLiteral("Current — 5 mA") ||
                lines[0] == QStringLiteral("Current — -5 mA"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1] == QStringLiteral("from terminal 1 to terminal 2") ||
                lines[1] == QStringLiteral("from terminal 2 to terminal 1"));
    // A minus sign must go with "from terminal 2 to terminal 1" and no sign with the other
    // direction, whichever way the solve came out.
    EXPECT_EQ(lines[0].contains('-'), lines[1] == QStringLiteral("from terminal 2 to terminal 1"))
        << "the sign and the direction agree";
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("5 V")));
    EXPECT_EQ(lines[3], QStringLiteral("Power — 25 mW")) << "a resistor takes power";

    // The battery delivers it: negative power.
    store.selectComponent(battery);
    EXPECT_TRUE(window->inspector()->readingsText().contains(QStringLiteral("Power — -25 mW")))
        << window->inspector()->readingsText().toStdString();

    // Each tick updates the readings; time travel shows the picked moment's.
    history.pushSnapshot(0, store.state());
    // The snapshot above holds the solve at 1000 ohms. Halving the resistance gives 5 V / 500 ohms
    // = 10 mA on the next tick, so the two moments can be told apart by their current.
    store.selectComponent(resistor);
    store.setProperty(resistor, "resistance", PropertyRecord(500));
    store.tickSimulation(100);
    EXPECT_TRUE(window->inspector()->readingsText().contains(QStringLiteral("10 mA")));
    history.setScrubIndex(0);
    EXPECT_TRUE(window->inspector()->readingsText().contains(QStringLiteral("5 mA")))
        << window->inspector()->readingsText().toStdString();
    // Clearing the index returns the inspector to the live solve.
    history.setScrubIndex(std::nullopt);
    EXPECT_TRUE(window->inspector()->readingsText().contains(QStringLiteral("10 mA")));

    // Before any solve there is nothing to read.
    store.addCircuit("Circuit 2");
    // The new part is selected as it is added, so the empty text comes from the lack of a solve
    // and not from an empty selection.
    store.addComponent("resistor", 200, 200);
    EXPECT_TRUE(window->inspector()->readingsText().isEmpty());
}

TEST(PartReadings, MetersShowTheirOwnQuantityAndMissingNodesGiveNoVoltage) {
    std::vector<Component> parts = {createComponent("a", "ammeter", 200, 200),
                                    createComponent("v", "voltmeter", 400, 200),
                                    createComponent("r", "resistor", 600, 200)};
    const std::vector<Wire> wires;
    const NodeAssignment nodes = assignNodes(parts, wires);
    SolveResult result;
    // Currents are in amperes: 0.0123 prints as 12.3 mA and 1e-7 as 0.1 µA. The resistor gets no
    // entry.
    result.branchCurrents = {{"a", 0.0123}, {"v", 1e-7}};
    // Without wires no two terminals share a node, and each node gets its own number as its
    // voltage. The voltmeter's terminals sit on neighbouring nodes, so the first minus the second
    // is -1 V.
    for (int n = 0; n < nodes.nodeCount; ++n) result.nodeVoltages[nodeName(n)] = n;
    const auto ammeter = partReadings(parts, nodes, 0, result);
    EXPECT_EQ(meterReading(parts[0], ammeter), std::optional<std::string>("12.3 mA"));
    const auto voltmeter = partReadings(parts, nodes, 1, result);
    ASSERT_TRUE(voltmeter.voltage);
    EXPECT_EQ(meterReading(parts[1], voltmeter), std::optional<std::string>("-1 V"));
    EXPECT_FALSE(meterReading(parts[2], partReadings(parts, nodes, 2, result)));

    result.nodeVoltages.clear();
    // Power needs the voltage and goes missing with it, while the current still comes from
    // branchCurrents.
    const auto unknown = partReadings(parts, nodes, 1, result);
    EXPECT_FALSE(unknown.voltage);
    EXPECT_FALSE(unknown.power);
    EXPECT_EQ(readingLines(parts[1], unknown),
              (std::vector<std::string>{"Current — 0.1 µA", "from terminal 1 to terminal 2"}));
    // Index 99 lies past the three parts and gives empty readings, hence no lines.
    EXPECT_TRUE(readingLines(parts[2], partReadings(parts, nodes, 99, result)).empty());
}

}  // namespace
}  // namespace voltaro
