// Every example project runs as shipped: every tick solves, no sketch fails, and no error
// finding appears. Each is also laid out to be read: parts apart, and wires along the grid that
// cross no part and pass over no terminal they do not join.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/drawing/hit_test.h"
#include "model/files/project_file.h"
#include "model/format.h"
#include "model/parts/catalog.h"
#include "model/parts/terminal_layout.h"
#include "process_runner.h"

namespace voltaro {
namespace {

using nlohmann::json;
using testing::linesOf;
using testing::runCli;

// Looks only at the top level of the examples folder. Directory iteration has no specified order,
// so the paths are sorted to keep runs and failure output repeatable.
std::vector<std::string> examples() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(VOLTARO_EXAMPLES_DIR)) {
        if (entry.path().extension() == ".json") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(Examples, EachHasOneDescribedCircuit) {
    const auto files = examples();
    // The other tests loop over the same list and would pass without checking a thing if it were
    // empty, so this assertion is what catches a wrong folder.
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::ifstream in(file);
        const json project = json::parse(in);
        EXPECT_EQ(project["version"], 2);
        EXPECT_FALSE(project["name"].get<std::string>().empty());
        EXPECT_FALSE(project["description"].get<std::string>().empty());
        EXPECT_EQ(project["circuits"].size(), 1u);
    }
}

// Runs each file three times: as a trace to check every tick, as an event list to catch problems
// reported along the way, and through diagnose for the circuit as stored.
TEST(Examples, EachRunsForThreeSecondsWithoutAnError) {
    for (const std::string& file : examples()) {
        SCOPED_TRACE(file);
        const auto trace = runCli({"run", file, "--ms", "3000", "--trace"});
        ASSERT_EQ(trace.status, 0) << trace.err;
        const auto ticks = linesOf(trace.out);
        // With the default tick of 100 ms, 3000 ms gives 3000 / 100 = 30 steps plus the tick at 0.
        ASSERT_EQ(ticks.size(), 31u);
        for (const std::string& line : ticks) {
            const json tick = json::parse(line);
            EXPECT_TRUE(tick["solveResult"]["converged"].get<bool>()) << line;
            EXPECT_TRUE(tick["solveResult"]["brokenComponentIds"].empty()) << line;
            for (const auto& [id, board] : tick["boards"].items()) {
                EXPECT_TRUE(board["error"].is_null()) << id << ": " << board["error"];
            }
        }
        const auto events = runCli({"run", file, "--ms", "3000", "--events"});
        ASSERT_EQ(events.status, 0) << events.err;
        // The leading quote is part of the search, so only a quoted string that begins with these
        // words counts, not the same words in the middle of a message.
        EXPECT_EQ(events.out.find("\"New error"), std::string::npos) << events.out;
        EXPECT_EQ(events.out.find("Circuit stopped solving"), std::string::npos) << events.out;
        const auto findings = runCli({"diagnose", file});
        ASSERT_EQ(findings.status, 0) << findings.err;
        for (const json& finding : json::parse(findings.out)) {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test: an id such as "short-b2" gives 0 and fails.
            EXPECT_NE(finding["id"].get<std::string>().rfind("short-", 0), 0u) << finding;
        }
    }
}

struct Point {
    double x = 0;
    double y = 0;
};

constexpr double EPSILON = 1e-9;

// The absolute value lets negative coordinates be tested in the same way as positive ones.
bool onGrid(double value) {
    return std::fmod(std::fabs(value), GRID_SIZE) < EPSILON;
}

// Projects p onto the line through a and b, then clamps the fraction t so that the nearest point
// stays on the segment. For a = (0,0), b = (10,0) and p = (13,4), t is 1.3 and becomes 1, and the
// distance is that from (10,0), which is 5. A segment of no length takes t = 0 and measures to a,
// avoiding a division by zero.
double distanceToSegment(Point p, Point a, Point b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    double t = lengthSquared > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

// A wire may run inside the box of the part it starts from only where a pin sits inside the
// box: straight out, leaving through the edge nearest that pin.
bool leavesByNearestEdge(Point pin, Point exit, const Bounds& box) {
    // Both arrays list left, right, top, bottom in that order, because the loop below pairs them
    // by index. With a box from (0,0) to (40,20) and a pin at (35,10), the distances are 35, 5, 10
    // and 10, so only an exit at x = 40 is accepted.
    const double edges[] = {pin.x - box.left, box.right() - pin.x, pin.y - box.top,
                            box.bottom() - pin.y};
    const double nearest = *std::min_element(std::begin(edges), std::end(edges));
    const double exits[] = {exit.x - box.left, box.right() - exit.x, exit.y - box.top,
                            box.bottom() - exit.y};
    for (int edge = 0; edge < 4; ++edge) {
        // Edges that tie for nearest are all accepted, so a pin at equal distance from two edges
        // may be left through either.
        if (std::fabs(edges[edge] - nearest) < EPSILON && std::fabs(exits[edge]) < EPSILON) {
            return true;
        }
    }
    return false;
}

// Closest distance between two pins of one part: the small modules set theirs closer than
// half a grid cell, so a wire to one of them cannot always run along the grid.
double pinPitch(const Component& part) {
    // A part with fewer than two terminals keeps infinity, so it never counts as a small module
    // and gets no exemption from the grid rules.
    double closest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < part.terminals.size(); ++i) {
        for (std::size_t j = i + 1; j < part.terminals.size(); ++j) {
            closest = std::min(closest, std::hypot(part.terminals[i].x - part.terminals[j].x,
                                                   part.terminals[i].y - part.terminals[j].y));
        }
    }
    return closest;
}

// Where the part's value label is drawn: centred under its box, 11-pixel text; the width is
// estimated from the number of characters.
std::optional<Bounds> labelBounds(const Component& part) {
    const std::string label = getValueLabel(part);
    if (label.empty()) return std::nullopt;
    // Counts UTF-8 characters rather than bytes by skipping continuation bytes, whose top two bits
    // are 10. "47 Ω" is five bytes but four characters, which gives a width of 4 * 6.5 = 26.
    const auto characters =
        std::count_if(label.begin(), label.end(), [](char c) { return (c & 0xC0) != 0x80; });
    const double width = 6.5 * static_cast<double>(characters);
    const Bounds box = componentBounds(part);
    return Bounds{part.x - width / 2, box.bottom(), width, 16};
}

// The comparisons are strict, so boxes that merely share an edge do not overlap and parts may sit
// flush against each other.
bool overlap(const Bounds& a, const Bounds& b) {
    return a.left < b.right() && b.left < a.right() && a.top < b.bottom() && b.top < a.bottom();
}

ProjectCircuit readExample(const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = parseProjectExport(text.str());
    // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value. The
    // error text is evaluated only when the check fails, so error() is not called on a successful
    // result.
    EXPECT_TRUE(parsed.ok()) << parsed.error();
    if (!parsed.ok() || parsed.value().circuits.empty()) return {};
    return parsed.value().circuits.front();
}

// Checks the parts first, for terminal positions, overlaps and labels, and then each wire against
// every part. A wire is treated as the straight segment between its two terminals.
TEST(Examples, EachIsLaidOutAlongTheGridWithNoWireOverAPart) {
    for (const std::string& file : examples()) {
        SCOPED_TRACE(file);
        const ProjectCircuit example = readExample(file);
        const std::vector<Component>& parts = *example.circuit.components;
        ASSERT_FALSE(parts.empty());

        for (std::size_t i = 0; i < parts.size(); ++i) {
            const Component& part = parts[i];
            // Works the terminal positions out again from type, position and rotation. The stored
            // ones must match exactly and in the same order, so moving or turning a part in an
            // example by hand means updating its terminals too.
            const auto placed = placeTerminals(part.type, part.x, part.y, part.rotation);
            ASSERT_EQ(placed.size(), part.terminals.size()) << part.id;
            for (std::size_t t = 0; t < placed.size(); ++t) {
                EXPECT_EQ(part.terminals[t].x, placed[t].x) << part.terminals[t].id;
                EXPECT_EQ(part.terminals[t].y, placed[t].y) << part.terminals[t].id;
                // Parts whose pins are closer than one grid cell cannot have them all on the grid,
                // so they are exempt.
                if (pinPitch(part) >= GRID_SIZE) {
                    EXPECT_TRUE(onGrid(placed[t].x) && onGrid(placed[t].y))
                        << part.terminals[t].id << " is off the grid";
                }
            }
            const Bounds box = componentBounds(part);
            const auto label = labelBounds(part);
            for (std::size_t j = 0; j < parts.size(); ++j) {
                if (j == i) continue;
                const Bounds other = componentBounds(parts[j]);
                // Overlap between boxes is symmetric, so each pair is tested once. The label test
                // below is not: the label of one part may cover the other without the reverse, so
                // it runs for both orders.
                if (j > i) {
                    EXPECT_FALSE(overlap(box, other)) << part.id << " overlaps " << parts[j].id;
                }
                if (label) {
                    EXPECT_FALSE(overlap(*label, other))
                        << part.id << "'s label covers " << parts[j].id;
                }
            }
        }

        for (const Wire& wire : *example.circuit.wires) {
            const auto from = findTerminalOwner(parts, wire.fromTerminal);
            const auto to = findTerminalOwner(parts, wire.toTerminal);
            ASSERT_TRUE(from && to) << wire.id;
            const Terminal& start = from->component->terminals[from->index];
            const Terminal& end = to->component->terminals[to->index];
            const Point a{start.x, start.y};
            const Point b{end.x, end.y};
            const bool alongGrid = std::fabs(a.x - b.x) < EPSILON || std::fabs(a.y - b.y) < EPSILON;
            // This limit is half a cell, tighter than the full cell used for the pins above. A
            // part with a pitch between the two may have pins off the grid, yet its wires must
            // still run straight.
            const bool modulePin = pinPitch(*from->component) < GRID_SIZE / 2.0 ||
                                   pinPitch(*to->component) < GRID_SIZE / 2.0;
            EXPECT_TRUE(alongGrid || modulePin) << wire.id << " slants";

            for (const Component& part : parts) {
                for (const Terminal& terminal : part.terminals) {
                    // The two terminals the wire joins lie on it at distance 0, so they have to be
                    // left out.
                    if (terminal.id == start.id || terminal.id == end.id) continue;
                    EXPECT_GT(distanceToSegment({terminal.x, terminal.y}, a, b),
                              TERMINAL_HIT_RADIUS)
                        << wire.id << " passes over " << terminal.id;
                }
                if (const auto label = labelBounds(part)) {
                    // The two values are fractions along the wire, 0 at its start and 1 at its
                    // end. A first value above the second means that no stretch lies inside the
                    // box, which is the result wanted for a label.
                    const auto [first, second] = stretchInsideBox(a.x, a.y, b.x, b.y, *label);
                    EXPECT_GT(first, second) << wire.id << " crosses the label of " << part.id;
                }
                const Bounds box = componentBounds(part);
                const auto [first, second] = stretchInsideBox(a.x, a.y, b.x, b.y, box);
                if (first > second) continue;
                const auto point = [&](double t) {
                    return Point{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
                };
                // The stretch must begin at the wire's own start, and the point where it ends is
                // the exit that is checked. From a pin at (35,10) to (100,10), in a box ending at
                // x = 40, it runs from 0 to 5/65 and leaves at (40,10). The part is recognised by
                // address, so the loop must take parts by reference, not by copy.
                const bool outOfStart = &part == from->component && first < EPSILON &&
                                        leavesByNearestEdge(a, point(second), box);
                // The mirror case, seen from the far end: the stretch must last until the wire's
                // end, and the point where it enters the box is judged as the exit from pin b.
                const bool intoEnd = &part == to->component && second > 1 - EPSILON &&
                                     leavesByNearestEdge(b, point(first), box);
                EXPECT_TRUE(outOfStart || intoEnd) << wire.id << " crosses " << part.id;
            }
        }
    }
}

}  // namespace
}  // namespace voltaro
