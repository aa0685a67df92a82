#pragma once
// The serial plotter's data: serial lines split into numbered or named values, as sketch IDEs
// do, and the last points of each series.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voltaro {

// Points kept per series, and series per board: a sketch that prints a new name on every
// line must not grow the plot without end.
inline constexpr std::size_t SERIAL_PLOT_POINTS = 500;
inline constexpr std::size_t SERIAL_PLOT_MAX_SERIES = 16;

struct SerialValue {
    std::string name;  // the token's name, or "value N" for the N-th number of the line
    double value = 0;

    bool operator==(const SerialValue&) const = default;
};

// Splits on spaces, tabs and commas; every token that reads as a finite number is a value, in
// order, and `name:value` (or `name:` followed by the number) names it. A line with no number
// gives nothing.
std::vector<SerialValue> splitSerialLine(std::string_view line);

struct SerialPoint {
    std::uint64_t sample = 0;  // which line it came from, counting from 0
    double tMs = 0;
    double value = 0;
};

struct SerialSeries {
    std::string name;
    std::deque<SerialPoint> points;  // oldest first, at most SERIAL_PLOT_POINTS
    std::uint64_t dropped = 0;       // points that went before the first one, in all
};

class SerialPlotData {
  public:
    // Adds the values of one line printed at tMs; false when the line held none.
    bool addLine(double tMs, std::string_view line);
    // Follows a board's serial history: `kept` is its list of kept lines and `printed` how many
    // it has printed in all (the store's esp32SerialCount). Adds the lines printed since the
    // previous call, at tMs; the first call, or a count that went back (the circuit was
    // reloaded), only takes the place. Returns the number of lines read.
    std::size_t follow(double tMs, const std::vector<std::string>& kept, std::uint64_t printed);
    // The next follow() only takes the place again (after a pause, lines printed meanwhile
    // are not plotted at the wrong time).
    void resetFollow() { followed_.reset(); }
    void clear();

    // In order of first appearance.
    const std::vector<SerialSeries>& series() const { return series_; }
    // Header `t_ms` and one column per series; one row per line that still has a point.
    std::string toCsv() const;

  private:
    std::vector<SerialSeries> series_;
    std::uint64_t nextSample_ = 0;
    std::optional<std::uint64_t> followed_;  // lines printed when follow() last looked
};

}  // namespace voltaro
