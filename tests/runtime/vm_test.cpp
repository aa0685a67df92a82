/*
 * Runs small sketches through compiling, starting and resuming, and checks what they print, where
 * they pause and how they fail. A typical test loads text through the fixture, makes an EntryRun
 * with startEntry and resumes it with host.slice() until the outcome is Finished or Failed. Serial
 * output lands in the host's transcript, which load() clears, so a comparison of the whole
 * transcript covers one sketch. Errors found while loading arrive as compileError, later ones as
 * the message of the failed slice.
 */
#include "runtime/vm.h"

#include <gtest/gtest.h>

#include "sketch_host_fixture.h"

namespace voltaro::testing {
namespace {

using Kind = SliceOutcome::Kind;

class VmTest : public ::testing::Test {
  protected:
    // The reference points into the host, and the next successful load() replaces the sketch
    // behind it, so it has to be taken again after every load.
    LoadedSketch& load(const std::string& text) {
        if (!host.load(text)) ADD_FAILURE() << host.transcript().compileError;
        return host.sketch();
    }
    std::string loadError(const std::string& text) {
        EXPECT_FALSE(host.load(text)) << text;
        return host.transcript().compileError;
    }
    SketchHost host;
};

TEST_F(VmTest, StartRunsNothingAndResumeContinuesAfterThePause) {
    LoadedSketch& sketch = load(
        "int g = 0;\n"
        "void loop() {\n"
        "  int local = 10;\n"
        "  for (int i = 0; i < 3; i++) { local += i; g++; delay(100 * i); }\n"
        "  Serial.println(local);\n"
        "}\n");
    EntryRun run = startEntry(sketch, "loop");
    EXPECT_TRUE(host.transcript().lines.empty());
    // One entry per pass of the sketch's loop: i is 0, 1 and 2, so delay gets 0, 100 and 200. A
    // delay of 0 still pauses.
    double expectedMs[] = {0, 100, 200};
    for (double ms : expectedMs) {
        SliceOutcome out = host.slice(run);
        ASSERT_EQ(out.kind, Kind::Paused);
        EXPECT_EQ(out.ms, ms);
    }
    EXPECT_EQ(host.slice(run).kind, Kind::Finished);
    // 10 + 0 + 1 + 2: local kept its value over three pauses.
    EXPECT_EQ(host.transcript().lines.back(), "13");
    // A finished run stays finished; a new run starts with fresh locals and the same globals.
    EXPECT_EQ(host.slice(run).kind, Kind::Finished);
    EntryRun again = startEntry(sketch, "loop");
    // Three pauses and the finish. A local carried over from the first run would end at 16.
    for (int i = 0; i < 4; ++i) host.slice(again);
    EXPECT_EQ(host.transcript().lines.back(), "13");
}

TEST_F(VmTest, StepLimitCountsEveryLoopOfTheSliceAndResetsPerSlice) {
    struct Case {
        int iterations;
        bool fails;
    };
    // An empty loop body costs one step per iteration, so 200000 passes fit in a slice and one
    // more fails.
    for (Case c : {Case{200000, false}, Case{200001, true}}) {
        LoadedSketch& sketch = load("void loop() { for (long i = 0; i < " +
                                    std::to_string(c.iterations) + "; i++) { } }");
        EntryRun run = startEntry(sketch, "loop");
        SliceOutcome out = host.slice(run);
        EXPECT_EQ(out.kind, c.fails ? Kind::Failed : Kind::Finished) << c.iterations;
        if (c.fails) {
            EXPECT_EQ(out.message, STEP_LIMIT_MESSAGE);
        }
    }
    // 150000 steps in each of two slices: the counter starts again after the pause.
    LoadedSketch& sketch = load(
        "void loop() {\n"
        "  for (long i = 0; i < 150000; i++) { }\n"
        "  delay(1);\n"
        "  long j = 0;\n"
        "  while (j < 150000) { j++; }\n"
        "}\n");
    // Both loops together take 300000 steps, above the limit of 200000, so the run can finish only
    // because slice() clears the count between them.
    EntryRun run = startEntry(sketch, "loop");
    EXPECT_EQ(host.slice(run).kind, Kind::Paused);
    EXPECT_EQ(host.slice(run).kind, Kind::Finished);
}

// A for loop's step and its test run as one instruction when they can; every kind of test,
// counters and limits that are not numbers, continue and a changing limit must behave as the
// step and the test one after the other.
TEST_F(VmTest, ForLoopsStepAndTestTheirCounter) {
    struct Case {
        const char* loop;
        const char* sum;
    };
    // With the changing limit, n goes from 3 to 5 in the first pass, so the body runs five times.
    // The text limit 4 is compared as a number, giving 0 + 1 + 2 + 3 = 6. The bool counter is not
    // held to true and false: ++ takes it through 0, 1 and 2 before the test fails at 3.
    const Case cases[] = {
        {"for (int i = 0; i < 5; i++) { s += i; }", "10"},
        {"for (int i = 0; i <= 5; i++) { s += i; }", "15"},
        {"for (int i = 0; i != 5; i++) { s += i; }", "10"},
        {"for (int i = 5; i > 0; i--) { s += i; }", "15"},
        {"for (int i = 5; i >= 0; i--) { s += i; }", "15"},
        {"for (int i = 0; i < 6; i++) { if (i % 2) { continue; } s += i; }", "6"},
        {"int n = 3; for (int i = 0; i < n; i++) { if (i == 0) { n = 5; } s += 1; }", "5"},
        {"String n = \"4\"; for (int i = 0; i < n; i++) { s += i; }", "6"},
        {"for (bool b = false; b < 3; b++) { s += b; }", "3"},
        {"for (int i = 0; i < 0.5; i++) { s += 1; }", "1"},
        {"for (int i = 10; i < 5; i++) { s += 1; }", "0"},
    };
    for (const Case& c : cases) {
        LoadedSketch& sketch =
            load(std::string("void loop() { long s = 0; ") + c.loop + " Serial.println(s); }");
        EntryRun run = startEntry(sketch, "loop");
        EXPECT_EQ(host.slice(run).kind, Kind::Finished) << c.loop;
        EXPECT_EQ(host.transcript().lines, (std::vector<std::string>{c.sum})) << c.loop;
    }
}

// A call of a text method is found when the sketch loads; whatever the receiver turns out to
// be, the call must behave as reading the member and then calling it: the receiver as it was
// before the arguments ran, errors before or after the arguments as before, and objects' own
// members of the same names.
TEST_F(VmTest, TextMethodCallsBehaveAsReadingTheMemberThenCalling) {
    // Has its own length and indexOf, so a call bound to the text method by name alone would give
    // wrong results. Its indexOf answers 40 plus the argument count, which makes 42 for two
    // arguments.
    auto* board = new BuiltinObject("Board");
    board->define("length", SketchValue::textFromUtf8("long"));
    board->define("indexOf", FunctionCell::native("indexOf", [](std::span<const SketchValue> a) {
                      return SketchValue::number(static_cast<double>(a.size()) + 40);
                  }));
    host.api().define("Board", SketchValue::object(board));
    struct Case {
        const char* loop;
        std::vector<std::string> lines;
        const char* error;
    };
    // In s.indexOf(s = "b") the receiver is still ab, so b is found at 1; the new value of s would
    // give 0. The printed arg marks when an error came: a member that is not callable fails after
    // the arguments have run, but reading a member of undefined fails before them and leaves no
    // line.
    const Case cases[] = {
        {"String s = \"hello\"; Serial.println(s.indexOf(\"l\", 3));", {"3"}, ""},
        {"String s = \" hi \"; s.trim(); Serial.println(\"[\" + s + \"]\");", {"[hi]"}, ""},
        {"String s = \"ab\"; Serial.println(s.indexOf(s = \"b\")); Serial.println(s);",
         {"1", "b"},
         ""},
        {"Serial.println(Board.indexOf(1, 2));", {"42"}, ""},
        {"Serial.println(\"x\"); Board.length(Serial.println(\"arg\"));",
         {"x", "arg"},
         "Line 2: 'Board.length' is not a function (it is a text)"},
        {"int n = 5; n.length(Serial.println(\"arg\"));",
         {"arg"},
         "Line 2: 'n.length' is not a function (it is undefined)"},
        {"nothing().length(Serial.println(\"arg\"));",
         {},
         "Line 2: cannot read member 'length' of undefined"},
        {"String s = \"ab\"; s.shout();",
         {},
         "Line 2: 's.shout' is not a function (it is undefined)"},
    };
    for (const Case& c : cases) {
        SketchTranscript t =
            host.run(std::string("void nothing() {}\nvoid loop() { ") + c.loop + " }");
        EXPECT_EQ(t.compileError, "") << c.loop;
        EXPECT_EQ(t.lines, c.lines) << c.loop;
        EXPECT_EQ(t.runtimeError, c.error) << c.loop;
    }
}

TEST_F(VmTest, FailedRunReportsItsErrorAgain) {
    LoadedSketch& sketch = load("void loop() {\n  Serial.nope();\n}");
    EntryRun run = startEntry(sketch, "loop");
    SliceOutcome first = host.slice(run);
    ASSERT_EQ(first.kind, Kind::Failed);
    EXPECT_EQ(first.message, "Line 2: 'Serial.nope' is not a function (it is undefined)");
    // A failed run stays failed when resumed and gives the same message, just as a finished run
    // stays finished.
    SliceOutcome second = resumeEntry(run);
    EXPECT_EQ(second.kind, Kind::Failed);
    EXPECT_EQ(second.message, first.message);
}

TEST_F(VmTest, BoundsStopHostileSketchesWithMessages) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Different shapes of work meet different bounds. f runs out of depth even when its call is
    // the last thing a return does; fib(40) is at most 40 calls deep but makes too many of them;
    // doubling a text hits the length limit, whose message carries the line while the others stand
    // alone. Adding to the front copies the whole text, about 1.5 k^2 units after k passes, so the
    // text bound is reached before the step limit.
    for (Case c : {
             Case{"int f(int n) { return f(n + 1); }\nvoid loop() { f(0); }", CALL_DEPTH_MESSAGE},
             Case{"int f(int n) { return 1 + f(n); }\nvoid loop() { Serial.println(f(0)); }",
                  CALL_DEPTH_MESSAGE},
             Case{"int fib(int n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }\n"
                  "void loop() { fib(40); }",
                  CALL_LIMIT_MESSAGE},
             Case{"void loop() {\n  String s = \"x\";\n  while (true) { s += s; }\n}",
                  "Line 3: Text too long — a text may hold at most 4194304 characters."},
             // Work that grows with the length of texts is bounded per slice: comparing,
             // reading as a number, building at the front.
             Case{"void loop() { String s = \" \"; for (int k = 0; k < 20; k++) { s += s; }"
                  " String t = s + \"\"; while (true) { if (s == t || s < t) { } } }",
                  TEXT_WORK_MESSAGE},
             Case{"void loop() { String s = \" \"; for (int k = 0; k < 20; k++) { s += s; }"
                  " while (true) { s - 1; } }",
                  TEXT_WORK_MESSAGE},
             Case{"String s = \"\"; void loop() { while (true) { s = \"abc\" + s; } }",
                  TEXT_WORK_MESSAGE},
         }) {
        LoadedSketch& sketch = load(c.text);
        EntryRun run = startEntry(sketch, "loop");
        SliceOutcome out = host.slice(run);
        EXPECT_EQ(out.kind, Kind::Failed) << c.text;
        EXPECT_EQ(out.message, c.message) << c.text;
    }
}

TEST_F(VmTest, TextWorkIsCountedPerSlice) {
    // About 130 million units a run, more than half the bound: only the pause lets the next
    // run go on.
    LoadedSketch& sketch = load(
        "String s = \" \";\n"
        "void setup() { for (int k = 0; k < 20; k++) { s += s; } }\n"
        "void loop() { for (int i = 0; i < 60; i++) { if (s == s + \"\") { } } delay(1); }");
    // Builds s: 20 doublings of one character make 2^20 units. It is a global, so the loop runs
    // below reuse it.
    EntryRun setup = startEntry(sketch, "setup");
    ASSERT_EQ(host.slice(setup).kind, Kind::Finished);
    for (int i = 0; i < 3; ++i) {
        EntryRun run = startEntry(sketch, "loop");
        // The pause comes after the 60 comparisons, so this slice carries the text work and the
        // next one just ends the run. Two runs without a reset between them would already pass the
        // bound.
        EXPECT_EQ(host.slice(run).kind, Kind::Paused) << host.transcript().runtimeError;
        EXPECT_EQ(host.slice(run).kind, Kind::Finished);
    }
}

TEST_F(VmTest, LongElseIfChainRunsEveryBranch) {
    std::string text = "int pick(int x) {\n  if (x == 0) { return 0; }";
    // Each else holds the next if, so by grammar the chain nests thousands deep although the
    // source looks flat.
    for (int i = 1; i < 5000; ++i) {
        text +=
            " else if (x == " + std::to_string(i) + ") { return " + std::to_string(i * 2) + "; }";
    }
    text +=
        " else { return -1; }\n}\nvoid loop() { Serial.println(pick(0) + pick(4999) + pick(2500) - "
        "pick(9999)); }";
    LoadedSketch& sketch = load(text);
    EntryRun run = startEntry(sketch, "loop");
    EXPECT_EQ(host.slice(run).kind, Kind::Finished);
    // pick doubles its argument and gives -1 when no branch matches: 0 + 9998 + 5000 - (-1) =
    // 14999.
    EXPECT_EQ(host.transcript().lines, (std::vector<std::string>{"14999"}));
}

TEST_F(VmTest, CallsNestMaxCallDepthDeepAndNoDeeper) {
    // depth(n) nests n + 1 calls below loop.
    const std::string depth =
        "int depth(int n) { if (n == 0) { return 0; } return 1 + depth(n - 1); }\n";
    // To see the count, take calls = 3: the sketch runs depth(2), which calls depth(1) and that
    // depth(0). These are three nested calls, and the printed result is 2, one less than calls.
    for (std::size_t calls : {MAX_CALL_DEPTH, MAX_CALL_DEPTH + 1}) {
        LoadedSketch& sketch = load(depth + "void loop() { Serial.println(depth(" +
                                    std::to_string(calls - 1) + ")); }");
        EntryRun run = startEntry(sketch, "loop");
        SliceOutcome out = host.slice(run);
        if (calls == MAX_CALL_DEPTH) {
            EXPECT_EQ(out.kind, Kind::Finished) << out.message;
            EXPECT_EQ(host.transcript().lines,
                      (std::vector<std::string>{std::to_string(calls - 1)}));
        } else {
            EXPECT_EQ(out.message, CALL_DEPTH_MESSAGE);
        }
    }
}

// Chains of left operands are not nesting: they compile, run and free in loops.
TEST_F(VmTest, LongFlatChainsRun) {
    const int n = 60000;
    std::string sum = "1", all = "x", any = "y", text = "\"\"";
    // Runs 59999 times: 30000 odd passes add 2 and 29999 even ones subtract 1, so the sum is 1 +
    // 60000 - 29999 = 30002.
    for (int i = 1; i < n; ++i) {
        sum += i % 2 ? " + 2" : " - 1";
        all += " && x";
        any += " || y";
        text += " + 'a'";
    }
    // The operators && and || yield one of their operands, so the combined chain prints 1, the
    // value of x, while == yields a boolean and prints true.
    LoadedSketch& sketch =
        load("int x = 1;\nint y = 0;\nvoid loop() {\n  Serial.println(" + sum + ");\n  if (" + all +
             ") { Serial.println(\"all\"); }\n  if (" + any +
             ") { } else { Serial.println(\"none\"); }\n  Serial.println(" + all + " || " + any +
             ");\n  String t = " + text + ";\n  Serial.println(t == t + \"\");\n}");
    EntryRun run = startEntry(sketch, "loop");
    EXPECT_EQ(host.slice(run).kind, Kind::Finished);
    EXPECT_EQ(host.transcript().lines,
              (std::vector<std::string>{std::to_string(1 + n / 2 * 2 - (n / 2 - 1)), "all", "none",
                                        "1", "true"}));
}

TEST_F(VmTest, RunTimeErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    // These sketches load; the error appears when the line is executed. In x.y.z the number has no
    // member y, which reads as undefined, and setting z on that fails. A declaration owns its name
    // throughout its block, so y = 1 above int y already means that y, and v + 1 reads the v being
    // declared.
    for (Case c : {
             Case{"void loop() {\n  int x = 1;\n  x.y.z = 2;\n}",
                  "Line 3: cannot set member 'z' of undefined"},
             Case{"void loop() {\n  Serial.x = 2;\n}",
                  "Line 2: cannot assign to 'Serial.x' — members of built-in objects are "
                  "read-only."},
             Case{"void loop() {\n  int n = 3;\n  n();\n}",
                  "Line 3: 'n' is not a function (it is a number)"},
             Case{"void loop() {\n  HIGH++;\n}",
                  "Line 2: cannot assign to the built-in name 'HIGH'"},
             Case{"void loop() {\n  y = 1;\n  int y;\n}",
                  "Line 2: 'y' is used before its declaration has run"},
             Case{"void loop() {\n  int v = v + 1;\n}",
                  "Line 2: 'v' is used before its declaration has run"},
         }) {
        LoadedSketch& sketch = load(c.text);
        EntryRun run = startEntry(sketch, "loop");
        SliceOutcome out = host.slice(run);
        EXPECT_EQ(out.kind, Kind::Failed) << c.text;
        EXPECT_EQ(out.message, c.message) << c.text;
    }
}

TEST_F(VmTest, TemporalDeadZoneResetsOnEveryPassThroughTheBlock) {
    LoadedSketch& sketch = load(
        "void loop() {\n"
        "  for (int i = 0; i < 2; i++) {\n"
        "    if (i == 1) { Serial.println(late); }\n"
        "    int late = i;\n"
        "  }\n"
        "}\n");
    EntryRun run = startEntry(sketch, "loop");
    // The first pass skips the print and sets late to 0. In the second, late counts as undeclared
    // again when the block is entered, so the print fails instead of showing the 0 left from
    // before.
    SliceOutcome out = host.slice(run);
    EXPECT_EQ(out.kind, Kind::Failed);
    EXPECT_EQ(out.message, "Line 3: 'late' is used before its declaration has run");
}

TEST_F(VmTest, LoadErrors) {
    struct Case {
        const char* text;
        const char* message;
    };
    // A break is accepted inside a switch, but continue needs a loop around it, even from within a
    // case. In the last row the initialiser itself runs during the load, which turns an error of
    // running code into a load error with the same wording.
    for (Case c : {
             Case{"int a;\nint a;", "Line 2: 'a' is already declared on line 1"},
             Case{"int f;\nvoid f() {}", "Line 2: 'f' is declared twice (lines 1 and 2)"},
             Case{"void HIGH() {}",
                  "Line 1: 'HIGH' is a built-in name and cannot be defined again"},
             Case{"void f(int a, int a) {}", "Line 1: parameter 'a' is declared twice"},
             Case{"void f() { if (1) { continue; } }", "Line 1: 'continue' outside a loop"},
             Case{"void f() {\n  switch (1) { case 1: continue; }\n}",
                  "Line 2: 'continue' outside a loop"},
             Case{"void f() { break; }", "Line 1: 'break' outside a loop or switch"},
             Case{"int break = 1;", "Line 1: 'break' is a statement and cannot be used as a name"},
             Case{"const int k = 1;\nvoid f() {\n  k++;\n}",
                  "Line 3: 'k' is const and cannot be changed"},
             Case{"void f() { const int t[] = {1, 2}; t[0] = 3; }",
                  "Line 1: 't' is const and cannot be changed"},
             Case{"int a[2] = {1, 2, 3};", "Line 1: too many initial values for 'a' (size 2)"},
             Case{"int a[] = 5;",
                  "Line 1: an array is set up with a list in braces, as in {1, 2, 3}"},
             Case{"int a = {1};", "Line 1: a list in braces sets up an array — write 'a[]'"},
             Case{"int a[];",
                  "Line 1: the size of 'a' is missing — write it in [] or give the "
                  "elements in braces"},
             Case{"void f() { switch (1) { default: break; default: break; } }",
                  "Line 1: a second 'default' in one switch"},
             Case{"void f() { int true = 1; }", "Line 1: 'true' cannot be used as a name"},
             Case{"void f() { if (1) {} else Servo s; }",
                  "Line 1: a declaration as the branch of an if needs braces around it"},
             Case{"void f() { f() = 1; }", "Line 1: invalid assignment target"},
             Case{"void f() { (1 + 2)++; }", "Line 1: invalid target for '++'"},
             Case{"int x = Serial.nothing();",
                  "Line 1: 'Serial.nothing' is not a function (it is undefined)"},
         }) {
        EXPECT_EQ(loadError(c.text), c.message) << c.text;
    }
}

TEST_F(VmTest, TopLevelInitialisersRunInOrderAndMayCallFunctions) {
    LoadedSketch& sketch = load(
        "int base = 4;\n"
        "int twice(int v) { return v * 2; }\n"
        "int doubled = twice(base);\n"
        "Servo arm;\n"
        "void setup() { Serial.println(doubled + base); }\n");
    // By now the globals are set: base is 4 and doubled is twice(4) = 8, so setup prints 12. The
    // host defines no Servo, yet declaring arm neither fails the load nor adds a notice to the
    // transcript.
    EntryRun run = startEntry(sketch, "setup");
    EXPECT_EQ(host.slice(run).kind, Kind::Finished);
    EXPECT_EQ(host.transcript().lines, (std::vector<std::string>{"12"}));
}

TEST_F(VmTest, DelayInTopLevelInitialiserDoesNotPause) {
    // Initialisers execute inside load(), before any EntryRun is made, so there is no run to
    // pause; delay returns undefined at once, and joining that to a text gives undefined.
    LoadedSketch& sketch = load("int x = delay(5);\nvoid setup() { Serial.println(\"\" + x); }");
    EntryRun run = startEntry(sketch, "setup");
    EXPECT_EQ(host.slice(run).kind, Kind::Finished);
    EXPECT_EQ(host.transcript().lines, (std::vector<std::string>{"undefined"}));
}

TEST_F(VmTest, MissingEntriesAreEmpty) {
    LoadedSketch& sketch = load("int x = 1;");
    for (const char* entry : {"setup", "loop"}) {
        // An entry without a function finishes at its first slice. SketchHost::run() relies on
        // this, as it starts setup even for sketches that define loop alone.
        EntryRun run = startEntry(sketch, entry);
        EXPECT_EQ(host.slice(run).kind, Kind::Finished);
    }
}

TEST_F(VmTest, NativeReceivesArgumentsInOrder) {
    std::vector<std::string> seen;
    host.api().define("probe", FunctionCell::native("probe", [&](std::span<const SketchValue> a) {
                          std::string joined;
                          for (const SketchValue& v : a) joined += toUtf8(v) + ",";
                          seen.push_back(joined);
                          return SketchValue::number(static_cast<double>(a.size()));
                      }));
    LoadedSketch& sketch = load(
        "int n = 0;\n"
        "int next() { n++; return n; }\n"
        "void loop() { Serial.println(probe(next(), next(), \"t\", next() * 10)); probe(); }\n");
    EntryRun run = startEntry(sketch, "loop");
    EXPECT_EQ(host.slice(run).kind, Kind::Finished);
    // Arguments are evaluated from left to right, an order C++ itself does not promise: next()
    // gives 1, 2 and then 3, times 10. The bare probe() arrives as an empty span and records an
    // empty text.
    EXPECT_EQ(seen, (std::vector<std::string>{"1,2,t,30,", ""}));
    EXPECT_EQ(host.transcript().lines, (std::vector<std::string>{"4"}));
}

TEST_F(VmTest, HostFunctionFailuresStopOnlyTheRun) {
    host.api().define("refuse", FunctionCell::native("refuse", [](std::span<const SketchValue>) {
                          throw SketchRuntimeError("refused");
                          // Not reached, but it gives the lambda its return type; with the throw
                          // alone that would be deduced as void.
                          return SketchValue();
                      }));
    host.api().define("broken", FunctionCell::native("broken", [](std::span<const SketchValue>) {
                          throw std::out_of_range("no such pin");
                          return SketchValue();
                      }));
    // A SketchRuntimeError gets the line of the call in front; the other exception is reported as
    // an internal error without a line.
    for (auto [text, message] :
         {std::pair{"void loop() {\n  refuse();\n}", "Line 2: refused"},
          std::pair{"void loop() { broken(); }", "Internal error: no such pin"}}) {
        LoadedSketch& sketch = load(text);
        EntryRun run = startEntry(sketch, "loop");
        SliceOutcome out = host.slice(run);
        EXPECT_EQ(out.kind, Kind::Failed);
        EXPECT_EQ(out.message, message);
    }
}

}  // namespace
}  // namespace voltaro::testing
