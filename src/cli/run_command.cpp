/*
 * Runs a project in the application's own store on simulated time and prints what the chosen
 * circuit did. runRun checks the options, loads the file into the store, makes the chosen circuit
 * active and then walks the tick schedule: deliver serial text, move the clock, tick, record. The
 * form of output decides what is recorded: a JSON state per tick for --trace, table rows for
 * --csv, narrated changes for --events, and otherwise the last state alone. The store carries the
 * state from tick to tick, so the order of these steps matters.
 */
#include <cmath>
#include <iostream>

#include "ai/narration.h"
#include "cli_common.h"
#include "command_registry.h"
#include "output_json.h"
#include "runtime/oled_framebuffer.h"
#include "state/circuit_store.h"
#include "state/manual_clock.h"
#include "state/memory_key_value_store.h"
#include "state/readings_csv.h"

namespace voltaro::cli {

namespace {

constexpr const char* RUN_USAGE =
    "run FILE [--circuit ID_OR_NAME] [--ms N] [--tick MS] [--serial-in T=TEXT]... "
    "[--trace | --csv [--names] | --events]";

using Json = nlohmann::ordered_json;

// What the store published for its active circuit, plus the boards' drives.
Json outputsToJson(const CircuitStore& store) {
    const CircuitState& state = store.state();
    // The drives come from the simulation and not from the published state, so they are asked for
    // by the active circuit's id.
    const BoardPinDriveMap drives =
        store.simulation().lastPinDriveVolts(state.activeCircuitId.value_or(""));

    Json boards = Json::object();
    for (const Component& component : *state.components) {
        // Of components that share an id, the first board is the one reported; a later one would
        // overwrite its entry.
        if (component.type != "esp32" || boards.contains(component.id)) continue;
        Json board = Json::object();
        auto serial = state.esp32Serial.find(component.id);
        board["serial"] = serial == state.esp32Serial.end() ? Json::array() : Json(serial->second);
        Json pins = Json::object();
        if (auto it = drives.find(component.id); it != drives.end()) {
            for (const auto& [label, volts] : it->second) pins[label] = outputNumber(volts);
        }
        board["pinDriveVolts"] = std::move(pins);
        auto error = state.esp32Errors.find(component.id);
        // "error" is always present and null when the board has none, whether the map lacks the
        // board or holds an empty entry for it.
        board["error"] = error != state.esp32Errors.end() && error->second ? Json(*error->second)
                                                                           : Json(nullptr);
        boards[component.id] = std::move(board);
    }

    Json oleds = Json::object();
    for (const auto& [id, frame] : state.oledFramebuffers) {
        if (frame) oleds[id] = oledToJson(*frame);
    }
    Json rgb = Json::object();
    for (const auto& [id, level] : state.rgbActivity) {
        rgb[id] = Json{{"r", outputNumber(level.r)},
                       {"g", outputNumber(level.g)},
                       {"b", outputNumber(level.b)}};
    }

    Json json = Json::object();
    // The result is dereferenced without a test, so this function is for use after a tick has
    // published one.
    json["solveResult"] = solveResultToJson(*state.solveResult);
    json["boards"] = std::move(boards);
    json["oleds"] = std::move(oleds);
    json["rgb"] = std::move(rgb);
    return json;
}

// The detector compares each step with what it saw before, so it has to be stepped once per tick
// and in order. Events found in the same tick are printed as separate lines with the same "t".
void printEvents(double nowMs, NarrationDetector& detector, const CircuitState& state) {
    for (const std::string& event :
         detector.step(Circuit{state.components, state.wires}, state.solveResult)) {
        Json line = Json::object();
        line["t"] = outputNumber(nowMs);
        line["event"] = event;
        printJsonLine(line);
    }
}

int runRun(const std::vector<std::string>& args) {
    ParsedArgs parsed = parseArgs(args, {"circuit", "ms", "tick", "serial-in"},
                                  {"trace", "csv", "events", "names"});
    if (parsed.error.empty()) parsed.error = requireOneFile(parsed);
    // Each check runs only while no error is set, so the first problem found is the one reported.
    // Together they leave --trace, --csv and --events excluding one another.
    if (parsed.error.empty() && parsed.has("trace") && parsed.has("csv"))
        parsed.error = "--trace and --csv cannot be combined";
    if (parsed.error.empty() && parsed.has("names") && !parsed.has("csv"))
        parsed.error = "--names goes with --csv";
    // Each prints the run in a form of its own.
    for (const char* other : {"trace", "csv"}) {
        if (parsed.error.empty() && parsed.has("events") && parsed.has(other))
            parsed.error = std::string("--") + other + " and --events cannot be combined";
    }
    if (!parsed.error.empty()) return usageError("run", RUN_USAGE, parsed.error);
    std::string error;
    auto schedule = parseTickSchedule(parsed, error);
    if (!schedule) return usageError("run", RUN_USAGE, error);
    auto serialIn = parseSerialInputs(parsed, error);
    if (!serialIn) return usageError("run", RUN_USAGE, error);

    const std::string& path = parsed.positional.front();
    auto file = readProjectFile(path);
    if (!file) return 2;
    const ProjectCircuit* chosen = chooseCircuit(*file, path, parsed.last("circuit").value_or(""));
    if (!chosen) return 2;
    // The choice is carried into the imported project by position. The subtraction is valid
    // because chosen points into file->circuits; the third circuit, for example, gives 2.
    const auto chosenIndex = static_cast<std::size_t>(chosen - file->circuits.data());

    // The application's own store on a memory key-value store and a simulated clock: the file
    // becomes the active project, and every one of its circuits runs.
    MemoryKeyValueStore kv;
    ManualClock clock;
    // The one manual clock fills both clock parameters, so the store sees a single simulated time.
    CircuitStore store(kv, clock, clock);
    store.initProjects();
    ProjectExport imported = *file;
    // Set on a copy, so the file as read keeps its own active circuit while the exported text
    // names the chosen one.
    imported.activeCircuitId = chosen->id;
    auto projectId = store.importProject(serializeProjectExport(imported));
    if (!projectId) {
        std::cerr << "voltaro-cli: " << path << ": the project could not be opened\n";
        return 2;
    }
    store.switchProject(*projectId);
    const Project* project = findProject(store.state().projects, *projectId);
    // The position is checked against the imported project before it is used, in case that project
    // holds fewer circuits than the file.
    if (!project || chosenIndex >= project->circuits.size()) {
        std::cerr << "voltaro-cli: " << path << ": the project could not be opened\n";
        return 2;
    }
    store.switchCircuit(project->circuits[chosenIndex].id);

    const bool trace = parsed.has("trace");
    const bool csv = parsed.has("csv");
    const bool events = parsed.has("events");
    // The header needs every node any tick solved, so the rows are printed after the run.
    ReadingsTable readings(*store.state().components);
    // Scripts rely on the id headers; the readable names are asked for.
    if (parsed.has("names"))
        readings.useNames(readableColumns(*store.state().components, *store.state().wires));
    // Narration on from the first tick, which is its baseline; nothing is sent.
    NarrationDetector detector;
    // Lives outside the loop so that the place in the list of serial texts is kept from one tick
    // to the next.
    std::size_t nextInput = 0;
    // The last tick is included, so a lastTick of 10 makes 11 ticks.
    for (long long k = 0; k <= schedule->lastTick(); ++k) {
        const double nowMs = schedule->at(k);
        // Text due by this tick reaches every board of the circuit at it.
        deliverDueSerial(*serialIn, nextInput, nowMs, [&](const std::string& text) {
            // The components are read from the store again for each text, since the store's state
            // is what the simulation works on.
            for (const Component& part : *store.state().components) {
                if (part.type == "esp32") store.queueSerialInput(part.id, text);
            }
        });
        // Moves the clock by the difference to the tick's time and not by a fixed step: standing
        // at 100 with the tick due at 150, it advances by 50. This comes before the tick so that
        // the store's clock and nowMs agree while it runs.
        clock.advance(nowMs - clock.monotonicMs());
        store.tickSimulation(nowMs);
        if (trace) printJsonLine(outputsToJson(store));
        if (csv) readings.addRow(nowMs, *store.state().solveResult);
        if (events) printEvents(nowMs, detector, store.state());
    }
    if (csv) {
        readings.writeCsv(std::cout);
        std::cout << std::flush;
    } else if (!trace && !events) {
        // Without a form that prints along the way, the state after the last tick is the whole
        // output.
        printJsonLine(outputsToJson(store));
    }
    return 0;
}

}  // namespace

VOLTARO_CLI_COMMAND(
    "run", RUN_USAGE,
    "Runs the simulation loop on a simulated clock and prints the chosen circuit's outputs.",
    runRun);

}  // namespace voltaro::cli
