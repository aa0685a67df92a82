#pragma once
// The executor: a loaded sketch, entry runs of setup and loop, and slices of them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/sketch_api.h"
#include "runtime/value.h"

namespace voltaro {

struct CompiledProgram;  // bytecode.h

// Calls nested deeper than this stop the run with CALL_DEPTH_MESSAGE.
inline constexpr std::size_t MAX_CALL_DEPTH = 10000;
// Registers of all frames of one run together.
inline constexpr std::size_t MAX_STACK_SLOTS = std::size_t{1} << 20;
inline constexpr const char* CALL_DEPTH_MESSAGE = "Call stack overflow — recursion too deep.";

// The result of a successful load: globals (built-ins, stubs of free names, top-level
// variables, functions) and the entry functions.
struct LoadedSketch {
    std::shared_ptr<CompiledProgram> program;
    std::vector<SketchValue> globals;
    std::shared_ptr<StepGuard> guard;
};

struct SliceOutcome {
    enum class Kind { Paused, Finished, Failed };
    Kind kind = Kind::Finished;
    double ms = 0;        // Paused: requested length, possibly NaN or negative
    std::string message;  // Failed: the run-time error
    // Paused without a delay: a loop that waits on the clock reached the iteration limit, so
    // the slice ends to let time move (ms is 0).
    bool yielded = false;

    static SliceOutcome paused(double ms) { return {Kind::Paused, ms, {}, false}; }
    static SliceOutcome yieldedToClock() { return {Kind::Paused, 0, {}, true}; }
    static SliceOutcome finished() { return {Kind::Finished, 0, {}, false}; }
    static SliceOutcome failed(std::string message) {
        return {Kind::Failed, 0, std::move(message), false};
    }
};

struct Instr;

struct CallFrame {
    const struct FunctionProto* proto = nullptr;
    const Instr* at = nullptr;  // the call or pause it stopped at; none before its start
    std::uint32_t base = 0;     // first register of the frame in the run's stack
    std::uint32_t result = 0;   // where its result goes: a byte offset into the run's stack
    std::uint32_t depth = 0;    // its index in the run's frames, kept so a call need not divide
};

// One run of setup or loop. Holds the whole VM state between slices: a pause returns from
// the run loop with the frames and registers intact.
class EntryRun {
  public:
    EntryRun() = default;
    bool started() const noexcept { return sketch_ != nullptr; }
    bool done() const noexcept { return done_; }

  private:
    friend EntryRun startEntry(LoadedSketch& sketch, std::string_view entry);
    friend EntryRun startTopLevel(LoadedSketch& sketch);
    friend EntryRun startHandler(LoadedSketch& sketch, const SketchValue& function);
    friend SliceOutcome resumeEntry(EntryRun& run);
    friend class Vm;

    LoadedSketch* sketch_ = nullptr;
    std::vector<SketchValue> stack_;
    // frames_[top_] is the running frame. A slot above it keeps the function and base of its
    // last occupant, which tell whose constants are loaded there. A frame placed at depth d
    // can overwrite only the constants of deeper frames, so the slots up to d stay valid and
    // a repeated call at the same place skips the copy.
    std::vector<CallFrame> frames_;
    std::size_t top_ = 0;
    std::size_t constsValid_ = 0;       // slots below this index tell true
    std::uint32_t resumeRegister_ = 0;  // where the pausing delay's undefined result goes
    bool pausedAtDelay_ = false;
    // Runs that setup or loop did not start (the load, interrupt handlers) never pause: their
    // delays return at once.
    bool mayPause_ = true;
    const Instr* resumeAt_ = nullptr;  // where a run that yielded to the clock goes on
    bool done_ = false;
    SliceOutcome end_;  // what a finished or failed run reports again
};

// Gives every instruction of the program its handler; the load does it once, before any
// run.
void threadProgram(CompiledProgram& program);

// A fresh run of the entry function ("setup" or "loop"), before its first statement. The
// run refers to `sketch`, which must outlive it.
EntryRun startEntry(LoadedSketch& sketch, std::string_view entry);

// The run of the top-level declarations, made once by the load.
EntryRun startTopLevel(LoadedSketch& sketch);

// A run of a sketch function with no arguments (an interrupt handler), which never pauses.
// Fails at once when function is not a sketch function.
EntryRun startHandler(LoadedSketch& sketch, const SketchValue& function);

// Runs until the next pausing delay, the end of the run, or an error. A finished or failed
// run reports Finished or Failed again without running anything.
SliceOutcome resumeEntry(EntryRun& run);

}  // namespace voltaro
