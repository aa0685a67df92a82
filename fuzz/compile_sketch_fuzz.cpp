// libFuzzer target: any text through compileSketch, then a few slices of setup and loop
// against a small api. Built by scripts/fuzz, outside the normal build.

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/compile_sketch.h"
#include "runtime/core_builtins.h"

using namespace voltaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SketchApi api;
    std::size_t notices = 0;
    std::size_t printed = 0;
    api.stubNotice = [&](const std::string&) { ++notices; };
    defineCoreBuiltins(api);
    api.define("HIGH", SketchValue::number(1));
    api.define("OUTPUT", SketchValue::text(std::u16string_view(u"OUTPUT")));
    api.define("delay", FunctionCell::native(
                            "delay", [](std::span<const SketchValue>) { return SketchValue(); }));
    auto* serial = new BuiltinObject("Serial");
    serial->define("println", FunctionCell::native("println", [&](std::span<const SketchValue> a) {
                       if (!a.empty()) printed += toUtf8(a[0]).size();
                       return SketchValue();
                   }));
    api.define("Serial", SketchValue::object(serial));
    // A smaller limit keeps each input fast; the counting is the same.
    api.guard->maxSteps = 20000;
    api.guard->maxCallsPerSlice = 20000;
    api.guard->maxTextWorkPerSlice = 2000000 * static_cast<std::int64_t>(TextWork::Copy);

    std::string text(reinterpret_cast<const char*>(data), size);
    CompileResult result = compileSketch(text, api);
    if (!result.ok()) {
        if (result.error.empty()) __builtin_trap();  // a failure always has a message
        return 0;
    }
    EntryRun run = startEntry(*result.sketch, "setup");
    bool inSetup = true;
    for (int slice = 0; slice < 6; ++slice) {
        api.guard->steps = 0;
        SliceOutcome outcome = resumeEntry(run);
        if (outcome.kind == SliceOutcome::Kind::Failed) break;
        if (outcome.kind == SliceOutcome::Kind::Finished) {
            run = startEntry(*result.sketch, "loop");
            inSetup = false;
        }
    }
    (void)inSetup;
    return 0;
}
