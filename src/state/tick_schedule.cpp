/*
 * Snaps each clock reading to a whole number of periods after the previous tick, which it stores
 * for the next call.
 */
#include "state/tick_schedule.h"

#include <cmath>

namespace voltaro {

double TickSchedule::tickTime(double clockMs) {
    double tickMs = clockMs;
    if (lastTickMs_ && periodMs_ > 0) {
        const double periods = std::round((clockMs - *lastTickMs_) / periodMs_);
        // With period 100 and last tick 1000, a reading of 1260 rounds to 3 periods and gives
        // 1300.
        if (periods >= 1) tickMs = *lastTickMs_ + periods * periodMs_;
    }
    lastTickMs_ = tickMs;
    return tickMs;
}

void TickSchedule::restart(double periodMs) {
    periodMs_ = periodMs;
    lastTickMs_.reset();
}

}  // namespace voltaro
