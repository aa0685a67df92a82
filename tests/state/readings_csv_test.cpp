/*
 * Checks the CSV export from single cells up to whole tables. Cell helpers quote text and print
 * numbers; ReadingsTable gathers rows of solve results and fixes its columns from the parts it was
 * given and from the ids found in the rows. The history export runs recorded snapshots through the
 * same layout. Rows end in CR LF, and a missing reading is an empty cell, not a zero.
 */
#include "state/readings_csv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/parts/component_factory.h"
#include "state/history_store.h"

namespace voltaro {
namespace {

TEST(CsvCells, QuotingAndNumbers) {
    EXPECT_EQ(csvField("plain id"), "plain id");
    EXPECT_EQ(csvField("a,b"), "\"a,b\"");
    EXPECT_EQ(csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(csvField("two\nlines"), "\"two\nlines\"");
    // A leading apostrophe keeps the cell from starting with a character that spreadsheets take
    // for a formula. Quoting comes afterwards, so in the next case the apostrophe ends up inside
    // the quotes.
    EXPECT_EQ(csvTextCell("=SUM(A1)"), "'=SUM(A1)");
    EXPECT_EQ(csvTextCell("@x,y"), "\"'@x,y\"");
    EXPECT_EQ(csvTextCell("volts"), "volts");

    EXPECT_EQ(csvNumber(0.1), "0.1");
    EXPECT_EQ(csvNumber(1.0 / 3), "0.3333333333333333");
    EXPECT_EQ(csvNumber(3.2 / 230), "0.01391304347826087");
    EXPECT_EQ(csvNumber(100), "100");
    EXPECT_EQ(csvNumber(-0.005), "-0.005");
    // These cases fix where the notation changes: 1e-6 is still written out, 1.5e-7 is not. 100000
    // stays plain too, where the shortest form of std::to_chars would give 1e+05.
    EXPECT_EQ(csvNumber(1e-6), "0.000001");
    EXPECT_EQ(csvNumber(1.5e-7), "1.5e-7");
    EXPECT_EQ(csvNumber(100000), "100000");
    EXPECT_EQ(csvNumber(1e21), "1e+21");
    EXPECT_EQ(csvNumber(std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(csvNumber(-std::numeric_limits<double>::infinity()), "-Infinity");
    for (double value : {0.1, 2.0 / 3, 1e-300, 123456789.123, -7.5e22}) {
        EXPECT_EQ(std::stod(csvNumber(value)), value) << "reads back exactly";
    }
}

// Makes a solve result by hand. The maps sort their keys as text, so n10 comes before n2, and the
// node columns expected below follow that order.
SolveResult solve(std::map<std::string, double, std::less<>> currents,
                  std::map<std::string, double, std::less<>> voltages) {
    SolveResult result;
    result.branchCurrents = std::move(currents);
    result.nodeVoltages = std::move(voltages);
    return result;
}

TEST(ReadingsTable, ColumnsInComponentAndSolverOrderWithEmptyCellsAfterAFailedSolve) {
    // A board and a display carry no current; ids with a comma or a quote are quoted.
    const std::vector<Component> parts = {
        createComponent("u1", "esp32", 0, 0),    createComponent("r,1", "resistor", 0, 0),
        createComponent("bat", "battery", 0, 0), createComponent("o1", "oled96", 0, 0),
        createComponent("l\"1", "led", 0, 0),
    };
    ReadingsTable table(parts);
    // The currents arrive sorted by id, but their columns follow the order of the parts: r,1
    // first, then bat, then l"1.
    table.addRow(0, solve({{"bat", 0.005}, {"l\"1", 0}, {"r,1", 0.005}},
                          {{"n0", 0}, {"n10", 5}, {"n2", 1.5}}));
    SolveResult failed;
    failed.converged = false;
    failed.error = "Singular matrix — check for floating nodes or short circuits.";
    table.addRow(100, failed);
    // A node that only a later tick solved (a pin driven from then on) still gets a column.
    table.addRow(200.5, solve({{"bat", 0.01}, {"l\"1", 0.02}, {"r,1", 0.03}},
                              {{"n0", 0}, {"n10", 5}, {"n2", 1.5}, {"n1", 3.3}}));

    EXPECT_EQ(table.header(), (std::vector<std::string>{"t_ms", "I(r,1)", "I(bat)", "I(l\"1)",
                                                        "V(n0)", "V(n1)", "V(n10)", "V(n2)"}));
    // Node n1 first appears in the third row, so the first row has an empty cell between 0 and 5.
    // The failed solve keeps its time and leaves the other seven cells empty.
    EXPECT_EQ(table.toCsv(),
              "t_ms,\"I(r,1)\",I(bat),\"I(l\"\"1)\",V(n0),V(n1),V(n10),V(n2)\r\n"
              "0,0.005,0.005,0,0,,5,1.5\r\n"
              "100,,,,,,,\r\n"
              "200.5,0.03,0.01,0.02,0,3.3,5,1.5\r\n");

    // No rows: the header of the parts alone.
    EXPECT_EQ(ReadingsTable(parts).toCsv(), "t_ms,\"I(r,1)\",I(bat),\"I(l\"\"1)\"\r\n");
}

// The part "gone" is not among those passed to the export, so its column comes after the current
// parts. The snapshot without a result still gives a row, holding only its time.
TEST(ReadingsTable, HistoryExportKeepsCurrentsOfPartsDeletedSince) {
    HistoryStore history;
    const auto at = [](SolveResult result) { return std::make_shared<const SolveResult>(result); };
    history.pushSnapshot(1000, at(solve({{"gone", 1}, {"r1", 2}}, {{"n0", 0}})), {}, {}, {});
    history.pushSnapshot(1100, at(solve({{"r1", 3}}, {{"n0", 0}})), {}, {}, {});
    history.pushSnapshot(1200, nullptr, {}, {}, {});
    EXPECT_EQ(historyCsv({createComponent("r1", "resistor", 0, 0)}, history.state()),
              "t_ms,I(r1),I(gone),V(n0)\r\n"
              "1000,2,1,0\r\n"
              "1100,3,,0\r\n"
              "1200,,,\r\n");
}

}  // namespace
}  // namespace voltaro
