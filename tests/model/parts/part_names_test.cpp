#include <gtest/gtest.h>

#include "model/parts/part_names.h"

namespace voltaro {
namespace {

Component part(std::string id, std::string type) {
    Component c;
    c.id = std::move(id);
    c.type = std::move(type);
    return c;
}

TEST(PartNames, NumberedByTypeInCircuitOrderWithShortWords) {
    std::vector<Component> parts = {part("a", "resistor"), part("b", "led"),
                                    part("c", "resistor"), part("d", "esp32"),
                                    part("e", "oled96"),   part("f", "mystery")};
    auto names = readablePartNames(parts);
    EXPECT_EQ(names.at("a"), "Resistor 1");
    EXPECT_EQ(names.at("b"), "LED 1");
    EXPECT_EQ(names.at("c"), "Resistor 2");
    EXPECT_EQ(names.at("d"), "ESP32 1");
    EXPECT_EQ(names.at("e"), "OLED 1");
    EXPECT_EQ(names.at("f"), "mystery 1");
    for (const auto& p : parts) EXPECT_EQ(readablePartName(parts, p.id), names.at(p.id));
    EXPECT_EQ(readablePartName(parts, "gone"), "gone");
}

TEST(PartNames, FollowADeletion) {
    std::vector<Component> parts = {part("a", "led"), part("b", "led")};
    parts.erase(parts.begin());
    EXPECT_EQ(readablePartNames(parts).at("b"), "LED 1");
}

}  // namespace
}  // namespace voltaro
