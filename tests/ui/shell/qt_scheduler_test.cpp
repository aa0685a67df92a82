/*
 * Runs the scheduler and the clock in real time. Callbacks fire while qWaitFor or qWait turns the
 * event loop, and they record their runs in locals captured by reference, which the test then
 * checks.
 */
#include <QDateTime>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/shell/qt_clock.h"
#include "ui/shell/qt_scheduler.h"

namespace voltaro {
namespace {

TEST(QtSchedulerTest, RunsTimersOnceInDueOrderAndSkipsCancelledOnes) {
    QtScheduler scheduler;
    std::vector<std::string> ran;
    // Scheduled first but due last, so the order of the runs must come from the delays and not
    // from the order of the calls.
    scheduler.scheduleOnce(400, [&]() { ran.push_back("late"); });
    const TimerId cancelled = scheduler.scheduleOnce(5, [&]() { ran.push_back("cancelled"); });
    scheduler.scheduleOnce(1, [&]() {
        ran.push_back("early");
        // A callback may schedule further timers.
        scheduler.scheduleOnce(0, [&]() { ran.push_back("chained"); });
    });
    scheduler.cancel(cancelled);
    scheduler.cancel(cancelled);  // twice is harmless
    scheduler.cancel(9999);       // as is an id never given

    ASSERT_TRUE(QTest::qWaitFor([&]() { return ran.size() == 3; }, 5000));
    EXPECT_EQ(ran, (std::vector<std::string>{"early", "chained", "late"}));
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
    // Turns the loop once more, so that a timer firing a second time would show up in the count.
    QTest::qWait(20);
    EXPECT_EQ(ran.size(), 3u);
}

TEST(QtSchedulerTest, OddDelaysAreClampedNotRejected) {
    QtScheduler scheduler;
    int ran = 0;
    scheduler.scheduleOnce(-50, [&]() { ++ran; });
    // NaN compares false with every number, which makes it a different case from a negative delay.
    scheduler.scheduleOnce(std::nan(""), [&]() { ++ran; });
    ASSERT_TRUE(QTest::qWaitFor([&]() { return ran == 2; }, 5000));
}

TEST(QtClockTest, MonotonicNeverGoesBackAndWallIsTheEpochClock) {
    QtClock clock;
    double last = clock.monotonicMs();
    EXPECT_GE(last, 0.0);
    for (int i = 0; i < 1000; ++i) {
        const double now = clock.monotonicMs();
        // Equal readings are allowed, as two calls can fall within the same clock tick.
        EXPECT_GE(now, last);
        last = now;
    }
    const double wall = clock.wallMs();
    EXPECT_NEAR(wall, static_cast<double>(QDateTime::currentMSecsSinceEpoch()), 1000.0);
}

}  // namespace
}  // namespace voltaro
