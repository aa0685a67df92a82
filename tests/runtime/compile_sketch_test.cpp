#include "runtime/compile_sketch.h"

#include <gtest/gtest.h>

namespace voltaro {
namespace {

TEST(CompileSketch, ErrorsCarryMessageLineAndColumn) {
    struct Case {
        const char* text;
        const char* message;
        int line;
        int col;
    };
    for (Case c : {
             Case{"int x = 1;\n  int y = $;", "Line 2: unexpected character '$'", 2, 11},
             Case{"void f() {\n  g(1,);\n}", "Line 2: unexpected token ')'", 2, 7},
             Case{"int a;\n\nint a;", "Line 3: 'a' is already declared on line 1", 3, 1},
         }) {
        SketchApi api;
        CompileResult result = compileSketch(c.text, api);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.error, c.message);
        EXPECT_EQ(result.errorLine, c.line) << c.text;
        EXPECT_EQ(result.errorCol, c.col) << c.text;
    }
}

TEST(CompileSketch, EmptyAndDirectiveOnlyTextsLoad) {
    for (const char* text : {"", "#include <Wire.h>\n// nothing else\n"}) {
        SketchApi api;
        CompileResult result = compileSketch(text, api);
        ASSERT_TRUE(result.ok()) << result.error;
        EntryRun run = startEntry(*result.sketch, "setup");
        EXPECT_EQ(resumeEntry(run).kind, SliceOutcome::Kind::Finished);
    }
}

TEST(CompileSketch, TopLevelRunUsesTheApiCounter) {
    SketchApi api;
    api.guard->steps = 12345;  // left over from an earlier slice
    CompileResult result = compileSketch(
        "int n = count();\nint count() { int k = 0; while (k < 10) { k++; } "
        "return k; }",
        api);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(api.guard->steps, 10);
    EXPECT_EQ(result.sketch->guard, api.guard);
}

TEST(CompileSketch, RunawayDefinitionsAreAnErrorNotAHang) {
    std::string text;
    for (int i = 0; i < 30; ++i) {
        text += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + " M" +
                std::to_string(i + 1) + "\n";
    }
    text += "int x = M0;\n";
    SketchApi api;
    CompileResult result = compileSketch(text, api);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error,
              "The sketch's #define substitutions make it too large (more than 4194304 "
              "characters).");
}

}  // namespace
}  // namespace voltaro
