/*
 * Checks the CSV output of the run command by reading it back with a small parser and comparing it
 * with other runs of the same project. The first record is the header, with the time, then branch
 * currents, then node voltages; each later record is one tick. Values are held against the JSON
 * trace, and the named headers against the plain ones. Option pairs that do not go together must
 * end with status 2.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "process_runner.h"

namespace voltaro {
namespace {

using nlohmann::json;
using testing::dataFile;
using testing::linesOf;
using testing::runCli;

const std::string PROJECT = dataFile("run_project.json");

// Reads RFC 4180 text as a spreadsheet would: quoted fields may hold commas, quotes and line
// breaks; every record ends in CRLF.
std::vector<std::vector<std::string>> readCsv(const std::string& text) {
    // There is one record with one empty field from the start, so the loop always has a current
    // field to add to.
    std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        // Taken anew for each character, because adding a field or a record can move the strings
        // in memory.
        std::string& field = records.back().back();
        if (quoted) {
            // Inside quotes, a doubled quote stands for one quote character, and the second is
            // skipped: "a""b" reads as a"b. A single quote closes the quoted part.
            if (c == '"' && k + 1 < text.size() && text[k + 1] == '"') {
                field += '"';
                ++k;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            records.back().emplace_back();
        } else if (c == '\r' && k + 1 < text.size() && text[k + 1] == '\n') {
            // Reached only outside quotes, so a line break within a quoted field stays part of its
            // text.
            records.emplace_back(1);
            ++k;
        } else {
            EXPECT_NE(c, '\n') << "a bare line feed ends no record";
            field += c;
        }
    }
    // The last CRLF opens one more record with a single empty field. "a,b\r\n" is read as [a, b]
    // and [""], and the second is checked and dropped. Text without the final CRLF fails here.
    EXPECT_EQ(records.back(), std::vector<std::string>(1)) << "the last record ends in CRLF";
    records.pop_back();
    return records;
}

std::size_t columnOf(const std::vector<std::string>& header, const std::string& name) {
    for (std::size_t k = 0; k < header.size(); ++k) {
        if (header[k] == name) return k;
    }
    // The failure is recorded and column 0 returned, so the caller goes on with a valid index as
    // long as the header is not empty.
    ADD_FAILURE() << "no column " << name;
    return 0;
}

TEST(RunCsv, BlinkLedColumnMatchesTheTrace) {
    const std::vector<std::string> options = {"--ms", "4500", "--tick", "50"};
    std::vector<std::string> args = {"run", PROJECT, "--csv"};
    args.insert(args.end(), options.begin(), options.end());
    auto csv = runCli(args);
    ASSERT_EQ(csv.status, 0) << csv.err;
    args.back() = "50";
    // Replaces --csv, so both runs have the same length and tick and differ only in their output
    // format.
    args[2] = "--trace";
    auto trace = runCli(args);
    ASSERT_EQ(trace.status, 0) << trace.err;

    const auto records = readCsv(csv.out);
    const auto ticks = linesOf(trace.out);
    // 4500 / 50 = 90 steps plus the tick at 0; the CSV has one record more for its header.
    ASSERT_EQ(ticks.size(), 91u);
    ASSERT_EQ(records.size(), ticks.size() + 1);
    const std::vector<std::string>& header = records.front();
    // The board has no branch current; nodes in the solver's order, the reference included.
    ASSERT_GE(header.size(), 4u);
    EXPECT_EQ((std::vector<std::string>(header.begin(), header.begin() + 3)),
              (std::vector<std::string>{"t_ms", "I(r1)", "I(l1)"}));
    // This is plain string order, in which V(n10) comes before V(n2).
    EXPECT_TRUE(std::is_sorted(header.begin() + 3, header.end()));
    const std::size_t led = columnOf(header, "I(l1)");

    bool sawOn = false;
    bool sawOff = false;
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        const json tick = json::parse(ticks[k]);
        const std::vector<std::string>& row = records[k + 1];
        ASSERT_EQ(row.size(), header.size()) << "row " << k;
        EXPECT_EQ(std::stod(row[0]), 50.0 * static_cast<double>(k));
        const json& currents = tick["solveResult"]["branchCurrents"];
        if (!currents.contains("l1")) {
            // The first tick runs setup alone and leaves the LED floating: no solve.
            EXPECT_EQ(row[led], "") << "row " << k;
            continue;
        }
        // Same shortest form as the JSON output: the very same double.
        EXPECT_EQ(std::stod(row[led]), currents["l1"].get<double>()) << "row " << k;
        // Each node voltage in the trace must have its own column, found by name, with exactly the
        // same value.
        for (const auto& [node, volts] : tick["solveResult"]["nodeVoltages"].items())
            EXPECT_EQ(std::stod(row[columnOf(header, "V(" + node + ")")]), volts.get<double>());
        (currents["l1"].get<double>() > 0 ? sawOn : sawOff) = true;
    }
    // Without both phases, the comparison above could pass on a current that never changes.
    EXPECT_TRUE(sawOn && sawOff) << "the LED blinks within the run";
}

TEST(RunCsv, ChosenCircuitAndRefusedOptions) {
    // A circuit whose only part is a board: the header is its nodes alone.
    auto counter = runCli({"run", PROJECT, "--csv", "--circuit", "Counter", "--ms", "200"});
    ASSERT_EQ(counter.status, 0) << counter.err;
    const auto records = readCsv(counter.out);
    // One header and the ticks at 0, 100 and 200 ms.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].front(), "t_ms");
    for (std::size_t k = 1; k < records[0].size(); ++k) EXPECT_EQ(records[0][k].rfind("V(", 0), 0u);

    auto both = runCli({"run", PROJECT, "--csv", "--trace"});
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("--trace and --csv cannot be combined"), std::string::npos) << both.err;
    EXPECT_TRUE(both.out.empty());
}

TEST(RunCsv, NamesHeadTheColumnsAsTheWindowDoesOnlyWhenAskedFor) {
    auto ids = runCli({"run", PROJECT, "--csv", "--ms", "200"});
    auto named = runCli({"run", PROJECT, "--csv", "--names", "--ms", "200"});
    ASSERT_EQ(named.status, 0) << named.err;
    const auto byId = readCsv(ids.out);
    const auto byName = readCsv(named.out);
    ASSERT_EQ(byId.size(), byName.size());
    // The same readings under other headers.
    for (std::size_t k = 1; k < byId.size(); ++k) EXPECT_EQ(byId[k], byName[k]);
    const std::vector<std::string>& header = byName.front();
    ASSERT_GE(header.size(), 4u);
    EXPECT_EQ((std::vector<std::string>(header.begin(), header.begin() + 3)),
              (std::vector<std::string>{"t_ms", "I(Resistor 1)", "I(LED 1)"}));
    // Every node by a terminal on it: a part's name and the terminal's label or sign.
    for (std::size_t k = 3; k < header.size(); ++k) {
        EXPECT_EQ(header[k].rfind("V(", 0), 0u) << header[k];
        // A space separates the part's name from the terminal, and the next check rules out a bare
        // node id such as V(n1).
        EXPECT_NE(header[k].find(' '), std::string::npos) << header[k];
        EXPECT_EQ(header[k].find("(n"), std::string::npos) << header[k];
    }

    // Without --csv there are no headers to name, so the option is refused rather than ignored.
    auto alone = runCli({"run", PROJECT, "--names"});
    EXPECT_EQ(alone.status, 2);
    EXPECT_NE(alone.err.find("--names goes with --csv"), std::string::npos) << alone.err;
}

}  // namespace
}  // namespace voltaro
