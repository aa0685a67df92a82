// One slice of each anchor sketch against one call of the same unit of work in Lua 5.4, in
// the same process. The last table gives sketch time / Lua time (medians of alternating runs);
// at most 1.0 is the budget, and the 200000-iteration arithmetic slice must stay under 20 ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "runtime/compile_sketch.h"
#include "runtime/core_builtins.h"

namespace {

using namespace voltaro;

// Times each anchor workload twice, as a compiled sketch and as a Lua function, and prints how the
// two compare. Both sides load their source from the anchors directory and do their setup before
// any timing, so a measurement covers just one run of the sketch's loop or one call of the Lua
// function. main first runs the registered benchmarks, five repetitions each, then loads fresh
// copies of both sides and times them in turn for the closing ratio table. A load failure is kept
// as text in the unit's error field, which callers check before running anything.
const char* const ANCHORS[] = {"loop_arith", "calls", "strings", "fib", "bubble_sort"};

// Reads the whole file into memory. A file that cannot be opened yields an empty string, not an
// error.
std::string readAnchor(const std::string& file) {
    std::ifstream in(std::string(VOLTARO_ANCHORS_DIR) + "/" + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Heap-allocated by loadSketch, so the api keeps its address when the unit is handed on. Members
// are destroyed in reverse order, so the sketch goes before the api it was compiled against.
struct SketchUnit {
    SketchApi api;
    std::unique_ptr<LoadedSketch> sketch;
    std::string error;
};

std::unique_ptr<SketchUnit> loadSketch(const std::string& name) {
    auto unit = std::make_unique<SketchUnit>();
    auto* serial = new BuiltinObject("Serial");
    serial->define("println", FunctionCell::native("println", [](std::span<const SketchValue> a) {
                       // Nothing is printed, but the argument is still turned into text, so the
                       // cost of formatting stays in the measurement without that of console
                       // output.
                       if (!a.empty()) benchmark::DoNotOptimize(toUtf8(a[0]));
                       return SketchValue();
                   }));
    unit->api.define("Serial", SketchValue::object(serial));
    defineCoreBuiltins(unit->api);
    // The sort runs past one slice's iteration limit; the anchors measure speed, not limits.
    unit->api.guard->maxSteps = 10000000;
    CompileResult compiled = compileSketch(readAnchor(name + ".ino"), unit->api);
    // On a compile error the sketch pointer stays null, which is what callers test before using
    // the unit.
    if (!compiled.ok()) {
        unit->error = compiled.error;
        return unit;
    }
    unit->sketch = std::move(compiled.sketch);
    // The sketch's setup runs once here, outside all timing, so that loop finds its globals
    // initialised.
    EntryRun setup = startEntry(*unit->sketch, "setup");
    resumeEntry(setup);
    return unit;
}

// Runs loop once from its start and tells whether it reached its end in a single resume; any other
// outcome gives false.
bool runSlice(SketchUnit& unit) {
    // Clears the count so that steps from setup or an earlier slice are not charged to this one.
    unit.api.guard->steps = 0;
    EntryRun run = startEntry(*unit.sketch, "loop");
    return resumeEntry(run).kind == SliceOutcome::Kind::Finished;
}

void sketchSlice(benchmark::State& state, std::string name) {
    std::unique_ptr<SketchUnit> unit = loadSketch(name);
    if (!unit->sketch) {
        state.SkipWithError(unit->error.c_str());
        return;
    }
    for (auto _ : state) {
        if (!runSlice(*unit)) {
            state.SkipWithError("the slice did not finish");
            return;
        }
    }
}

// Loads the anchor's Lua script with zero repeats; the chunk's last statement hands back its
// local unit function, which is then called once per unit of work.
struct LuaUnit {
    explicit LuaUnit(const std::string& name) : isFib(name == "fib") {
        L = luaL_newstate();
        luaL_openlibs(L);
        lua_newtable(L);
        lua_pushstring(L, "0");
        // Pops the string and stores it as arg[1], where a Lua script looks for its first
        // command-line argument.
        lua_rawseti(L, -2, 1);
        lua_setglobal(L, "arg");
        // Output from the script is dropped, so console speed does not enter the Lua times.
        lua_pushcfunction(L, [](lua_State*) { return 0; });
        lua_setglobal(L, "print");
        std::string chunk =
            readAnchor(name + ".lua") + (isFib ? "\nreturn fib\n" : "\nreturn work\n");
        // Compiling and running both leave their message on top of the stack when they fail, so
        // one branch handles either. fn then stays LUA_NOREF, and call must not be used.
        if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
            error = lua_tostring(L, -1);
            return;
        }
        // Pops the returned function and anchors it in the registry, which keeps it from being
        // collected and lets call fetch it by number.
        fn = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    ~LuaUnit() { lua_close(L); }
    double call() {
        lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
        // fib gets 25 every time. The other units get a slightly different argument on each call:
        // 1.5, then 1.501, then 1.502.
        lua_pushnumber(L, isFib ? 25.0 : 1.5 + seed);
        lua_call(L, 1, 1);
        double r = lua_tonumber(L, -1);
        lua_pop(L, 1);
        seed += 0.001;
        return r;
    }
    lua_State* L = nullptr;
    int fn = LUA_NOREF;
    bool isFib;
    double seed = 0;
    std::string error;
};

void luaUnit(benchmark::State& state, std::string name) {
    LuaUnit lua(name);
    if (!lua.error.empty()) {
        state.SkipWithError(lua.error.c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(lua.call());
}

// Sketch slice and Lua call alternately, so that a change in the machine's load between
// the two halves of a comparison does not skew the ratio. Medians in milliseconds.
std::pair<double, double> pairedMedians(const std::string& name, int rounds) {
    std::unique_ptr<SketchUnit> unit = loadSketch(name);
    LuaUnit lua(name);
    // The pair of zeros marks a failed load; main leaves such an anchor out of the table.
    if (!unit->sketch || !lua.error.empty()) return {0, 0};
    std::vector<double> sketchMs, luaMs;
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = Clock::now();
        runSlice(*unit);
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(lua.call());
        auto t2 = Clock::now();
        sketchMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        luaMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    // Takes the middle element without a full sort, reordering the vector as it goes. With 41
    // rounds that is index 20, the 21st smallest time; the vector must not be empty.
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    return {median(sketchMs), median(luaMs)};
}

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.aggregate_name == "median") {
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }
    std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
    for (const char* anchor : ANCHORS) {
        benchmark::RegisterBenchmark((std::string("sketch/") + anchor).c_str(), sketchSlice,
                                     std::string(anchor))
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark((std::string("lua/") + anchor).c_str(), luaUnit,
                                     std::string(anchor))
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\nSketch slice against Lua 5.4 call, medians of runs taken alternately:\n");
    std::printf("%-12s %12s %12s %8s\n", "anchor", "sketch ms", "lua ms", "ratio");
    for (const char* anchor : ANCHORS) {
        auto [sketchMs, luaMs] = pairedMedians(anchor, 41);
        // Also keeps the ratio below from dividing by zero.
        if (luaMs <= 0) continue;
        std::printf("%-12s %12.3f %12.3f %8.2f\n", anchor, sketchMs, luaMs, sketchMs / luaMs);
    }
    benchmark::Shutdown();
    return 0;
}
