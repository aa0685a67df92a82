#pragma once
// What the executor needs from its host (the board runtime, or a test host).
//
// How a host runs a sketch:
//
//   auto guard = std::make_shared<StepGuard>();
//   SketchApi api;
//   api.guard = guard;
//   api.stubNotice = [&](const std::string& key) { ...log "[sim] 'key' is not ..." once... };
//   api.define("HIGH", SketchValue::number(1));
//   api.define("delay", FunctionCell::native("delay", ...));       // the non-pausing form
//   auto serial = new BuiltinObject("Serial");                       // members: functions
//   serial->define("println", FunctionCell::native("println", ...));
//   api.define("Serial", SketchValue::object(serial));
//
//   CompileResult compiled = compileSketch(text, api);   // error text, or a LoadedSketch
//   EntryRun run = startEntry(*compiled.sketch, "setup"); // runs nothing yet
//   each tick:  guard->steps = 0;  SliceOutcome out = resumeEntry(run);
//               paused -> wait out.ms, resume later; finished -> start "loop" next tick;
//               failed -> report out.message, never resume again.
//
// A pausing delay() is decided by the executor (a plain call of delay or delayMicroseconds
// in the body of setup or loop); everywhere else the api's own delay functions run.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "runtime/value.h"

namespace voltaro {

inline constexpr std::int64_t MAX_LOOP_STEPS = 200000;
// Recursion does not count as loop steps, so calls have a bound of their own per slice;
// without it a recursive sketch could hold the simulation for minutes.
inline constexpr std::int64_t MAX_CALLS_PER_SLICE = 5000000;

// The iteration counter shared by every loop of a slice.
struct StepGuard {
    std::int64_t steps = 0;
    std::int64_t maxSteps = MAX_LOOP_STEPS;
    std::int64_t maxCallsPerSlice = MAX_CALLS_PER_SLICE;         // counted by the executor itself
    std::int64_t maxTextWorkPerSlice = MAX_TEXT_WORK_PER_SLICE;  // likewise, in work ticks
    TextWorkBudget textWork;  // what the running slice may still do
    // Set by the host's clock functions (millis, micros) during a slice: a loop that reads
    // the clock and reaches the limit ends the slice instead, so that time can move.
    bool clockRead = false;
};

inline constexpr const char* STEP_LIMIT_MESSAGE =
    "Step limit exceeded inside a loop with no delay() — check for an infinite loop.";
inline constexpr const char* CALL_LIMIT_MESSAGE =
    "Call limit exceeded — more than 5000000 function calls in one slice without delay().";

struct SketchApi {
    // Built-in names and their values, read-only to the sketch.
    std::vector<std::pair<std::string, SketchValue>> builtins;
    // Receives the key of a stub on each use; the host decides what to log.
    StubNotice stubNotice;
    // The host's counter; the executor adds one before every loop body.
    std::shared_ptr<StepGuard> guard = std::make_shared<StepGuard>();

    // Library built-ins (map, min, String, ...) that a sketch may define for itself: its own
    // function or variable of that name replaces the built-in.
    std::unordered_set<std::string> overridable;

    void define(std::string name, SketchValue value) {
        builtins.emplace_back(std::move(name), std::move(value));
    }
    void defineOverridable(std::string name, SketchValue value) {
        overridable.insert(name);
        define(std::move(name), std::move(value));
    }
    // The stub maker: a StubObject that reports through stubNotice.
    SketchValue makeStub(std::string type, std::string name) const {
        return voltaro::makeStub(std::move(type), std::move(name), stubNotice);
    }
};

}  // namespace voltaro
