#pragma once

#include <functional>
#include <map>
#include <utility>

#include "state/clock.h"
#include "state/scheduler.h"

namespace voltaro {

// A clock and scheduler that move only when told to, so timers can be tested without
// sleeping. Both clocks advance together.
class ManualClock : public Clock, public Scheduler {
  public:
    explicit ManualClock(double monotonicStartMs = 0, double wallStartMs = 1'700'000'000'000.0)
        : monotonicMs_(monotonicStartMs), wallOffsetMs_(wallStartMs - monotonicStartMs) {}

    double monotonicMs() const override { return monotonicMs_; }
    double wallMs() const override { return monotonicMs_ + wallOffsetMs_; }

    TimerId scheduleOnce(double delayMs, std::function<void()> callback) override;
    void cancel(TimerId id) override;

    // Moves time forward by ms, running every timer that falls due on the way in order of its
    // due time (ties in the order they were scheduled), with the clocks showing that time.
    // Timers scheduled by a callback run too when they fall due before the end.
    void advance(double ms);
    // Timers scheduled and not yet run or cancelled.
    std::size_t pendingTimers() const { return timers_.size(); }

  private:
    struct Timer {
        std::function<void()> callback;
    };
    double monotonicMs_;
    double wallOffsetMs_;
    TimerId nextId_ = 1;
    // Ordered by (due time, id) so that equal due times keep their scheduling order.
    std::map<std::pair<double, TimerId>, Timer> timers_;
};

}  // namespace voltaro
