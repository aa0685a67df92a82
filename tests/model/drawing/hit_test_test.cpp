/*
 * Checks the geometric lookups used on a drawing of parts: box size and containment, the part or
 * terminal under a point, a terminal and its owner by id, and the wire near a point. The tests
 * build their parts through one helper, so terminal positions match the requested rotation.
 * Expected results are worked out by hand from part centres, mostly right at a boundary and just
 * beyond it. Where several candidates match a point, the one later in the vector must win.
 */
#include "model/drawing/hit_test.h"

#include <gtest/gtest.h>

#include "model/parts/component_factory.h"

namespace voltaro {
namespace {

// Terminals are recomputed after the rotation is set, because createComponent is not given the
// angle. Here x and y are the part's centre, not its corner.
Component placed(const std::string& id, const std::string& type, double x, double y,
                 int rotation = 0) {
    Component part = createComponent(id, type, x, y);
    part.rotation = rotation;
    return withRecomputedTerminals(part);
}

TEST(ComponentBounds, SizeDependsOnTypeAndSwapsWhenTurned) {
    struct Case {
        const char* type;
        int rotation;
        Bounds box;
    };
    // Boxes are x, y, width, height around the centre (200, 120). A resistor is 80 by 40, so its
    // corner is (200 - 40, 120 - 20) = (160, 100); a quarter turn swaps the sides and gives (180,
    // 80). A rotation of -90 must match 270.
    const Case cases[] = {
        {"resistor", 0, {160, 100, 80, 40}},   {"resistor", 90, {180, 80, 40, 80}},
        {"resistor", 180, {160, 100, 80, 40}}, {"resistor", 270, {180, 80, 40, 80}},
        {"esp32", 0, {130, -40, 140, 320}},    {"esp32", 90, {40, 50, 320, 140}},
        {"oled96", 0, {152, 86, 96, 68}},      {"oled96", 270, {166, 72, 68, 96}},
        {"rgbled", 0, {160, 100, 80, 40}},     {"resistor", -90, {180, 80, 40, 80}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(componentBounds(placed("p", c.type, 200, 120, c.rotation)), c.box)
            << c.type << " at " << c.rotation;
    }
}

TEST(HitTestComponent, IncludesTheEdgesOfTheBox) {
    Component resistor = placed("r", "resistor", 200, 120);
    EXPECT_TRUE(hitTestComponent(resistor, 160, 100));
    EXPECT_TRUE(hitTestComponent(resistor, 240, 140));
    EXPECT_TRUE(hitTestComponent(resistor, 200, 120));
    EXPECT_FALSE(hitTestComponent(resistor, 240.01, 120));
    EXPECT_FALSE(hitTestComponent(resistor, 200, 99.99));

    Component turned = placed("r", "resistor", 200, 120, 90);
    EXPECT_TRUE(hitTestComponent(turned, 200, 160));
    // Turned, the box spans x 180..220, so 230 misses although the unturned box would contain it.
    EXPECT_FALSE(hitTestComponent(turned, 230, 120));
}

TEST(FindComponentAt, TheLaterOfOverlappingPartsWins) {
    // The resistor's box (160..240, 100..140) lies inside the board's (130..270, -40..280).
    std::vector<Component> parts = {placed("board", "esp32", 200, 120),
                                    placed("r", "resistor", 200, 120)};
    EXPECT_EQ(findComponentAt(parts, 200, 120), &parts[1]);
    EXPECT_EQ(findComponentAt(parts, 200, 200), &parts[0]);
    EXPECT_EQ(findComponentAt(parts, 300, 120), nullptr);
    // With the order reversed, the same point must give the board, which shows that position in
    // the vector decides and not the smaller size.
    std::swap(parts[0], parts[1]);
    EXPECT_EQ(findComponentAt(parts, 200, 120)->id, "board");
}

TEST(FindTerminalAt, FindsWithinEightPixelsBoundaryIncluded) {
    std::vector<Component> parts = {placed("r", "resistor", 200, 120)};
    // Terminal 0 sits at (160, 120).
    auto exact = findTerminalAt(parts, 168, 120);
    // ASSERT leaves the test on a miss, so the empty result is never dereferenced below.
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->component, &parts[0]);
    EXPECT_EQ(exact->terminal, &parts[0].terminals[0]);
    EXPECT_TRUE(findTerminalAt(parts, 160, 112));
    EXPECT_FALSE(findTerminalAt(parts, 168.01, 120));
    EXPECT_FALSE(findTerminalAt(parts, 200, 120));
    EXPECT_FALSE(findTerminalAt({}, 160, 120));
}

TEST(FindTerminalAt, LaterPartsWinWhereTerminalsOverlap) {
    // The first resistor's terminal 1 and the second's terminal 0 both sit at (240, 120).
    std::vector<Component> parts = {placed("a", "resistor", 200, 120),
                                    placed("b", "resistor", 280, 120)};
    // The point is equally far from both terminals, about 1.4 px, so distance cannot settle the
    // choice.
    auto hit = findTerminalAt(parts, 241, 121);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->component->id, "b");
    EXPECT_EQ(hit->terminal, &parts[1].terminals[0]);

