#pragma once

#include <cstdint>
#include <functional>

namespace voltaro {

// 0 never names a timer.
using TimerId = std::uint64_t;

// One-shot timers, run on the interface's thread.
class Scheduler {
  public:
    virtual ~Scheduler() = default;
    // Runs callback once, delayMs from now; returns the timer's id.
    virtual TimerId scheduleOnce(double delayMs, std::function<void()> callback) = 0;
    // Stops a pending timer; an id that already fired or was cancelled is ignored.
    virtual void cancel(TimerId id) = 0;
};

}  // namespace voltaro
