#include "model/parts/terminal_layout.h"

#include <cmath>
#include <numbers>

namespace voltaro {

namespace {

std::vector<TerminalPlacement> labelledColumn(double x, double firstY, double pitch,
                                              const std::vector<std::string>& labels) {
    std::vector<TerminalPlacement> pins;
    for (size_t i = 0; i < labels.size(); ++i) {
        pins.push_back({x, firstY + pitch * static_cast<double>(i), labels[i]});
    }
    return pins;
}

std::vector<TerminalPlacement> boardLayout() {
    // Both columns share the height of the longer (16 pins): (16 - 1) * 20 / 2 = 150.
    auto pins = labelledColumn(-70, -150, 20,
                               {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8", "D9", "D10",
                                "D11", "D12", "D13", "SCL", "SDA"});
    auto right = labelledColumn(
        70, -150, 20,
        {"A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7", "VIN", "5V", "3V3", "GND", "RST", "AREF"});
    pins.insert(pins.end(), right.begin(), right.end());
    return pins;
}

}  // namespace

const std::vector<TerminalPlacement>& terminalLayout(std::string_view type) {
    static const std::vector<TerminalPlacement> twoTerminal = {{-40, 0, {}}, {40, 0, {}}};
    static const std::vector<TerminalPlacement> board = boardLayout();
    static const std::vector<TerminalPlacement> oled =
        labelledColumn(-48, -24, 16, {"GND", "VCC", "SCL", "SDA"});
    static const std::vector<TerminalPlacement> ultrasonic =
        labelledColumn(-30, -21, 14, {"VCC", "TRIG", "ECHO", "GND"});
    static const std::vector<TerminalPlacement> rgb =
        labelledColumn(-40, -21, 14, {"GND", "R", "G", "B"});

    if (type == "esp32") return board;
    if (type == "oled96") return oled;
    if (type == "ultrasonic") return ultrasonic;
    if (type == "rgbled") return rgb;
    return twoTerminal;
}

TerminalPlacement rotateOffset(const TerminalPlacement& offset, int rotationDegrees) {
    // Rounded so that the four allowed rotations give exact integers and terminals stay on grid.
    double radians = rotationDegrees * std::numbers::pi / 180.0;
    double c = std::round(std::cos(radians));
    double s = std::round(std::sin(radians));
    // Adding 0.0 turns a -0 from the products into +0.
    return {offset.x * c - offset.y * s + 0.0, offset.x * s + offset.y * c + 0.0, offset.label};
}

std::vector<TerminalPlacement> placeTerminals(std::string_view type, double x, double y,
                                              int rotationDegrees) {
    std::vector<TerminalPlacement> placed;
    const auto& layout = terminalLayout(type);
    placed.reserve(layout.size());
    for (const auto& offset : layout) {
        TerminalPlacement turned = rotateOffset(offset, rotationDegrees);
        placed.push_back({x + turned.x, y + turned.y, offset.label});
    }
    return placed;
}

}  // namespace voltaro
