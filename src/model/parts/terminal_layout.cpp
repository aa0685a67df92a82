#include "model/parts/terminal_layout.h"

#include <cmath>
#include <numbers>
#include <span>
#include <unordered_map>
#include <utility>

#include "model/parts/part_specs.h"

namespace voltaro {

namespace {

std::vector<TerminalPlacement> placements(std::span<const PinSpec> pins) {
    std::vector<TerminalPlacement> layout;
    layout.reserve(pins.size());
    for (const PinSpec& pin : pins) {
        std::optional<std::string> label;
        if (!pin.label.empty()) label = std::string(pin.label);
        layout.push_back({pin.x, pin.y, std::move(label)});
    }
    return layout;
}

}  // namespace

const std::vector<TerminalPlacement>& terminalLayout(std::string_view type) {
    // Built once: callers keep references, and the canvas asks for every part every frame.
    static const std::unordered_map<std::string_view, std::vector<TerminalPlacement>> layouts = [] {
        std::unordered_map<std::string_view, std::vector<TerminalPlacement>> map;
        for (const PartSpec& spec : PART_SPECS) map.emplace(spec.type, placements(spec.pins));
        return map;
    }();
    // A type outside the catalogue gets the two-terminal layout.
    static const std::vector<TerminalPlacement> twoTerminal = placements(part_pins::TWO_TERMINAL);
    auto it = layouts.find(type);
    return it == layouts.end() ? twoTerminal : it->second;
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
