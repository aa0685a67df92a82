#pragma once
// The whole path from sketch text to a loaded program:
// preprocess, tokenize, parse, compile to bytecode, load (run the top-level declarations).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/sketch_api.h"
#include "runtime/vm.h"

namespace voltaro {

struct CompileResult {
    // Set on success. Held by pointer so that entry runs can keep referring to it.
    std::unique_ptr<LoadedSketch> sketch;
    // Set on failure: the first error's message ("Line N: ..." for syntax errors).
    std::string error;
    int errorLine = 0;  // 0 when the error has no line
    int errorCol = 0;

    bool ok() const noexcept { return sketch != nullptr; }
};

// Never throws. The api's built-ins become read-only globals; free names become stubs made
// with api.stubNotice; top-level declarations run with api.guard counting their loops.
CompileResult compileSketch(std::string_view text, const SketchApi& api);

}  // namespace voltaro
