#pragma once
// A small host for running sketches in tests: Serial, a few constants, the non-pausing
// delay functions, millis() and the library built-ins that need no board. Serial lines, stub
// notices and pauses all land in one transcript, in the order they happened.

#include <memory>
#include <string>
#include <vector>

#include "runtime/compile_sketch.h"

namespace voltaro::testing {

struct SketchTranscript {
    std::string compileError;        // set when the sketch did not load
    std::string runtimeError;        // set when a slice failed
    std::vector<std::string> lines;  // serial lines, "[sim] ..." notices, "[pause N]"
};

class SketchHost {
  public:
    SketchHost();

    SketchApi& api() { return *api_; }
    // Loads text; false (with compileError set) when it does not compile.
    bool load(const std::string& text);
    // Runs setup to its end, then `loops` complete runs of loop, each resumed across its
    // pauses; stops at the first error or after `maxSlices` slices in all.
    SketchTranscript run(const std::string& text, int loops = 1, int maxSlices = 1000);
    // One slice of a run (steps reset first, as the board does on every tick).
    SliceOutcome slice(EntryRun& run);

    LoadedSketch& sketch() { return *sketch_; }
    SketchTranscript& transcript() { return transcript_; }
    // The clock: a pause moves it on by its length, a slice that yields to the clock by
    // millisPerYield (a tick).
    double millis = 0;
    double millisPerYield = 100;

  private:
    void log(std::string line) { transcript_.lines.push_back(std::move(line)); }

    std::unique_ptr<SketchApi> api_;
    std::unique_ptr<LoadedSketch> sketch_;
    SketchTranscript transcript_;
    std::string serialLine_;
    std::vector<std::string> noticed_;
};

}  // namespace voltaro::testing
