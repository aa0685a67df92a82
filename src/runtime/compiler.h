#pragma once
// From the syntax tree to bytecode: resolves every name to a register or a global slot at
// compile time, collects the free names (they become stubs) and reports load errors.

#include <memory>

#include "runtime/ast.h"
#include "runtime/bytecode.h"
#include "runtime/sketch_api.h"

namespace voltaro {

// Throws SketchSyntaxError ("Line N: ...") for a load error found in the tree: a duplicate
// declaration, break or continue, a declaration as the branch of an if, an invalid
// assignment target, a function too large for the register file.
std::shared_ptr<CompiledProgram> compileProgram(const SketchProgram& program, const SketchApi& api);

}  // namespace voltaro
