#include <set>

#include <gtest/gtest.h>

#include "model/parts/catalog.h"
#include "model/parts/component_factory.h"
#include "model/parts/terminal_layout.h"

namespace voltaro {
namespace {

std::vector<std::pair<double, double>> positions(const Component& component) {
    std::vector<std::pair<double, double>> out;
    for (const auto& terminal : component.terminals) out.emplace_back(terminal.x, terminal.y);
    return out;
}

Component rotated(const Component& component, int rotation) {
    Component copy = component;
    copy.rotation = rotation;
    return withRecomputedTerminals(copy);
}

TEST(ComponentFactory, NewResistor) {
    Component resistor = createComponent("r1", "resistor", 200, 120);
    EXPECT_EQ(resistor.rotation, 0);
    ASSERT_EQ(resistor.terminals.size(), 2u);
    EXPECT_EQ(positions(resistor),
              (std::vector<std::pair<double, double>>{{160, 120}, {240, 120}}));
    for (const auto& terminal : resistor.terminals) {
        EXPECT_EQ(terminal.componentId, "r1");
        EXPECT_FALSE(terminal.nodeId);
        EXPECT_FALSE(terminal.label);
    }
    EXPECT_EQ(resistor.properties, PropertyRecord({{"resistance", 220}}));
}

TEST(ComponentFactory, RotationMovesTerminalsAndKeepsIds) {
    Component resistor = createComponent("r1", "resistor", 200, 120);
    const std::vector<std::pair<int, std::vector<std::pair<double, double>>>> cases = {
        {90, {{200, 80}, {200, 160}}},
        {180, {{240, 120}, {160, 120}}},
        {270, {{200, 160}, {200, 80}}},
        {0, {{160, 120}, {240, 120}}},
    };
    for (const auto& [rotation, expected] : cases) {
        Component turned = rotated(resistor, rotation);
        EXPECT_EQ(positions(turned), expected) << rotation;
        EXPECT_EQ(turned.terminals[0].id, resistor.terminals[0].id);
        EXPECT_EQ(turned.terminals[1].id, resistor.terminals[1].id);
    }
    // The input is a value: recomputing never changes it.
    EXPECT_EQ(positions(resistor),
              (std::vector<std::pair<double, double>>{{160, 120}, {240, 120}}));
}

TEST(ComponentFactory, BoardLayoutAndRotation) {
    Component board = createComponent("b", "esp32", 400, 400);
    ASSERT_EQ(board.terminals.size(), 30u);
    EXPECT_EQ(board.terminals.front().label, "D0");
    EXPECT_EQ(board.terminals.back().label, "AREF");
    EXPECT_EQ(board.terminals[13].label, "D13");
    EXPECT_EQ(board.terminals[13].y, 400 + 110);
    EXPECT_EQ(board.terminals[15].label, "SDA");
    EXPECT_EQ(board.terminals[15].y, 400 + 150);
    EXPECT_EQ(board.terminals[27].label, "GND");
    EXPECT_EQ(board.terminals[27].x, 400 + 70);
    EXPECT_EQ(board.terminals[27].y, 400 + 70);
    EXPECT_EQ(board.properties["code"], DEFAULT_SKETCH);

    Component turned = rotated(board, 90);
    EXPECT_EQ(turned.terminals.front().x, 400 + 150);
    EXPECT_EQ(turned.terminals.front().y, 400 - 70);
    EXPECT_EQ(turned.terminals.back().x, 400 - 110);
    EXPECT_EQ(turned.terminals.back().y, 400 + 70);
}

TEST(ComponentFactory, PeripheralLayouts) {
    struct Case {
        const char* type;
        double x;
        std::vector<std::string> labels;
        std::vector<double> ys;
    };
    const Case cases[] = {
        {"oled96", -48, {"GND", "VCC", "SCL", "SDA"}, {-24, -8, 8, 24}},
        {"ultrasonic", -30, {"VCC", "TRIG", "ECHO", "GND"}, {-21, -7, 7, 21}},
        {"rgbled", -40, {"GND", "R", "G", "B"}, {-21, -7, 7, 21}},
    };
    for (const auto& c : cases) {
        const auto& layout = terminalLayout(c.type);
        ASSERT_EQ(layout.size(), 4u) << c.type;
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(layout[i].x, c.x) << c.type;
            EXPECT_EQ(layout[i].y, c.ys[i]) << c.type;
            EXPECT_EQ(layout[i].label, c.labels[i]) << c.type;
        }
    }
}

TEST(ComponentFactory, RotatedOffsetsAreExactIntegers) {
    for (int rotation : {0, 90, 180, 270}) {
        for (const auto& placed : placeTerminals("esp32", 0, 0, rotation)) {
            EXPECT_EQ(placed.x, std::round(placed.x));
            EXPECT_EQ(placed.y, std::round(placed.y));
            EXPECT_FALSE(std::signbit(placed.x) && placed.x == 0) << "negative zero";
        }
    }
}

TEST(ComponentFactory, TerminalIdsAreUniqueEvenInOneMillisecond) {
    Component a = createComponent("a", "resistor", 0, 0);
    Component b = createComponent("b", "resistor", 0, 0);
    std::set<std::string> ids;
    for (const auto* component : {&a, &b}) {
        for (const auto& terminal : component->terminals) {
            EXPECT_EQ(terminal.id[0], 't');
            ids.insert(terminal.id);
        }
    }
    EXPECT_EQ(ids.size(), 4u);
}

TEST(ComponentFactory, RecomputeWithoutChangeKeepsEverything) {
    Component led = createComponent("l", "led", 80, 40);
    Component same = withRecomputedTerminals(led);
    EXPECT_EQ(same, led);
}

}  // namespace
}  // namespace voltaro
