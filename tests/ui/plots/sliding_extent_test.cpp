/*
 * Compares SlidingExtent with a plain reference: a deque of the points kept, rescanned into a
 * fresh Extent after each change. A case supplies the stream of points, and the same pushes and
 * drops go to both sides, whose bounds must then agree exactly. Both sides number the points with
 * one counter, next, so dropping by ordinal has to remove the same points from each.
 */
#include "ui/plots/sliding_extent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace voltaro {
namespace {

struct Case {
    std::string name;
    // The k-th point pushed.
    QPointF (*point)(int k, std::mt19937& random);
};

const double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// Against Extent over the points kept, after every push and every drop: a window that grows,
// slides by uneven steps, empties and fills again.
TEST(SlidingExtentTest, MatchesAScanOfThePointsKept) {
    const std::vector<Case> cases = {
        {"saw tooth", [](int k, std::mt19937&) { return QPointF(k * 0.05, k % 50); }},
        {"random",
         [](int k, std::mt19937& random) {
             return QPointF(k, std::uniform_real_distribution<double>(-1e3, 1e3)(random));
         }},
        {"ties",
         [](int k, std::mt19937& random) {
             // Integer division gives three points in a row the same x (k = 3, 4 and 5 all give
             // 1), and y is 0, 1 or 2, so several points often share a bound and dropping one must
             // not lose it.
             return QPointF(k / 3,
                            static_cast<double>(std::uniform_int_distribution<int>(0, 2)(random)));
         }},
        {"time going back", [](int k, std::mt19937&) { return QPointF((k * 7) % 11, -k); }},
        {"flat", [](int, std::mt19937&) { return QPointF(1, 2); }},
        {"not finite now and then",
         [](int k, std::mt19937& random) {
             // The test for 5 comes first, so k = 0 and k = 35 give a NaN x, while k = 7 and k =
             // 14 give an infinite y.
             if (k % 5 == 0) return QPointF(NOT_A_NUMBER, 1);
             if (k % 7 == 0) return QPointF(k, INFINITY);
             return QPointF(k, std::uniform_real_distribution<double>(0, 1)(random));
         }},
    };
    for (const Case& c : cases) {
        std::mt19937 random(7);
        SlidingExtent sliding;
        std::deque<std::pair<std::uint64_t, QPointF>> kept;
        std::uint64_t next = 0;
        // ASSERT returns from this lambda only, so the loops go on after a mismatch. Bounds are
        // not compared when both sides are empty.
        const auto check = [&](const char* after) {
            Extent scanned;
            for (const auto& [ordinal, point] : kept) scanned.add(point);
            const Extent got = sliding.extent();
            ASSERT_EQ(got.empty, scanned.empty) << c.name << " after " << after << " " << next;
            if (scanned.empty) return;
            ASSERT_EQ(got.minX, scanned.minX) << c.name << " " << next;
            ASSERT_EQ(got.maxX, scanned.maxX) << c.name << " " << next;
            ASSERT_EQ(got.minY, scanned.minY) << c.name << " " << next;
            ASSERT_EQ(got.maxY, scanned.maxY) << c.name << " " << next;
        };
        for (int round = 0; round < 3; ++round) {
            for (int step = 0; step < 400; ++step) {
                const int pushes = std::uniform_int_distribution<int>(0, 3)(random);
                for (int p = 0; p < pushes; ++p) {
                    const QPointF point = c.point(static_cast<int>(next), random);
                    sliding.push(next, point);
                    // The ordinal is used before next moves on, so next stays one past the last
                    // point pushed and dropBefore(next) covers them all.
                    kept.emplace_back(next++, point);
                    check("push");
                }
                // Keep about the last 60.
                while (kept.size() > 60) kept.pop_front();
                // The front holds the oldest ordinal kept. With points 0 to 62 in the deque, 0, 1
                // and 2 are popped and the call is dropBefore(3).
                if (!kept.empty()) sliding.dropBefore(kept.front().first);
                check("drop");
            }
            // Every point leaves at once, then the window fills again.
            sliding.dropBefore(next);
            kept.clear();
            check("emptied");
        }
        sliding.clear();
        EXPECT_TRUE(sliding.extent().empty) << c.name;
    }
}

}  // namespace
}  // namespace voltaro
