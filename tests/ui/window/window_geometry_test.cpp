/*
 * Checks where a window is placed for a given saved geometry and screen area, and that a geometry
 * survives a save and load through a key-value store. Placement is tested as a table of inputs and
 * expected rectangles, loading with one good value and then a row of unusable ones.
 */
#include <gtest/gtest.h>

#include "state/memory_key_value_store.h"
#include "ui/window/window_geometry.h"

namespace voltaro {
namespace {

TEST(WindowGeometry, TheSavedPlaceIsKeptOnScreenAndAFirstStartFitsASmallScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const QRect small(0, 0, 1024, 600);
    struct Case {
        const char* what;
        std::optional<WindowGeometry> saved;
        QRect available;
        QRect expected;
    };
    // Centring gives (1920 - 1280) / 2 = 320 and (1080 - 800) / 2 = 140. A frame 1000 wide saved
    // at x = 2500 moves to 1920 - 1000 = 920, keeping its size; size shrinks only when it exceeds
    // the available area.
    const Case cases[] = {
        {"first start, large screen: wanted size centred", std::nullopt, screen,
         QRect(320, 140, 1280, 800)},
        {"first start, small screen: fits it", std::nullopt, small, QRect(0, 0, 1024, 600)},
        {"saved place kept", WindowGeometry{QRect(100, 50, 1000, 700)}, screen,
         QRect(100, 50, 1000, 700)},
        {"saved off to the right comes back", WindowGeometry{QRect(2500, 50, 1000, 700)}, screen,
         QRect(920, 50, 1000, 700)},
        {"saved above the top comes down", WindowGeometry{QRect(100, -400, 1000, 700)}, screen,
         QRect(100, 0, 1000, 700)},
        {"saved larger than the screen shrinks", WindowGeometry{QRect(0, 0, 3000, 2000)}, small,
         QRect(0, 0, 1024, 600)},
        {"a second screen's origin", WindowGeometry{QRect(0, 0, 800, 600)},
         QRect(1920, 0, 1280, 1024), QRect(1920, 0, 800, 600)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(placeWindow(c.saved, QSize(1280, 800), c.available), c.expected) << c.what;
}

TEST(WindowGeometry, RoundTripsThroughTheStoreAndIgnoresWhatItCannotRead) {
    MemoryKeyValueStore kv;
    EXPECT_FALSE(loadWindowGeometry(kv));
    saveWindowGeometry(kv, WindowGeometry{QRect(10, 20, 900, 700), true});
    const auto loaded = loadWindowGeometry(kv);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->frame, QRect(10, 20, 900, 700));
    EXPECT_TRUE(loaded->maximized);
    // Each value replaces the one before under the same key, so a load must yield nothing rather
    // than the earlier good geometry. Valid JSON is not enough: missing fields, a negative width,
    // a string and a number beyond int range are refused too.
    for (const char* bad :
         {"", "null", "[1,2]", "{\"x\":1}", "{\"x\":1,\"y\":2,\"width\":-5,\"height\":3}",
          "{\"x\":1,\"y\":2,\"width\":\"wide\",\"height\":3}",
          "{\"x\":1e300,\"y\":2,\"width\":5,\"height\":3}"}) {
        kv.set(WINDOW_GEOMETRY_KEY, bad);
        EXPECT_FALSE(loadWindowGeometry(kv)) << bad;
    }
}

}  // namespace
}  // namespace voltaro
