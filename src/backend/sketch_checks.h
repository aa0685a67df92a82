#pragma once
// What reading a sketch's syntax tree can tell a student: mistakes that compile but do not
// do what the text seems to say. The review adds what running the sketch shows.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ast.h"

namespace voltaro::backend {

// One finding: the line it is about and why, in a sentence or two.
struct SketchFinding {
    int line = 0;
    std::string text;
    bool operator==(const SketchFinding&) const = default;
};

// What the checks learnt that the run's findings need.
struct SketchFacts {
    std::vector<SketchFinding> findings;
    // The line of the first use of each name (an identifier, a called function, an object).
    std::map<std::string, int> firstUse;
    // Pins written to, with the line of the first write.
    std::map<std::string, int> firstWrite;
    // Names assigned without any declaration (the run reports them as not simulated).
    std::set<std::string> undeclared;
    // Lines of delay() calls outside setup() and loop().
    std::vector<std::pair<std::string, int>> helperDelays;  // function, line
    bool busyWait = false;                                  // a wait on millis() that never pauses
    int loopLine = 0;                                       // 0 when there is no loop()
};

// helpersPause: whether delay() in a helper function pauses the sketch (the run tells).
SketchFacts checkSketch(const SketchProgram& program, bool helpersPause);

// The checks on the text of a sketch that compiles, with delay() pausing in helpers too;
// none when it does not parse.
std::optional<SketchFacts> checkSketchText(std::string_view code);

}  // namespace voltaro::backend
