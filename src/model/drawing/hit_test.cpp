/*
 * Finds the terminal, part or wire under a point, and the owner of a terminal id, by scanning the
 * lists passed in. Point searches run from the back of the list, so of two overlapping entries the
 * later one wins; id searches run from the front. Wires hold only terminal ids, so their ends are
 * looked up among the parts before the distance is measured. Results point into the caller's
 * vectors and last only as long as those elements stay in place.
 */
#include "model/drawing/hit_test.h"

#include <algorithm>
#include <cmath>

#include <utility>

#include "model/parts/part_specs.h"

namespace voltaro {

Bounds componentBounds(const Component& component) {
    // A type outside the catalogue gets the two-terminal box.
    const PartSpec* spec = findPartSpec(component.type);
    double width = spec != nullptr ? spec->boxWidth : PartSpec{}.boxWidth;
    double height = spec != nullptr ? spec->boxHeight : PartSpec{}.boxHeight;
    // % keeps the sign, so 360 is added before the second one: -90 becomes 270 and 450 becomes 90.
    // Only quarter turns swap the sides.
    int rotation = ((component.rotation % 360) + 360) % 360;
    if (rotation == 90 || rotation == 270) std::swap(width, height);
    return Bounds{component.x - width / 2, component.y - height / 2, width, height};
}

// Gives the stretch of the line from a to b inside the box as fractions of its length, or {1, 0}
// when there is none. From (0, 0) to (10, 0), a box with x from 2 to 6 around that line gives
// {0.2, 0.6}.
std::pair<double, double> stretchInsideBox(double ax, double ay, double bx, double by,
                                           const Bounds& box) {
    constexpr double EPSILON = 1e-9;
    double first = 0;
    double second = 1;
    auto clip = [&](double start, double delta, double low, double high) {
        if (std::fabs(delta) < EPSILON) {
            // Parallel to these edges: inside only strictly between them.
            if (start <= low + EPSILON || start >= high - EPSILON) second = -1;
            // Returning here avoids dividing by a delta near zero. A second of -1 settles the
            // result as empty, since later clipping can only lower it and first never drops below
            // 0.
            return;
        }
        double enter = (low - start) / delta;
        double leave = (high - start) / delta;
        // A line running towards smaller coordinates meets the high edge first.
        if (enter > leave) std::swap(enter, leave);
        first = std::max(first, enter);
        second = std::min(second, leave);
    };
    clip(ax, bx - ax, box.left, box.right());
    clip(ay, by - ay, box.top, box.bottom());
    // A line that only touches a corner counts as outside.
    if (second - first < EPSILON) return {1, 0};
    return {first, second};
}

std::optional<TerminalHit> findTerminalAt(const std::vector<Component>& components, double x,
                                          double y) {
    const double limit = TERMINAL_HIT_RADIUS * TERMINAL_HIT_RADIUS;
    for (auto part = components.rbegin(); part != components.rend(); ++part) {
        for (const Terminal& terminal : part->terminals) {
            double dx = terminal.x - x;
            double dy = terminal.y - y;
            // Compares squares to spare the root; a point exactly on the radius is a hit. The
            // first terminal in reach is returned, without looking for a nearer one.
            if (dx * dx + dy * dy <= limit) return TerminalHit{&*part, &terminal};
        }
    }
    return std::nullopt;
}

const Terminal* findTerminalById(const std::vector<Component>& components,
                                 std::string_view terminalId) {
    auto owner = findTerminalOwner(components, terminalId);
    return owner ? &owner->component->terminals[owner->index] : nullptr;
}

std::optional<TerminalOwner> findTerminalOwner(const std::vector<Component>& components,
                                               std::string_view terminalId) {
    for (const Component& part : components) {
        for (std::size_t i = 0; i < part.terminals.size(); ++i) {
            if (part.terminals[i].id == terminalId) return TerminalOwner{&part, i};
        }
    }
    return std::nullopt;
}

bool hitTestComponent(const Component& component, double x, double y) {
    Bounds box = componentBounds(component);
    // Points on the edges count as inside.
    return x >= box.left && x <= box.right() && y >= box.top && y <= box.bottom();
}

const Component* findComponentAt(const std::vector<Component>& components, double x, double y) {
    for (auto part = components.rbegin(); part != components.rend(); ++part) {
        if (hitTestComponent(*part, x, y)) return &*part;
    }
    return nullptr;
}

namespace {

double distanceToSegment(double x, double y, const Terminal& a, const Terminal& b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    // The fraction along the segment of the point nearest to (x, y); when both ends coincide it is
    // 0 and the distance is to that single point. The clamp stops it at the ends: from (0, 0) to
    // (10, 0), the point (13, 4) gives 1.3, cut to 1, and a distance of 5.
    double t = lengthSquared > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / lengthSquared : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(x - (a.x + t * dx), y - (a.y + t * dy));
}

}  // namespace

const Wire* findWireAt(const std::vector<Component>& components, const std::vector<Wire>& wires,
                       double x, double y) {
    for (auto wire = wires.rbegin(); wire != wires.rend(); ++wire) {
        const Terminal* from = findTerminalById(components, wire->fromTerminal);
        const Terminal* to = findTerminalById(components, wire->toTerminal);
        // A wire whose terminal id is not found among the parts cannot be hit, and the search goes
        // on.
        if (from == nullptr || to == nullptr) continue;
        if (distanceToSegment(x, y, *from, *to) <= WIRE_HIT_DISTANCE) return &*wire;
    }
    return nullptr;
}

}  // namespace voltaro
