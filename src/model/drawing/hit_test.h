#pragma once
// What lies under a canvas point: terminals within 8 pixels and parts by their bounding box.
// Results point into the list that was searched and stay valid as long as it does.

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "model/circuit.h"

namespace voltaro {

// A part's box, centred on its x, y: 140 x 320 for the board, 96 x 68 for the display,
// 80 x 40 for every other type; width and height swap at 90 and 270 degrees.
struct Bounds {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;

    double right() const { return left + width; }
    double bottom() const { return top + height; }
    bool operator==(const Bounds&) const = default;
};

Bounds componentBounds(const Component& component);

// The stretch of the segment (ax, ay) -> (bx, by), as fractions 0 to 1 along it, strictly
// inside the box; first > second when the segment only touches the box or misses it.
std::pair<double, double> stretchInsideBox(double ax, double ay, double bx, double by,
                                           const Bounds& box);

// A terminal counts as hit within this distance of its centre, boundary included.
inline constexpr double TERMINAL_HIT_RADIUS = 8;

struct TerminalHit {
    const Component* component = nullptr;
    const Terminal* terminal = nullptr;
};

struct TerminalOwner {
    const Component* component = nullptr;
    std::size_t index = 0;  // the terminal's position in the component's list
};

// The top-most part's terminal near (x, y): parts from last to first, terminals in order.
std::optional<TerminalHit> findTerminalAt(const std::vector<Component>& components, double x,
                                          double y);
// The first terminal with the id, parts and terminals in order; nullptr when none has it.
const Terminal* findTerminalById(const std::vector<Component>& components,
                                 std::string_view terminalId);
std::optional<TerminalOwner> findTerminalOwner(const std::vector<Component>& components,
                                               std::string_view terminalId);

// Inside the part's bounding box, edges included.
bool hitTestComponent(const Component& component, double x, double y);
// The top-most part whose box holds (x, y): parts from last to first; nullptr when none.
const Component* findComponentAt(const std::vector<Component>& components, double x, double y);

// A wire counts as hit within this distance of the straight line between its two ends.
inline constexpr double WIRE_HIT_DISTANCE = 5;

// The top-most wire (last in the list) whose line passes within WIRE_HIT_DISTANCE of (x, y);
// wires with a missing end are never hit. nullptr when none.
const Wire* findWireAt(const std::vector<Component>& components, const std::vector<Wire>& wires,
                       double x, double y);

}  // namespace voltaro
