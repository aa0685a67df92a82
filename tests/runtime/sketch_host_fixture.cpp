/*
 * Builds the interface a test sketch sees and drives sketches through it slice by slice. The
 * constructor fills the api once; load() compiles against it, slice() resumes a run and moves the
 * clock, and run() chains both for setup and loop. Native functions reach the host's transcript
 * and clock through this, so the host must stay at its address while its api is in use.
 */
#include "sketch_host_fixture.h"

#include <algorithm>

#include "runtime/core_builtins.h"
#include "runtime/number_format.h"

namespace voltaro::testing {

SketchHost::SketchHost() : api_(std::make_unique<SketchApi>()) {
    SketchApi& api = *api_;
    // A stub may report the same key at every use; noticed_ lets the first through, and load()
    // empties it so that the next sketch gets its own notices.
    api.stubNotice = [this](const std::string& key) {
        if (std::find(noticed_.begin(), noticed_.end(), key) != noticed_.end()) return;
        noticed_.push_back(key);
        log("[sim] '" + key + "' is not simulated — calls are no-ops.");
    };
    defineCoreBuiltins(api);
    api.define("HIGH", SketchValue::number(1));
    api.define("LOW", SketchValue::number(0));
    api.define("OUTPUT", SketchValue::text(std::u16string_view(u"OUTPUT")));
    api.define("INPUT", SketchValue::text(std::u16string_view(u"INPUT")));
    api.define("D13", SketchValue::text(std::u16string_view(u"D13")));
    // Does nothing and returns undefined; the clock moves in slice(), when a run reports its
    // pause.
    auto nonPausing = [](std::span<const SketchValue>) { return SketchValue(); };
    api.define("delay", FunctionCell::native("delay", nonPausing));
    api.define("delayMicroseconds", FunctionCell::native("delayMicroseconds", nonPausing));
    api.define("millis", FunctionCell::native("millis", [this](std::span<const SketchValue>) {
                   api_->guard->clockRead = true;
                   return SketchValue::number(millis);
               }));

    auto* serial = new BuiltinObject("Serial");
    serial->define("begin", FunctionCell::native("begin", [](std::span<const SketchValue>) {
                       return SketchValue();
                   }));
    serial->define("print", FunctionCell::native("print", [this](std::span<const SketchValue> a) {
                       // Held back until println: print("a") and then println("b") log one line,
                       // ab.
                       serialLine_ += a.empty() ? "undefined" : toUtf8(a[0]);
                       return SketchValue();
                   }));
    serial->define(
        "println", FunctionCell::native("println", [this](std::span<const SketchValue> a) {
            std::string text = a.empty() || a[0].isUndefined() ? std::string() : toUtf8(a[0]);
            log(serialLine_ + text);
            serialLine_.clear();
            return SketchValue();
        }));
    api.define("Serial", SketchValue::object(serial));
}

bool SketchHost::load(const std::string& text) {
    // Cleared before compiling, since top-level initialisers run during the load and may already
    // print.
    transcript_ = {};
    noticed_.clear();
    CompileResult result = compileSketch(text, *api_);
    if (!result.ok()) {
        transcript_.compileError = result.error;
        return false;
    }
    sketch_ = std::move(result.sketch);
    return true;
}

SliceOutcome SketchHost::slice(EntryRun& run) {
    // Must come before the resume: steps and the clock mark count per slice.
    api_->guard->steps = 0;
    api_->guard->clockRead = false;
    SliceOutcome outcome = resumeEntry(run);
    if (outcome.kind == SliceOutcome::Kind::Paused) {
        log(outcome.yielded ? "[yield]" : "[pause " + formatNumber(outcome.ms) + "]");
        // A negative pause leaves the clock where it is, and so does NaN, because max returns its
        // first argument when the comparison is false.
        millis += outcome.yielded ? millisPerYield : std::max(0.0, outcome.ms);
    }
    if (outcome.kind == SliceOutcome::Kind::Failed) transcript_.runtimeError = outcome.message;
    return outcome;
}

SketchTranscript SketchHost::run(const std::string& text, int loops, int maxSlices) {
    if (!load(text)) return transcript_;
    int slices = 0;
    for (int i = 0; i <= loops; ++i) {
        EntryRun entry = startEntry(*sketch_, i == 0 ? "setup" : "loop");
        // The count is shared by setup and the loop runs; once it is used up, later entries are
        // started but not resumed.
        while (slices++ < maxSlices) {
            SliceOutcome outcome = slice(entry);
            if (outcome.kind == SliceOutcome::Kind::Failed) return transcript_;
            if (outcome.kind == SliceOutcome::Kind::Finished) break;
        }
    }
    return transcript_;
}

}  // namespace voltaro::testing
