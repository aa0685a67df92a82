#pragma once
// Readings as CSV (RFC 4180) for spreadsheets: one format for the headless run and the
// time-travel export. Header `t_ms`, then `I(<id>)` per part with a branch current in
// component order, then `V(<node>)` per node in the solver's order; one row per tick, an empty
// cell where a value is absent (a failed solve, a part that came or went).

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/solve_result.h"
#include "model/circuit.h"

namespace voltaro {

struct HistoryState;

// Rows end in CRLF, as RFC 4180 asks.
inline constexpr std::string_view CSV_ROW_END = "\r\n";

// A field quoted when it holds a comma, a quote, CR or LF; quotes doubled.
std::string csvField(std::string_view text);
// A text cell that a spreadsheet must not read as a formula: a leading = + - @ tab or CR gets
// a ' in front. For names that come from a sketch.
std::string csvTextCell(std::string_view text);
// Shortest digits that read back exactly, "." decimals, an exponent only below 1e-7 or from
// 1e21 on; "NaN", "Infinity", "-Infinity".
std::string csvNumber(double value);

// Names for the header in place of ids, as people call things: a part by its readable name
// ("Resistor 2"), a node by a terminal on it ("LED 1 +": the first part in the list with a
// terminal there, and that terminal's label, or − and + for the two ends of an unlabelled
// part). Ids without a name here keep their id.
struct ReadableColumns {
    std::unordered_map<std::string, std::string> parts;
    std::unordered_map<std::string, std::string> nodes;
};
ReadableColumns readableColumns(const std::vector<Component>& components,
                                const std::vector<Wire>& wires);

// Collects the readings of a run row by row and writes them once every column is known. Cells
// are kept compactly so long headless runs stay small.
class ReadingsTable {
  public:
    // The parts whose currents come first, in this order (the electrical ones of the list).
    explicit ReadingsTable(const std::vector<Component>& components);

    void addRow(double tMs, const SolveResult& solve);
    // Heads the columns with these names instead of the ids.
    void useNames(ReadableColumns names) { names_ = std::move(names); }
    std::size_t rowCount() const { return rows_.size(); }

    std::vector<std::string> header() const;
    // Row by row, so a long run is never held as one text.
    void writeCsv(std::ostream& out) const;
    std::string toCsv() const;

  private:
    struct Column {
        std::string id;
        bool current = false;  // I(id) rather than V(id)
    };
    struct Row {
        double tMs = 0;
        std::vector<std::optional<double>> cells;  // by column index of columns_
    };
    std::size_t columnFor(std::string_view id, bool current);
    // Column indices in printing order.
    std::vector<std::size_t> printOrder() const;

    std::vector<Column> columns_;
    std::unordered_map<std::string, std::size_t> currentColumns_;  // id to index in columns_
    std::unordered_map<std::string, std::size_t> voltageColumns_;
    std::size_t knownParts_ = 0;  // the first columns: parts of the list, in its order
    std::vector<Row> rows_;
    ReadableColumns names_;
};

// The whole time-travel window, one row per snapshot, with the parts of the circuit on screen.
// Times are rounded to the millisecond (the window's clock has fractions no reader needs);
// names, when given, head the columns.
std::string historyCsv(const std::vector<Component>& components, const HistoryState& history,
                       const ReadableColumns* names = nullptr);

}  // namespace voltaro
