/*
 * Feeds clock readings to a TickSchedule and checks the tick times it hands back: which grid point
 * a reading snaps to, and when a new grid begins.
 */
#include "state/tick_schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace voltaro {
namespace {

TEST(TickSchedule, TicksTakeTheGridPointNearestTheClock) {
    struct Case {
        std::string what;
        std::vector<double> readings;
        std::vector<double> ticks;
    };
    // The period is 100. After a tick at 100, reading 240 snaps to 200 and 430 to 400, but 130 is
    // nearest to 100, already used, so a new grid starts at 130 and 229.5 then gives 230.
    const std::vector<Case> cases = {
        {"timer jitter stays off the ticks",
         {1000.2, 1099.7, 1200.4, 1299.6, 1400.3},
         {1000.2, 1100.2, 1200.2, 1300.2, 1400.2}},
        {"a late tick keeps the grid", {0, 100, 240, 300}, {0, 100, 200, 300}},
        {"missed ticks are skipped, not run late", {0, 100, 430, 530}, {0, 100, 400, 500}},
        {"a pause resumes on the grid at the clock",
         {0, 100, 40000.4, 40100},
         {0, 100, 40000, 40100}},
        {"two ticks within half a period start the grid again",
         {0, 100, 130, 229.5},
         {0, 100, 130, 230}},
        {"a clock that has not moved repeats its reading", {500, 500, 600}, {500, 500, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TickSchedule schedule(100);
        std::vector<double> ticks;
        for (double reading : c.readings) ticks.push_back(schedule.tickTime(reading));
        ASSERT_EQ(ticks.size(), c.ticks.size());
        // Grid points such as 1000.2 plus multiples of 100 are not exact in binary, hence the
        // tolerance.
        for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], c.ticks[i], 1e-9) << i;
    }
}

TEST(TickSchedule, ANewPeriodStartsANewGridAtTheNextTick) {
    TickSchedule schedule(100);
    EXPECT_EQ(schedule.tickTime(0), 0);
    EXPECT_EQ(schedule.tickTime(99.6), 100);
    schedule.restart(50);
    EXPECT_EQ(schedule.periodMs(), 50);
    // The first reading after the restart is returned unrounded and anchors the grid, so 179.9
    // snaps to 130.3 + 50.
    EXPECT_EQ(schedule.tickTime(130.3), 130.3);
    EXPECT_NEAR(schedule.tickTime(179.9), 180.3, 1e-9);
}

}  // namespace
}  // namespace voltaro
