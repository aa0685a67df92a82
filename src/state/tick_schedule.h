#pragma once

#include <optional>

namespace voltaro {

// The times the window hands to its simulation ticks. A timer fires a little early or late,
// and a sketch whose delay() ends a fraction of a millisecond after a tick waits a whole
// period more, so the clock's own readings make a delay(100) loop run every 200 or 300 ms.
// Ticks therefore run at whole periods after the first one, as on the command line's simulated
// clock: each tick takes the point of that grid nearest the clock's reading. Sketch time still
// follows the clock: after a pause or a stall the nearest point lies many periods on, and a
// timer that fires twice within half a period starts the grid again at the clock's reading, so
// a tick's time is never more than half a period from the clock.
class TickSchedule {
  public:
    explicit TickSchedule(double periodMs) : periodMs_(periodMs) {}

    // The time of the tick that runs now, given the clock's reading.
    double tickTime(double clockMs);
    // A new period (the speed setting changed): the next tick starts a new grid.
    void restart(double periodMs);
    double periodMs() const { return periodMs_; }

  private:
    double periodMs_;
    std::optional<double> lastTickMs_;
};

}  // namespace voltaro
