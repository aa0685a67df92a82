/*
 * Takes sketch text through preprocessing, tokenizing, parsing and compiling, then runs the
 * top-level declarations once. The sketch is moved into the result only after that run has not
 * failed; otherwise the result carries an error message, with line and column for syntax errors.
 */
#include "runtime/compile_sketch.h"

#include <new>

#include "runtime/bytecode.h"
#include "runtime/compiler.h"
#include "runtime/parser.h"
#include "runtime/preprocess.h"
#include "runtime/tokenizer.h"

namespace voltaro {

CompileResult compileSketch(std::string_view text, const SketchApi& api) {
    CompileResult result;
    try {
        int tooLongAtLine = 0;
        std::string preprocessed = preprocessSketch(text, tooLongAtLine);
        if (tooLongAtLine) {
            throw SketchSyntaxError(
                "the sketch's #define substitutions make it too large (they add more "
                "than " +
                    std::to_string(MAX_PREPROCESSED_LENGTH) + " characters)",
                tooLongAtLine, 1);
        }
        SketchParser parser(tokenizeSketch(preprocessed));
        SketchProgram program = parser.parseProgram();
        std::shared_ptr<CompiledProgram> compiled = compileProgram(program, api);
        // Fills in the handlers, so it has to come before the init run below.
        threadProgram(*compiled);

        auto sketch = std::make_unique<LoadedSketch>();
        sketch->program = compiled;
        // The starting values are moved, not copied: initialGlobals is spent afterwards.
        sketch->globals = std::move(compiled->initialGlobals);
        sketch->guard = api.guard ? api.guard : std::make_shared<StepGuard>();

        // A guard supplied through the api may already have counted steps.
        sketch->guard->steps = 0;
        EntryRun init = startTopLevel(*sketch);
        SliceOutcome outcome = resumeEntry(init);
        if (outcome.kind == SliceOutcome::Kind::Failed) {
            result.error = outcome.message;
            return result;
        }
        result.sketch = std::move(sketch);
    } catch (const SketchSyntaxError& e) {
        result.error = e.what();
        result.errorLine = e.line;
        result.errorCol = e.col;
    } catch (const SketchRuntimeError& e) {
        result.error = e.what();
    } catch (const std::bad_alloc&) {
        result.error = "The sketch is too large to compile.";
    } catch (const std::length_error&) {
        result.error = "The sketch is too large to compile.";
    } catch (const std::exception& e) {
        // This handler has to stay last, since the standard exceptions above derive from
        // std::exception.
        result.error = std::string("Internal error: ") + e.what();
    }
    return result;
}

}  // namespace voltaro
