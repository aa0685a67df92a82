/*
 * Checks that new ids are lowercase version 4 UUID text without repeats, and that snapping goes to
 * multiples of 40.
 */
#include "state/ids.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace voltaro {
namespace {

TEST(NewId, IsVersionFourUuidTextAndDoesNotRepeat) {
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = newId();
        ASSERT_TRUE(std::regex_match(id, uuid)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(SnapToGrid, RoundsToTheNearestMultipleOfFortyHalvesUpward) {
    const std::pair<double, double> cases[] = {
        {20, 40}, {59.9, 40}, {-20, 0}, {-21, -40}, {0, 0}, {60, 80}, {-60, -40}, {1000, 1000},
    };
    // Halves go up, not away from zero: 20 gives 40, but -20 gives 0 and -60 gives -40.
    for (const auto& [value, snapped] : cases) EXPECT_EQ(snapToGrid(value), snapped) << value;
}

}  // namespace
}  // namespace voltaro
