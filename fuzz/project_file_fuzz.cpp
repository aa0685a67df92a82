// libFuzzer target: any text as a project export file, a stored project list and stored
// settings, then what the window and voltaro-cli do with a file that reads: save it and read
// it back (the bytes must not change), and run it for a few ticks as the active project.
// Every text is also read the tree way, as a file and as a list: the outcome must be the same.
// Built and run by fuzz/run_project_file_fuzz, outside the normal build.

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/files/direct_reader.h"
#include "model/files/project_file.h"
#include "state/circuit_store.h"
#include "state/manual_clock.h"
#include "state/memory_key_value_store.h"
#include "state/project.h"
#include "state/settings.h"

using namespace voltaro;

namespace {

// Bigger circuits only make each run slower; the reading is the same.
constexpr std::size_t MAX_PARTS_TO_RUN = 64;

void runAsActiveProject(const std::string& text) {
    MemoryKeyValueStore kv;
    ManualClock clock;
    CircuitStore store(kv, clock, clock);
    store.initProjects();
    auto id = store.importProject(text);
    if (!id) return;
    store.switchProject(*id);
    for (int tick = 0; tick < 3; ++tick) {
        clock.advance(100);
        store.tickSimulation(clock.monotonicMs());
    }
    store.saveActiveCircuit();
    if (!store.exportProject(*id)) __builtin_trap();  // an open project always exports
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    parseSettings(text);
    auto projects = parseProjectList(text);
    // The list, too, reads the same both ways.
    auto projectsFromTree = parseProjectListFromTree(text);
    if (projects.has_value() != projectsFromTree.has_value()) __builtin_trap();
    if (projects && serializeProjectList(*projects) != serializeProjectList(*projectsFromTree)) {
        __builtin_trap();
    }
    if (projects) {
        const std::string saved = serializeProjectList(*projects);
        auto again = parseProjectList(saved);
        if (!again || serializeProjectList(*again) != saved) __builtin_trap();
    }

    auto file = parseProjectExport(text, ProjectFileRules::Lenient);
    // The reader without a tree and the tree reader agree on every text.
    auto tree = parseProjectExportFromTree(text, ProjectFileRules::Lenient);
    if (file.ok() != tree.ok()) __builtin_trap();
    if (!file && file.error() != tree.error()) __builtin_trap();
    if (file && serializeProjectExport(*file) != serializeProjectExport(*tree)) __builtin_trap();
    // The outline that sizes a circuit up before its records are built reads exactly the
    // texts the reader without a tree reads, with the same circuits, parts and terminals.
    auto direct = readProjectExportDirect(text, ProjectFileRules::Lenient);
    auto outline = readProjectOutline(text, ProjectFileRules::Lenient);
    if (direct.has_value() != outline.has_value()) __builtin_trap();
    if (outline) {
        if (outline->file.circuits.size() != direct->circuits.size()) __builtin_trap();
        for (std::size_t c = 0; c < direct->circuits.size(); ++c) {
            const ProjectCircuit& full = direct->circuits[c];
            const ProjectCircuit& outlined = outline->file.circuits[c];
            const OutlinedNodes& nodes = outline->nodes[c];
            if (outlined.id != full.id || outlined.name != full.name) __builtin_trap();
            const auto& parts = *outlined.circuit.components;
            const auto& components = *full.circuit.components;
            if (parts.size() != components.size()) __builtin_trap();
            for (std::size_t i = 0; i < parts.size(); ++i) {
                if (parts[i].id != components[i].id || parts[i].type != components[i].type ||
                    nodes.terminalCount(i) != components[i].terminals.size()) {
                    __builtin_trap();
                }
            }
        }
    }
    if (!file) {
        if (file.error().empty()) __builtin_trap();  // a refusal always has a reason
        return 0;
    }
    const std::string saved = serializeProjectExport(file.value());
    auto again = parseProjectExport(saved, ProjectFileRules::Lenient);
    if (!again || serializeProjectExport(again.value()) != saved) __builtin_trap();

    std::size_t parts = 0;
    for (const auto& circuit : file->circuits) parts += circuit.circuit.components->size();
    if (parts <= MAX_PARTS_TO_RUN && parseProjectExport(text, ProjectFileRules::Import)) {
        runAsActiveProject(text);
    }
    return 0;
}
