/*
 * Turns lines of serial output into plot series and writes them out as CSV. follow works out which
 * kept lines are new and hands them to addLine, which splits each with splitSerialLine and files
 * the values by name. The points of one line share a sample number, and toCsv uses it to gather
 * them back into one row. Old points fall off the front of a full series while the sample numbers
 * run on.
 */
#include "state/serial_plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "state/readings_csv.h"

namespace voltaro {

namespace {

// A whole token as a decimal number ("-3", "2.5e-3", "+1", ".5"); not "inf", "nan" or hex.
std::optional<double> numberToken(std::string_view text) {
    // std::from_chars takes no leading plus, so one is removed here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    const std::size_t digitAt = text.front() == '-' ? 1 : 0;
    if (digitAt >= text.size()) return std::nullopt;
    const char lead = text[digitAt];
    // std::from_chars would also read inf and nan, so the first character after a minus must be a
    // digit or a point.
    if (!(lead >= '0' && lead <= '9') && lead != '.') return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole token must be used up: 0x1F stops at the x and 12V at the V. A number too large
    // for a double, such as 1e999, comes back as an error.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

std::vector<SerialValue> splitSerialLine(std::string_view line) {
    std::vector<SerialValue> values;
    std::size_t position = 0;      // numbers seen, named or not
    std::string_view pendingName;  // "Temp:" written apart from its number names the next token
    std::size_t start = 0;
    while (start <= line.size()) {
        std::size_t end = line.find_first_of(" \t,\r\n", start);
        if (end == std::string_view::npos) end = line.size();
        const std::string_view token = line.substr(start, end - start);
        start = end + 1;
        if (token.empty()) continue;

        // A pending name serves just the next non-empty token: "Temp: 21.5 40" gives Temp 21.5 and
        // value 2 = 40, while in "Temp: ok 21" the word uses the name up and 21 becomes value 1.
        std::string_view name = pendingName;
        pendingName = {};
        std::string_view number = token;
        if (const std::size_t colon = token.rfind(':'); colon != std::string_view::npos) {
            name = token.substr(0, colon);
            number = token.substr(colon + 1);
            if (number.empty()) {
                pendingName = name;
                continue;
            }
        }
        const std::optional<double> value = numberToken(number);
        if (!value) continue;
        ++position;
        values.push_back(SerialValue{
            name.empty() ? "value " + std::to_string(position) : std::string(name), *value});
    }
    return values;
}

bool SerialPlotData::addLine(double tMs, std::string_view line) {
    const std::vector<SerialValue> values = splitSerialLine(line);
    if (values.empty()) return false;
    const std::uint64_t sample = nextSample_++;
    for (const SerialValue& value : values) {
        auto it = std::find_if(series_.begin(), series_.end(),
                               [&](const SerialSeries& s) { return s.name == value.name; });
        if (it == series_.end()) {
            // Only new names are turned away at the limit; the line's other values still reach
            // their series.
            if (series_.size() >= SERIAL_PLOT_MAX_SERIES) continue;
            series_.push_back(SerialSeries{value.name, {}});
            it = series_.end() - 1;
        }
        // A name given twice in one line keeps its last value for that line.
        if (!it->points.empty() && it->points.back().sample == sample) {
            it->points.back().value = value.value;
            continue;
        }
        it->points.push_back(SerialPoint{sample, tMs, value.value});
        if (it->points.size() > SERIAL_PLOT_POINTS) {
            it->points.pop_front();
            ++it->dropped;
        }
    }
    return true;
}

std::size_t SerialPlotData::follow(double tMs, const std::vector<std::string>& kept,
                                   std::uint64_t printed) {
    const std::optional<std::uint64_t> before = followed_;
    followed_ = printed;
    if (!before || printed < *before) return 0;
    // Lines that scrolled out of the kept list between two calls are gone for the plot too.
    const std::size_t fresh =
        static_cast<std::size_t>(std::min<std::uint64_t>(printed - *before, kept.size()));
    // With 100 lines read before, 130 printed and 20 kept, fresh is 20: the whole list is added
    // and 10 lines are lost.
    for (std::size_t k = kept.size() - fresh; k < kept.size(); ++k) addLine(tMs, kept[k]);
    return fresh;
}

void SerialPlotData::clear() {
    series_.clear();
    // followed_ is left alone, so the next follow() goes on after the lines already read and does
    // not bring them back.
    nextSample_ = 0;
}

std::string SerialPlotData::toCsv() const {
    std::string text = "t_ms";
    for (const SerialSeries& s : series_) text += "," + csvTextCell(s.name);
    text += CSV_ROW_END;

    struct Row {
        double tMs = 0;
        std::vector<std::optional<double>> cells;
    };
    std::map<std::uint64_t, Row> rows;  // by sample, oldest first
    for (std::size_t k = 0; k < series_.size(); ++k) {
        for (const SerialPoint& point : series_[k].points) {
            // Keyed by sample, not time: follow gives the lines of one call the same tMs, and they
            // must remain separate rows.
            Row& row = rows[point.sample];
            row.tMs = point.tMs;
            row.cells.resize(series_.size());
            row.cells[k] = point.value;
        }
    }
    for (const auto& [sample, row] : rows) {
        text += csvNumber(row.tMs);
        for (const std::optional<double>& cell : row.cells) {
            text += ',';
            if (cell) text += csvNumber(*cell);
        }
        text += CSV_ROW_END;
    }
    return text;
}

}  // namespace voltaro
