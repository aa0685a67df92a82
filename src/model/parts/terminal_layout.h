#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voltaro {

struct TerminalPlacement {
    double x = 0;
    double y = 0;
    std::optional<std::string> label;

    bool operator==(const TerminalPlacement&) const = default;
};

// Offsets from the part's centre at rotation 0, in terminal order.
const std::vector<TerminalPlacement>& terminalLayout(std::string_view type);

// Offset (x, y) turned clockwise on screen by a multiple of 90 degrees.
TerminalPlacement rotateOffset(const TerminalPlacement& offset, int rotationDegrees);

// The layout turned by the rotation and moved to the centre: absolute positions.
std::vector<TerminalPlacement> placeTerminals(std::string_view type, double x, double y,
                                              int rotationDegrees);

}  // namespace voltaro
