#include "state/circuit_store.h"

#include <algorithm>

#include "model/parts/catalog.h"
#include "model/parts/component_factory.h"
#include "state/ids.h"

namespace voltaro {

namespace {

// The index of the part with that id, or none.
std::optional<size_t> findComponent(const ComponentList& components, std::string_view id) {
    for (size_t i = 0; i < components->size(); ++i) {
        if ((*components)[i].id == id) return i;
    }
    return std::nullopt;
}

ComponentList withReplaced(const ComponentList& components, size_t index, Component part) {
    std::vector<Component> next = *components;
    next[index] = std::move(part);
    return makeComponentList(std::move(next));
}

void keepSelectionIfPresent(CircuitState& state) {
    if (state.selectedId && !findComponent(state.components, *state.selectedId)) {
        state.selectedId.reset();
    }
}

// Moves and property changes inside a transaction share the entry its first change records.
bool recordsTransactional(bool inTransaction, bool& entryPending) {
    if (!inTransaction) return true;
    if (!entryPending) return false;
    entryPending = false;
    return true;
}

}  // namespace

CircuitStore::CircuitStore(KeyValueStore& kv, const Clock& clock, Scheduler& scheduler)
    : kv_(kv), clock_(clock), scheduler_(scheduler) {
    unsubscribeAutosave_ = store_.subscribe(
        [this](const CircuitState& now, const CircuitState& before) { onChange(now, before); });
}

CircuitStore::~CircuitStore() {
    unsubscribeAutosave_();
    if (autosaveTimer_) scheduler_.cancel(autosaveTimer_);
}

// ---- Undo ----

void CircuitStore::pushHistory(CircuitState& next) const {
    const CircuitState& current = state();
    next.past = current.past;
    next.past.push_back(Circuit{current.components, current.wires});
    if (next.past.size() > MAX_UNDO_ENTRIES) {
        next.past.erase(next.past.begin(),
                        next.past.begin() + static_cast<long>(next.past.size() - MAX_UNDO_ENTRIES));
    }
    next.future.clear();
}

void CircuitStore::commitEdit(CircuitState next, bool recordUndo) {
    if (recordUndo) {
        pushHistory(next);
        // Whatever the transaction held so far is now one step with this edit.
        transactionEntryPending_ = false;
    }
    replace(std::move(next));
}

void CircuitStore::beginTransaction() {
    if (inTransaction_) return;
    inTransaction_ = true;
    transactionEntryPending_ = true;
}

void CircuitStore::endTransaction() {
    inTransaction_ = false;
    transactionEntryPending_ = false;
}

void CircuitStore::undo() {
    const CircuitState& current = state();
    if (current.past.empty()) return;
    CircuitState next = current;
    Circuit entry = next.past.back();
    next.past.pop_back();
    next.future.insert(next.future.begin(), Circuit{current.components, current.wires});
    next.components = entry.components;
    next.wires = entry.wires;
    keepSelectionIfPresent(next);
    // A move after this, in a drag still open, is a new step.
    transactionEntryPending_ = inTransaction_;
    replace(std::move(next));
}

void CircuitStore::redo() {
    const CircuitState& current = state();
    if (current.future.empty()) return;
    CircuitState next = current;
    Circuit entry = next.future.front();
    next.future.erase(next.future.begin());
    next.past.push_back(Circuit{current.components, current.wires});
    next.components = entry.components;
    next.wires = entry.wires;
    keepSelectionIfPresent(next);
    // A move after this, in a drag still open, is a new step.
    transactionEntryPending_ = inTransaction_;
    replace(std::move(next));
}

// ---- Editing ----

std::string CircuitStore::addComponent(std::string type, double x, double y) {
    const std::string id = newId();
    CircuitState next = state();
    std::vector<Component> parts = *next.components;
    parts.push_back(createComponent(id, type, snapToGrid(x), snapToGrid(y)));
    next.components = makeComponentList(std::move(parts));
    next.selectedId = id;
    commitEdit(std::move(next), true);
    return id;
}

void CircuitStore::importCircuit(const std::vector<Component>& components,
                                 const std::vector<Wire>& wires) {
    if (components.empty() && wires.empty()) return;
    CircuitState next = state();
    if (!components.empty()) {
        std::vector<Component> parts = *next.components;
        parts.insert(parts.end(), components.begin(), components.end());
        next.components = makeComponentList(std::move(parts));
    }
    if (!wires.empty()) {
        std::vector<Wire> links = *next.wires;
        links.insert(links.end(), wires.begin(), wires.end());
        next.wires = makeWireList(std::move(links));
    }
    next.selectedId.reset();
    commitEdit(std::move(next), true);
}

void CircuitStore::moveComponent(std::string id, double x, double y) {
    const CircuitState& current = state();
    auto index = findComponent(current.components, id);
    if (!index) return;
    const Component& old = (*current.components)[*index];
    const double snappedX = snapToGrid(x);
    const double snappedY = snapToGrid(y);
    if (old.x == snappedX && old.y == snappedY) return;
    Component moved = old;
    moved.x = snappedX;
    moved.y = snappedY;
    CircuitState next = current;
    next.components = withReplaced(current.components, *index, withRecomputedTerminals(moved));
    commitEdit(std::move(next), recordsTransactional(inTransaction_, transactionEntryPending_));
}

void CircuitStore::rotateComponent(std::string id) {
    const CircuitState& current = state();
    auto index = findComponent(current.components, id);
    if (!index) return;
    Component rotated = (*current.components)[*index];
    rotated.rotation = (((rotated.rotation + 90) % 360) + 360) % 360;
    CircuitState next = current;
    next.components = withReplaced(current.components, *index, withRecomputedTerminals(rotated));
    commitEdit(std::move(next), true);
}

void CircuitStore::deleteComponent(std::string id) {
    const CircuitState& current = state();
    auto index = findComponent(current.components, id);
    if (!index) return;
    const Component& doomed = (*current.components)[*index];
    auto attached = [&](const std::string& terminalId) {
        return std::any_of(doomed.terminals.begin(), doomed.terminals.end(),
                           [&](const Terminal& t) { return t.id == terminalId; });
    };
    CircuitState next = current;
    std::vector<Component> parts = *current.components;
    parts.erase(parts.begin() + static_cast<long>(*index));
    std::vector<Wire> links;
    for (const Wire& wire : *current.wires) {
        if (!attached(wire.fromTerminal) && !attached(wire.toTerminal)) links.push_back(wire);
    }
    // Untouched wires keep their list, so "did the wires change" stays exact.
    if (links.size() != current.wires->size()) next.wires = makeWireList(std::move(links));
    next.components = makeComponentList(std::move(parts));
    if (next.selectedId == id) next.selectedId.reset();
    commitEdit(std::move(next), true);
}

void CircuitStore::selectComponent(const std::optional<std::string>& id) {
    if (state().selectedId == id) return;
    CircuitState next = state();
    next.selectedId = id;
    replace(std::move(next));
}

void CircuitStore::addWire(std::string fromTerminal, std::string toTerminal) {
    if (fromTerminal == toTerminal) return;
    const CircuitState& current = state();
    for (const Wire& wire : *current.wires) {
        if ((wire.fromTerminal == fromTerminal && wire.toTerminal == toTerminal) ||
            (wire.fromTerminal == toTerminal && wire.toTerminal == fromTerminal)) {
            return;
        }
    }
    CircuitState next = current;
    std::vector<Wire> links = *current.wires;
    links.push_back(Wire{newId(), fromTerminal, toTerminal});
    next.wires = makeWireList(std::move(links));
    commitEdit(std::move(next), true);
}

void CircuitStore::toggleClosed(std::string id) {
    const CircuitState& current = state();
    auto index = findComponent(current.components, id);
    if (!index) return;
    Component part = (*current.components)[*index];
    if (!isClosedBased(part.type)) return;
    if (!part.properties.is_object()) part.properties = PropertyRecord::object();
    auto closed = part.properties.find("closed");
    const bool wasClosed =
        closed != part.properties.end() && closed->is_boolean() && closed->get<bool>();
    part.properties["closed"] = !wasClosed;
    CircuitState next = current;
    next.components = withReplaced(current.components, *index, std::move(part));
    commitEdit(std::move(next), true);
}

void CircuitStore::setProperty(std::string id, std::string key, const PropertyRecord& value) {
    const CircuitState& current = state();
    auto index = findComponent(current.components, id);
    if (!index) return;
    Component part = (*current.components)[*index];
    if (!part.properties.is_object()) part.properties = PropertyRecord::object();
    auto existing = part.properties.find(key);
    if (existing != part.properties.end() && *existing == value) return;
    part.properties[key] = value;
    CircuitState next = current;
    next.components = withReplaced(current.components, *index, std::move(part));
    commitEdit(std::move(next), recordsTransactional(inTransaction_, transactionEntryPending_));
}

Circuit CircuitStore::getCircuit() const {
    return Circuit{state().components, state().wires};
}

// ---- Settings ----

void CircuitStore::initSettings() {
    auto stored = kv_.get(SETTINGS_KEY);
    CircuitState next = state();
    next.settings = parseSettings(stored ? stored.value() : std::nullopt);
    const std::string theme = next.settings.theme;
    replace(std::move(next));
    if (themeApplier_) themeApplier_(theme);
}

void CircuitStore::updateSettings(const SettingsPatch& patch) {
    CircuitState next = state();
    next.settings = mergeSettings(next.settings, patch);
    write(next, SETTINGS_KEY, serializeSettings(next.settings));
    const std::string theme = next.settings.theme;
    replace(std::move(next));
    if (patch.theme && themeApplier_) themeApplier_(theme);
}

// ---- Simulation ----

void CircuitStore::tickSimulation(double nowMs) {
    const CircuitState& start = state();
    if (!start.activeProjectId || !start.activeCircuitId) return;
    const Project* project = findProject(start.projects, *start.activeProjectId);
    if (!project) return;
    // The list of circuits as the tick began; each publication below replaces the state.
    const std::vector<ProjectCircuit> circuits = project->circuits;

    for (const ProjectCircuit& circuit : circuits) {
        const CircuitState& current = state();
        if (current.activeCircuitId == circuit.id) {
            CircuitTickResult result =
                simulation_.simulateCircuit(circuit.id, current.components, current.wires, nowMs);
            CircuitState next = current;
            for (const auto& [boardId, lines] : result.esp32Serial)
                next.esp32SerialCount[boardId] += lines.size();
            next.outputs() = publishedAfterTick(current.outputs(), std::move(result));
            replace(std::move(next));
            continue;
        }
        CircuitTickResult result = simulation_.simulateCircuit(
            circuit.id, circuit.circuit.components, circuit.circuit.wires, nowMs);
        // Selection and undo lists stay as they were saved (none, empty, empty without one).
        auto old = current.circuitRuntimes.find(circuit.id);
        auto entry = old != current.circuitRuntimes.end() && old->second
                         ? std::make_shared<CircuitRuntime>(*old->second)
                         : std::make_shared<CircuitRuntime>();
        entry->outputs() = publishedAfterTick(entry->outputs(), std::move(result));
        CircuitState next = current;
        next.circuitRuntimes.insert_or_assign(circuit.id, std::move(entry));
        replace(std::move(next));
    }
}

}  // namespace voltaro
