/*
 * Files each timer under its due time and id, so that advance can take them from the front of the
 * map.
 */
#include "state/manual_clock.h"

#include <algorithm>

namespace voltaro {

TimerId ManualClock::scheduleOnce(double delayMs, std::function<void()> callback) {
    const TimerId id = nextId_++;
    // A negative delay counts as 0, yet the callback still waits for the next advance; advance(0)
    // is enough to run it.
    timers_.emplace(std::make_pair(monotonicMs_ + std::max(0.0, delayMs), id),
                    Timer{std::move(callback)});
    return id;
}

void ManualClock::cancel(TimerId id) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->first.second == id) {
            timers_.erase(it);
            return;
        }
    }
}

void ManualClock::advance(double ms) {
    const double end = monotonicMs_ + std::max(0.0, ms);
    while (!timers_.empty() && timers_.begin()->first.first <= end) {
        auto first = timers_.begin();
        monotonicMs_ = std::max(monotonicMs_, first->first.first);
        // Taken out and erased before the call, so the callback may itself schedule or cancel
        // timers.
        std::function<void()> callback = std::move(first->second.callback);
        timers_.erase(first);
        callback();
    }
    monotonicMs_ = end;
}

}  // namespace voltaro