    // The board's pins stand 20 px apart: D0 at (130, 50), D1 at (130, 70).
    std::vector<Component> board = {placed("e", "esp32", 200, 200)};
    // y = 58 is 8 px from D0 and 12 from D1, and y = 62 is the reverse. At y = 60 both are 10 px
    // away, so nothing is hit.
    auto upper = findTerminalAt(board, 130, 58);
    auto lower = findTerminalAt(board, 130, 62);
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ(upper->terminal->label, "D0");
    EXPECT_EQ(lower->terminal->label, "D1");
    EXPECT_FALSE(findTerminalAt(board, 130, 60));
}

TEST(FindTerminalById, ReturnsTheTerminalAndItsOwnerWithIndex) {
    std::vector<Component> parts = {placed("a", "resistor", 200, 120),
                                    placed("e", "esp32", 400, 200)};
    const Terminal& gnd = parts[1].terminals[27];
    // Guards the fixed index 27: if the board's pin order changes, the test stops here.
    ASSERT_EQ(gnd.label, "GND");

    EXPECT_EQ(findTerminalById(parts, gnd.id), &gnd);
    auto owner = findTerminalOwner(parts, gnd.id);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->component, &parts[1]);
    EXPECT_EQ(owner->index, 27u);

    auto first = findTerminalOwner(parts, parts[0].terminals[1].id);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->component->id, "a");
    EXPECT_EQ(first->index, 1u);

    EXPECT_EQ(findTerminalById(parts, "no-such-terminal"), nullptr);
    EXPECT_FALSE(findTerminalOwner(parts, ""));
}

TEST(FindWireAt, HitsNearTheLineBetweenItsEndsAndTheLaterWireWins) {
    std::vector<Component> parts = {placed("a", "resistor", 200, 120),
                                    placed("b", "resistor", 400, 120)};
    // a's right end at (240, 120), b's left end at (360, 120).
    const std::vector<Wire> wires = {
        Wire{"w1", parts[0].terminals[1].id, parts[1].terminals[0].id},
        Wire{"w2", parts[0].terminals[1].id, parts[1].terminals[0].id},
        Wire{"dangling", parts[0].terminals[0].id, "no-such-terminal"},
    };
    struct Case {
        double x, y;
        const char* wire;  // nullptr: no wire
    };
    // The reach is 5 px from the segment, ends included: (364, 123) lies 4 across and 3 down from
    // the right end, exactly 5, while (366, 120) is 6 away. (100, 120) is on the extended line but
    // far beyond the end. (160, 120) is the dangling wire's one resolvable end, and such a wire is
    // not hit.
    const Case cases[] = {
        {300, 120, "w2"}, {300, 125, "w2"},    {300, 125.5, nullptr}, {238, 120, "w2"},
        {364, 123, "w2"}, {366, 120, nullptr}, {160, 120, nullptr},   {100, 120, nullptr},
    };
    for (const auto& c : cases) {
        const Wire* hit = findWireAt(parts, wires, c.x, c.y);
        if (c.wire == nullptr) {
            EXPECT_EQ(hit, nullptr) << c.x << ", " << c.y;
        } else {
            ASSERT_NE(hit, nullptr) << c.x << ", " << c.y;
            EXPECT_EQ(hit->id, c.wire) << c.x << ", " << c.y;
        }
    }
    // A wire whose two ends are one point is hit around that point.
    const std::vector<Wire> loop = {Wire{"l", parts[0].terminals[1].id, parts[0].terminals[1].id}};
    // Offsets of 3 and 4 from (240, 120) give exactly 5 px, the limit; the next point is 10 px
    // away.
    EXPECT_NE(findWireAt(parts, loop, 243, 124), nullptr);
    EXPECT_EQ(findWireAt(parts, loop, 250, 120), nullptr);
}

}  // namespace
}  // namespace voltaro
