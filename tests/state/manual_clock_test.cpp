#include "state/manual_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace voltaro {
namespace {

TEST(ManualClock, RunsDueTimersInOrderWithTheClockAtTheirDueTime) {
    ManualClock clock(1000, 5000);
    std::vector<std::string> fired;
    clock.scheduleOnce(300,
                       [&] { fired.push_back("b@" + std::to_string(int(clock.monotonicMs()))); });
    clock.scheduleOnce(100, [&] {
        fired.push_back("a@" + std::to_string(int(clock.monotonicMs())));
        // Scheduled from a callback and due before the end: runs in the same advance.
        clock.scheduleOnce(
            50, [&] { fired.push_back("c@" + std::to_string(int(clock.monotonicMs()))); });
    });
    const TimerId cancelled = clock.scheduleOnce(200, [&] { fired.push_back("never"); });
    clock.scheduleOnce(300, [&] { fired.push_back("d"); });  // same due time as b: after it
    clock.cancel(cancelled);

    clock.advance(250);
    EXPECT_EQ(fired, (std::vector<std::string>{"a@1100", "c@1150"}));
    EXPECT_EQ(clock.monotonicMs(), 1250);
    EXPECT_EQ(clock.wallMs(), 5250);

    clock.advance(50);
    EXPECT_EQ(fired, (std::vector<std::string>{"a@1100", "c@1150", "b@1300", "d"}));
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

}  // namespace
}  // namespace voltaro
