/*
 * Checks how sketch text is turned into a loaded sketch by compileSketch, which receives a
 * SketchApi and returns either the sketch or an error with its position. Top-level initialisers
 * run during that call, so a load also spends steps and text work, and several tests measure this
 * through sketches that compute while loading. Most of the tests create a new SketchApi for each
 * text, so that no counter carries over.
 */
#include "runtime/compile_sketch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace voltaro {
namespace {

TEST(CompileSketch, ErrorsCarryMessageLineAndColumn) {
    struct Case {
        std::string text;
        std::string message;
        int line;
        int col;
    };
    const std::string hugeLiteral(5000000, 'a');
    for (const Case& c : {
             // Lines and columns count from 1: the two leading spaces are included, which puts the
             // $ in column 11. In a later case the length 19 is passed explicitly, because a
             // string built from the bare literal would end at its zero character.
             Case{"int x = 1;\n  int y = $;", "Line 2: unexpected character '$'", 2, 11},
             Case{"void f() {\n  g(1,);\n}", "Line 2: unexpected token ')'", 2, 7},
             Case{"int a;\n\nint a;", "Line 3: 'a' is already declared on line 1", 3, 1},
             // Characters that cannot be seen are named by their code.
             Case{std::string("int x;\nint y = 1;\0\n", 19), "Line 2: unexpected character U+0000",
                  2, 11},
             Case{"int x =\xC2\xA0"
                  "1;",
                  "Line 1: unexpected character U+00A0", 1, 8},
             Case{"int x = \xFF;", "Line 1: unexpected character byte 0xFF", 1, 9},
             Case{"int x = 1;\nint y = \xC3\xA9;", "Line 2: unexpected character '\xC3\xA9'", 2, 9},
             // A byte-order mark is not part of the sketch.
             Case{"\xEF\xBB\xBFint x = 1;\nint y = $;", "Line 2: unexpected character '$'", 2, 9},
             Case{"int x = 1;\nString s = \"" + hugeLiteral + "\";",
                  "Line 2: Text too long — a text may hold at most 4194304 characters.", 2, 12},
         }) {
        SketchApi api;
        CompileResult result = compileSketch(c.text, api);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.error, c.message);
        // The text is cut to 40 characters because the last case would otherwise put five million
        // into a failure message.
        EXPECT_EQ(result.errorLine, c.line) << c.text.substr(0, 40);
        EXPECT_EQ(result.errorCol, c.col) << c.text.substr(0, 40);
    }
    SketchApi api;
    EXPECT_TRUE(compileSketch("\xEF\xBB\xBFvoid setup() {}\nvoid loop() {}", api).ok());
}

TEST(CompileSketch, EmptyAndDirectiveOnlyTextsLoad) {
    for (const char* text : {"", "#include <Wire.h>\n// nothing else\n"}) {
        SketchApi api;
        CompileResult result = compileSketch(text, api);
        ASSERT_TRUE(result.ok()) << result.error;
        // Neither text defines setup, yet the entry can still be started and is finished at the
        // first resume, so callers need not ask whether it exists.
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
    // The count is 10, not 12355: the load resets what an earlier slice left behind and then
    // counts the ten iterations of count(). The initialiser of n may call that function although
    // it is defined further down.
    EXPECT_EQ(api.guard->steps, 10);
    // The sketch and the api must share one guard object, or the caller would watch a counter that
    // the sketch does not use.
    EXPECT_EQ(result.sketch->guard, api.guard);
}

// Each load does three quarters of a slice's text work. Two loads at once must each have a
// budget of their own: a shared one refuses whichever passes the sum.
TEST(CompileSketch, SketchesLoadingOnTwoThreadsHaveTheirOwnTextWork) {
    // Doubling "x" ten times gives 1024 characters, and t has the same content, so no comparison
    // can stop early at a difference. 145000 comparisons make about 148 million characters of
    // work, while the iterations stay below the step limit of 200000.
    const std::string text =
        "int compareMany() {\n"
        "  String s = \"x\";\n"
        "  for (int i = 0; i < 10; i++) { s += s; }\n"
        "  String t = s + \"\";\n"
        "  int same = 0;\n"
        "  for (int i = 0; i < 145000; i++) { if (s == t) { same++; } }\n"
        "  return same;\n"
        "}\n"
        "int same = compareMany();\n";
    SketchApi alone;
    // One load on its own must succeed first; otherwise a refusal in the threads would say nothing
    // about sharing.
    ASSERT_TRUE(compileSketch(text, alone).ok());
    std::atomic<int> refused{0};
    std::atomic<int> ready{0};
    auto loadSeveral = [&] {
        // Each thread reports in and waits for the other, so that the loads overlap. Without this
        // the first could finish before the second begins, and a shared budget might go unnoticed.
        ++ready;
        while (ready.load() < 2) std::this_thread::yield();
        for (int round = 0; round < 4; ++round) {
            SketchApi api;
            CompileResult result = compileSketch(text, api);
            if (!result.ok()) ++refused;
        }
    };
    std::thread first(loadSeveral);
    std::thread second(loadSeveral);
    first.join();
    second.join();
    // The counter is read only after both joins, when no thread can still add to it.
    EXPECT_EQ(refused.load(), 0);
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
    // The definition whose substitution passes the bound.
    EXPECT_EQ(result.error.substr(0, 8), "Line 21:");
    EXPECT_NE(result.error.find("#define substitutions make it too large (they add more than "
                                "4194304 characters)"),
              std::string::npos);
}

}  // namespace
}  // namespace voltaro
