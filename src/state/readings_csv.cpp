/*
 * Turns solver readings into CSV text, one row per tick and one column per part current or node
 * voltage. The table's constructor sets the leading columns, addRow files each solve under column
 * indices and adds columns as new ids turn up, and printOrder decides the sequence only at writing
 * time. Header and rows both follow that sequence, so they line up. historyCsv runs this whole
 * path over the stored snapshots.
 */
#include "state/readings_csv.h"

#include <algorithm>
#include <numeric>
#include <sstream>

#include <cmath>

#include "analysis/netlist.h"
#include "model/parts/catalog.h"
#include "model/parts/part_names.h"
#include "runtime/number_format.h"
#include "state/history_store.h"

namespace voltaro {

std::string csvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string csvTextCell(std::string_view text) {
    // The apostrophe goes in before quoting, so it ends up inside the quotes: =A1,B1 becomes
    // "'=A1,B1".
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
        return csvField("'" + std::string(text));
    return csvField(text);
}

std::string csvNumber(double value) {
    // The form sketches print numbers in: exponents only outside 1e-7 to 1e21, so times and
    // most readings stay plain decimals.
    return formatNumber(value);
}

ReadableColumns readableColumns(const std::vector<Component>& components,
                                const std::vector<Wire>& wires) {
    ReadableColumns names;
    names.parts = readablePartNames(components);
    const Netlist graph = buildGraph(components, wires);
    for (const Component& component : graph.components) {
        const auto name = names.parts.find(component.id);
        if (name == names.parts.end()) continue;
        for (std::size_t i = 0; i < component.terminals.size(); ++i) {
            const Terminal& terminal = component.terminals[i];
            // The first terminal to reach a node names it, so list order decides when parts share
            // one. With LED 1 ahead of Resistor 2, their common node takes the LED's name.
            if (!terminal.nodeId || names.nodes.count(*terminal.nodeId)) continue;
            std::string end;
            if (terminal.label && !terminal.label->empty()) {
                end = *terminal.label;
            } else if (i < 2) {
                // As the canvas marks them: − on the first end, + on the second.
                end = i == 0 ? "\u2212" : "+";
            } else {
                end = std::to_string(i + 1);
            }
            names.nodes.emplace(*terminal.nodeId, name->second + " " + end);
        }
    }
    return names;
}

ReadingsTable::ReadingsTable(const std::vector<Component>& components) {
    for (const Component& component : components) {
        if (!isElectricalType(component.type)) continue;
        columnFor(component.id, true);
    }
    // Taken from the columns, not from the list's length, because columnFor adds a repeated id
    // only once.
    knownParts_ = columns_.size();
}

std::size_t ReadingsTable::columnFor(std::string_view id, bool current) {
    // Looked up for every part and node of every row: a scan would make a large circuit's
    // run quadratic.
    auto& index = current ? currentColumns_ : voltageColumns_;
    // Parts and nodes have separate maps, so the same id can stand for both. Columns are only
    // appended, which keeps the indices used by earlier rows valid.
    auto [it, added] = index.try_emplace(std::string(id), columns_.size());
    if (added) columns_.push_back(Column{std::string(id), current});
    return it->second;
}

void ReadingsTable::addRow(double tMs, const SolveResult& solve) {
    Row row{tMs, {}};
    auto put = [&](std::size_t column, double value) {
        // A row grows only as far as its highest column, so rows made before a later column
        // appeared stay shorter.
        if (row.cells.size() <= column) row.cells.resize(column + 1);
        row.cells[column] = value;
    };
    for (const auto& [id, amps] : solve.branchCurrents) put(columnFor(id, true), amps);
    for (const auto& [node, volts] : solve.nodeVoltages) put(columnFor(node, false), volts);
    rows_.push_back(std::move(row));
}

std::vector<std::size_t> ReadingsTable::printOrder() const {
    std::vector<std::size_t> order(columns_.size());
    std::iota(order.begin(), order.end(), 0);
    // Parts of the list keep its order; currents of parts not in it (deleted since) follow
    // by id; then every node by id compared as text, which is the solver's order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const Column& ca = columns_[a];
        const Column& cb = columns_[b];
        if (ca.current != cb.current) return ca.current;
        const bool knownA = a < knownParts_;
        const bool knownB = b < knownParts_;
        // With known parts at 0 and 1, then V(n2), V(n10) and I(X9) at 2, 3 and 4, the order is 0,
        // 1, 4, 3, 2: "n10" sorts before "n2" as text.
        if (knownA || knownB) return knownA && (!knownB || a < b);
        return ca.id < cb.id;
    });
    return order;
}

std::vector<std::string> ReadingsTable::header() const {
    std::vector<std::string> names{"t_ms"};
    for (std::size_t k : printOrder()) {
        const Column& column = columns_[k];
        const auto& named = column.current ? names_.parts : names_.nodes;
        const auto found = named.find(column.id);
        const std::string& shown = found == named.end() ? column.id : found->second;
        names.push_back((column.current ? "I(" : "V(") + shown + ")");
    }
    return names;
}

void ReadingsTable::writeCsv(std::ostream& out) const {
    const std::vector<std::size_t> order = printOrder();
    std::string line;
    for (const std::string& name : header()) {
        if (!line.empty()) line += ',';
        // No formula guard is needed here: a name begins with t_ms, I( or V(, whatever id or part
        // name follows.
        line += csvField(name);
    }
    out << line << CSV_ROW_END;
    for (const Row& row : rows_) {
        line = csvNumber(row.tMs);
        for (std::size_t k : order) {
            line += ',';
            // The length check must come before the index. The optional tells an absent reading
            // from 0, so a true zero is still printed.
            if (k < row.cells.size() && row.cells[k]) line += csvNumber(*row.cells[k]);
        }
        out << line << CSV_ROW_END;
    }
}

std::string ReadingsTable::toCsv() const {
    std::ostringstream out;
    writeCsv(out);
    return out.str();
}

std::string historyCsv(const std::vector<Component>& components, const HistoryState& history,
                       const ReadableColumns* names) {
    ReadingsTable table(components);
    if (names) table.useNames(*names);
    for (const SnapshotRef& snapshot : history.snapshots) {
        if (!snapshot) continue;
        // A snapshot without a solve still gets its row, and a time such as 16.67 is written as
        // 17.
        table.addRow(std::round(snapshot->tMs),
                     snapshot->solveResult ? *snapshot->solveResult : EMPTY_SOLVE_RESULT);
    }
    return table.toCsv();
}

}  // namespace voltaro
