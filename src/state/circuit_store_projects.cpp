// Projects, their circuits and how they are kept in the key-value store; the autosave.
#include <algorithm>
#include <cmath>
#include <map>

#include "model/files/project_list.h"
#include "state/circuit_store.h"
#include "state/ids.h"

namespace voltaro {

namespace {

// The pointer leads into the caller's own vector, usually a copy of the state's list that is
// edited before storeList takes it over. Adding to the vector can make the pointer dangle, so
// finish using it first. Null when no project has the id.
Project* findMutable(std::vector<Project>& projects, std::string_view id) {
    for (auto& project : projects) {
        if (project.id == id) return &project;
    }
    return nullptr;
}

ProjectCircuit* findCircuit(Project& project, std::string_view id) {
    for (auto& circuit : project.circuits) {
        if (circuit.id == id) return &circuit;
    }
    return nullptr;
}

}  // namespace

// ---- Writing ----

void CircuitStore::commit(CircuitState next, const std::vector<StorageEffect>& effects) {
    // The effects run before the notices are read, so the published state tells how these very
    // writes went. Called without effects, commit still refreshes the notices, which is how a
    // failed or finished storage step reaches the observers.
    for (const StorageEffect& effect : effects) storage_.run(effect);
    next.persistenceError = storage_.notices().persistenceError;
    next.unreadableListKey = storage_.notices().unreadableListKey;
    next.storeReplaced = storage_.notices().storeReplaced;
    replace(std::move(next));
}

StorageEffect CircuitStore::storeList(CircuitState& next, std::vector<Project> projects,
                                      std::vector<KeyWrite> alongside) {
    // The effect is built from the list just put into next, so what is stored and what is shown
    // are the same. The caller's vector is moved away: copy any project still needed before
    // calling.
    next.projects = makeProjectList(std::move(projects));
    return StorageEffect::storeList(next.projects, std::move(alongside));
}

KeyWrite CircuitStore::activeIdWrite(const Project& project) {
    return KeyWrite{std::string(ACTIVE_PROJECT_KEY), project.id};
}

std::optional<std::vector<Project>> CircuitStore::withLiveCircuit(const CircuitState& next,
                                                                  bool touchUpdatedAt) const {
    // While a circuit is edited, its entry in the project list lags behind next.components and
    // next.wires. The merge happens in a copy of the list, so next stays as it is; the result is
    // none when the active project or circuit is unset or not in the list.
    if (!next.activeProjectId || !next.activeCircuitId) return std::nullopt;
    std::vector<Project> projects = *next.projects;
    Project* project = findMutable(projects, *next.activeProjectId);
    if (!project) return std::nullopt;
    ProjectCircuit* circuit = findCircuit(*project, *next.activeCircuitId);
    if (!circuit) return std::nullopt;
    circuit->circuit = Circuit{next.components, next.wires};
    if (touchUpdatedAt) project->updatedAt = clock_.wallMs();
    return projects;
}

// ---- Loading ----

void CircuitStore::loadCircuit(CircuitState& next, const Circuit& circuit) {
    // Must be set before the state is replaced: onChange compares the new lists with this marker
    // and so does not take a load for an edit to be saved.
    loadMarker_ = circuit;
    // With the undo lists cleared below, an entry already recorded by an open transaction is gone.
    // Setting the flag again lets the next change in the newly loaded circuit record its own;
    // outside a transaction the flag becomes false.
    transactionEntryPending_ = inTransaction_;
    next.components = circuit.components;
    next.wires = circuit.wires;
    installSelection(next, {});
    next.past.clear();
    next.future.clear();
    // Outputs of another project's circuit would show on parts that share its ids (a copy);
    // the next tick fills them in.
    next.outputs() = CircuitOutputs{};
    next.esp32SerialCount.clear();
}

// Expects next.components and next.wires to be those of the opened circuit already, because
// installSelection drops whatever these lists do not hold. A null runtime, for a circuit with no
// saved state, gives an empty selection, empty undo lists and blank outputs.
void CircuitStore::restoreRuntime(CircuitState& next, const CircuitRuntimeRef& runtime) {
    transactionEntryPending_ = inTransaction_;
    static const CircuitRuntime EMPTY_RUNTIME;
    const CircuitRuntime& saved = runtime ? *runtime : EMPTY_RUNTIME;
    // An empty saved selection falls back to the single selectedId, so a runtime that carries just
    // that id still gets its part selected.
    installSelection(
        next, saved.selection.empty() ? Selection::ofComponent(saved.selectedId) : saved.selection);
    next.past = saved.past;
    next.future = saved.future;
    next.outputs() = saved.outputs();
    next.esp32SerialCount.clear();  // counts begin again with the circuit on screen
}

// Has to be taken while the state still holds the circuit being left, before its lists, selection
// and undo fields are overwritten. The serial line counts are left out, since restoreRuntime
// starts them afresh.
CircuitRuntimeRef CircuitStore::runtimeOf(const CircuitState& current) const {
    auto runtime = std::make_shared<CircuitRuntime>();
    runtime->outputs() = current.outputs();
    runtime->selectedId = current.selectedId;
    runtime->selection = current.selection;
    runtime->past = current.past;
    runtime->future = current.future;
    return runtime;
}

// Builds the project in memory; the caller adds it to the list and stores it. It starts with one
// empty circuit, pushed before activeCircuitId is set because that id is read from it.
Project CircuitStore::defaultProject(const std::string& name) const {
    Project project;
    project.id = newId();
    project.name = name;
    project.circuits.push_back(ProjectCircuit{newId(), "Circuit 1", Circuit{}});
    project.activeCircuitId = project.circuits.front().id;
    project.updatedAt = clock_.wallMs();
    return project;
}

// Overwrites the live circuit, the active ids and the saved runtimes in next, so anything that
// still needs the project being left, such as withLiveCircuit or dropActiveProjectRuntimes, must
// run before it.
void CircuitStore::openProject(CircuitState& next, const Project& project) {
    const ProjectCircuit* circuit = activeCircuitOf(project);
    next.activeProjectId = project.id;
    // For a project without an active circuit the id is none and an empty circuit is shown;
    // withLiveCircuit then returns none, so saving writes nothing.
    next.activeCircuitId = circuit ? std::optional<std::string>(circuit->id) : std::nullopt;
    next.circuitRuntimes.clear();
    loadCircuit(next, circuit ? circuit->circuit : Circuit{});
}

void CircuitStore::initProjects() {
    CircuitState next = state();
    std::vector<Project> projects = storage_.loadProjects();

    bool fromLegacy = false;
    if (projects.empty()) {
        auto legacy = storage_.read(LEGACY_CIRCUIT_KEY);
        // Two checks: the read itself may fail, or it may succeed and find no value under the key.
        if (legacy && legacy.value()) {
            auto circuit = parseStoredCircuit(*legacy.value());
            // An old save that does not parse leaves fromLegacy false, so its key is not removed
            // further down and the text stays in the store.
            if (circuit) {
                Project project = defaultProject("Untitled Project");
                project.circuits.front().circuit = std::move(circuit).value();
                projects.push_back(std::move(project));
                fromLegacy = true;
            }
        }
    }
    // Worked out before the default project is added, since after that the list is no longer
    // empty. It is true when the list did not come from the store and so has to be written.
    const bool made = projects.empty() || fromLegacy;
    if (projects.empty()) projects.push_back(defaultProject("Untitled Project"));

    // The first project is the fallback when the stored id is absent, unreadable or names no
    // project in the list.
    const Project* active = &projects.front();
    auto activeId = storage_.read(ACTIVE_PROJECT_KEY);
    if (activeId && activeId.value()) {
        for (const auto& project : projects) {
            if (project.id == *activeId.value()) active = &project;
        }
    }
    // A copy, because active points into the vector that is moved into the project list below.
    const Project chosen = *active;
    StorageEffect effect;
    if (made) {
        // The old save goes in the same transaction that stores the list holding it.
        std::vector<KeyWrite> alongside = {activeIdWrite(chosen)};
        if (fromLegacy)
            alongside.push_back(KeyWrite{std::string(LEGACY_CIRCUIT_KEY), std::nullopt});
        effect = storeList(next, std::move(projects), std::move(alongside));
    } else {
        // Read as stored; an upgraded older form is written by the next save.
        next.projects = makeProjectList(std::move(projects));
        effect = StorageEffect::write(ACTIVE_PROJECT_KEY, chosen.id);
    }
    openProject(next, chosen);
    commit(std::move(next), {effect});
}

// The lists on screen stay the same, so onChange returns at its first comparison and a save does
// not schedule another autosave. Without an active circuit in the list, nothing is written or
// published.
void CircuitStore::saveActiveCircuit() {
    CircuitState next = state();
    auto projects = withLiveCircuit(next, true);
    if (!projects) return;
    const StorageEffect effect = storeList(next, std::move(*projects));
    commit(std::move(next), {effect});
}

void CircuitStore::flushPendingSave() {
    // Zero means no timer is pending. The timer is cancelled before the save so that it does not
    // fire later and save a second time.
    if (!autosaveTimer_) return;
    scheduler_.cancel(autosaveTimer_);
    runAutosave();
}

void CircuitStore::saveIntoReplacedStore() {
    if (!state().storeReplaced) return;
    // On success this yields the projects already in the store now in place. On failure the commit
    // below changes nothing but the notices.
    auto there = storage_.adoptReplacedStore();
    CircuitState next = state();
    if (!there) {
        commit(std::move(next));
        return;
    }
    auto live = withLiveCircuit(next, true);
    // The pointer leads into live, which therefore has to stay unmoved until the loop over
    // open->circuits is done.
    const Project* open = live ? findMutable(*live, *next.activeProjectId) : nullptr;
    if (!open) {
        commit(std::move(next));
        return;
    }
    // Ids of its own: the new file may be a copy of this store and hold the same ones.
    Project moved = *open;
    moved.id = newId();
    std::map<std::string, std::string> circuitIds;
    for (ProjectCircuit& circuit : moved.circuits) {
        const std::string fresh = newId();
        circuitIds[circuit.id] = fresh;
        // Compared before circuit.id is overwritten, while both sides still hold old ids. The map
        // keeps each old id with its new one for the re-keying below.
        if (moved.activeCircuitId == circuit.id) moved.activeCircuitId = fresh;
        circuit.id = fresh;
    }
    // Walks the project with the old ids, as moved already carries the new ones. Moving the
    // runtimes lets the boards go on from where they are instead of starting again under the new
    // ids.
    for (const ProjectCircuit& circuit : open->circuits) {
        simulation_.moveRuntimes(circuit.id, circuitIds[circuit.id]);
    }
    std::map<std::string, CircuitRuntimeRef, std::less<>> runtimes;
    // Saved selections, undo lists and outputs are keyed by circuit id too, so they move to the
    // new keys; entries for circuits outside this project are dropped.
    for (const auto& [id, runtime] : next.circuitRuntimes) {
        if (circuitIds.contains(id)) runtimes[circuitIds[id]] = runtime;
    }
    next.circuitRuntimes = std::move(runtimes);
    // Only the ids change here. No circuit is loaded, so the parts on screen, the selection and
    // the undo lists carry on undisturbed. The lookup finds an entry because withLiveCircuit has
    // already found the active circuit in this project.
    next.activeProjectId = moved.id;
    next.activeCircuitId = circuitIds[*next.activeCircuitId];

    // The list starts from what the new store holds and the project is appended. It replaces the
    // list in next, so the session's other projects are not carried over.
    std::vector<Project> projects = std::move(there).value();
    projects.push_back(moved);
    const StorageEffect effect = storeList(next, std::move(projects), {activeIdWrite(moved)});
    commit(std::move(next), {effect});
}

void CircuitStore::keepWorkingWithoutSaving() {
    if (!state().storeReplaced) return;
    storage_.keepWorkingWithoutSaving();
    commit(state());
}

// ---- Projects ----

std::string CircuitStore::createProject(std::string name) {
    // Saved before the state is copied: saving replaces the state, and a copy taken earlier would
    // bring back the list without the latest edits.
    saveActiveCircuit();
    CircuitState next = state();
    Project project = defaultProject(name);
    std::vector<Project> projects = *next.projects;
    projects.push_back(project);
    const StorageEffect effect = storeList(next, std::move(projects), {activeIdWrite(project)});
    openProject(next, project);
    commit(std::move(next), {effect});
    return project.id;
}

void CircuitStore::renameProject(std::string id, std::string name) {
    CircuitState next = state();
    std::vector<Project> projects = *next.projects;
    Project* project = findMutable(projects, id);
    if (!project) return;
    // The name alone changes. updatedAt stays, and live edits are not merged into the list here;
    // they wait for the next save.
    project->name = name;
    const StorageEffect effect = storeList(next, std::move(projects));
    commit(std::move(next), {effect});
}

void CircuitStore::deleteProject(std::string id) {
    CircuitState next = state();
    // Points into next.projects, so it is used up before storeList puts another list there.
    const Project* doomed = findProject(next.projects, id);
    if (!doomed) return;
    for (const auto& circuit : doomed->circuits) simulation_.dropRuntimes(circuit.id);
    const bool wasActive = next.activeProjectId == id;

    std::vector<Project> remaining;
    for (const auto& project : *next.projects) {
        if (project.id != id) remaining.push_back(project);
    }
    // The last project is replaced by a fresh default one, so there is still a project to open.
    if (remaining.empty()) {
        Project fresh = defaultProject("Untitled Project");
        const StorageEffect effect = storeList(next, {fresh}, {activeIdWrite(fresh)});
        openProject(next, fresh);
        commit(std::move(next), {effect});
        return;
    }
    if (!wasActive) {
        const StorageEffect effect = storeList(next, std::move(remaining));
        commit(std::move(next), {effect});
        return;
    }
    // The deleted project was on screen, so the first remaining one opens. It is copied since
    // remaining is moved into the list, and its id is written together with the list.
    const Project first = remaining.front();
    const StorageEffect effect = storeList(next, std::move(remaining), {activeIdWrite(first)});
    openProject(next, first);
    commit(std::move(next), {effect});
}

std::string CircuitStore::duplicateProject(std::string id) {
    // If the source is the active project, this puts the live edits into the list, and so into the
    // copy. The save happens even when id turns out to name no project.
    saveActiveCircuit();
    CircuitState next = state();
    const Project* source = findProject(next.projects, id);
    if (!source) return id;

    Project copy;
    copy.id = newId();
    copy.name = source->name + " (copy)";
    const ProjectCircuit* sourceActive = activeCircuitOf(*source);
    for (const auto& circuit : source->circuits) {
        // The circuits get new ids because runtimes are kept by circuit id, and two projects must
        // not share them. The parts inside keep theirs.
        copy.circuits.push_back(ProjectCircuit{newId(), circuit.name, circuit.circuit});
        // Compares addresses, not ids, so the copy opens exactly the circuit that activeCircuitOf
        // picked.
        if (&circuit == sourceActive) copy.activeCircuitId = copy.circuits.back().id;
    }
    copy.updatedAt = clock_.wallMs();

    std::vector<Project> projects = *next.projects;
    projects.push_back(copy);
    const StorageEffect effect = storeList(next, std::move(projects), {activeIdWrite(copy)});
    openProject(next, copy);
    commit(std::move(next), {effect});
    return copy.id;
}

// Call it while current still names the project being left, so before openProject. It covers all
// of that project's circuits, not just the one on screen, since those in the background are
// simulated as well.
void CircuitStore::dropActiveProjectRuntimes(const CircuitState& current) {
    if (!current.activeProjectId) return;
    if (const Project* left = findProject(current.projects, *current.activeProjectId)) {
        for (const auto& circuit : left->circuits) simulation_.dropRuntimes(circuit.id);
    }
}

void CircuitStore::switchProject(std::string id) {
    if (state().activeProjectId == id) return;
    saveActiveCircuit();
    CircuitState next = state();
    // Looked up after the save, in the list the save may have replaced. For an unknown id the save
    // stands, but nothing is switched.
    const Project* target = findProject(next.projects, id);
    if (!target) return;
    dropActiveProjectRuntimes(next);
    const Project chosen = *target;
    // The id is enough here: saveActiveCircuit has just stored the list, and opening a project
    // does not change it.
    const StorageEffect effect = StorageEffect::write(ACTIVE_PROJECT_KEY, chosen.id);
    openProject(next, chosen);
    commit(std::move(next), {effect});
}

std::optional<std::string> CircuitStore::exportProject(std::string id) const {
    const CircuitState& current = state();
    const Project* project = findProject(current.projects, id);
    if (!project) return std::nullopt;
    ProjectExport file;
    file.version = PROJECT_EXPORT_VERSION;
    file.name = project->name;
    file.circuits = project->circuits;
    file.activeCircuitId = project->activeCircuitId;
    // The list entry of the circuit on screen can be older than the edits, so its live lists go
    // into the export. The project's other circuits are current in the list, as switchCircuit
    // writes a circuit back when it is left.
    if (current.activeProjectId == id && current.activeCircuitId) {
        for (auto& circuit : file.circuits) {
            if (circuit.id == *current.activeCircuitId) {
                circuit.circuit = Circuit{current.components, current.wires};
            }
        }
    }
    return serializeProjectExport(file);
}

std::optional<Project> CircuitStore::projectOfExport(std::string_view text) const {
    auto parsed = parseProjectExport(text, ProjectFileRules::Import);
    if (!parsed) return std::nullopt;
    ProjectExport file = std::move(parsed).value();

    Project project;
    project.id = newId();
    project.name = file.name;
    // Every circuit gets an id of its own, even when the file repeats one; the file's
    // active id opens the first circuit that carried it.
    for (const auto& circuit : file.circuits) {
        project.circuits.push_back(ProjectCircuit{newId(), circuit.name, circuit.circuit});
        // For example, circuits a, b, b with active id b get ids n1, n2, n3: the second sets the
        // active id to n2, and the third no longer finds it empty.
        if (project.activeCircuitId.empty() && circuit.id == file.activeCircuitId) {
            project.activeCircuitId = project.circuits.back().id;
        }
    }
    // An active id that matches none of the file's circuits falls back to the first one.
    if (project.activeCircuitId.empty()) project.activeCircuitId = project.circuits.front().id;
    project.updatedAt = clock_.wallMs();
    return project;
}

std::optional<std::string> CircuitStore::importProject(std::string_view text) {
    auto project = projectOfExport(text);
    if (!project) return std::nullopt;
    CircuitState next = state();
    std::vector<Project> projects = *next.projects;
    projects.push_back(*project);
    // No active id is written, and the circuit on screen, its selection and its undo lists stay as
    // they are.
    const StorageEffect effect = storeList(next, std::move(projects));
    commit(std::move(next), {effect});
    return project->id;
}

std::optional<std::string> CircuitStore::importAndOpenProject(std::string_view text) {
    auto project = projectOfExport(text);
    if (!project) return std::nullopt;
    CircuitState next = state();
    // What saveActiveCircuit would store, the new project added, and the active id with it.
    std::vector<Project> projects = withLiveCircuit(next, true).value_or(*next.projects);
    projects.push_back(*project);
    // Both this and withLiveCircuit above read the old project through next's active id, which
    // openProject replaces.
    dropActiveProjectRuntimes(next);
    const StorageEffect effect = storeList(next, std::move(projects), {activeIdWrite(*project)});
    openProject(next, *project);
    commit(std::move(next), {effect});
    return project->id;
}

// ---- Circuits of the active project ----

std::string CircuitStore::addCircuit(std::string name) {
    // Checked before saving, so a call without an active project writes nothing. It also
    // guarantees that findMutable below returns a project, as saving keeps the projects' ids.
    if (!state().activeProjectId || !findProject(state().projects, *state().activeProjectId)) {
        return {};
    }
    saveActiveCircuit();
    CircuitState next = state();
    std::vector<Project> projects = *next.projects;
    Project* project = findMutable(projects, *next.activeProjectId);
    const std::string id = newId();
    project->circuits.push_back(ProjectCircuit{id, name, Circuit{}});
    const StorageEffect effect = storeList(next, std::move(projects));
    // Has to be committed before switchCircuit, which looks the new id up in the current state and
    // does nothing when it is not there.
    commit(std::move(next), {effect});
    switchCircuit(id);
    return id;
}

void CircuitStore::renameCircuit(std::string id, std::string name) {
    CircuitState next = state();
    if (!next.activeProjectId) return;
    std::vector<Project> projects = *next.projects;
    Project* project = findMutable(projects, *next.activeProjectId);
    if (!project) return;
    ProjectCircuit* circuit = findCircuit(*project, id);
    if (!circuit) return;
    circuit->name = name;
    const StorageEffect effect = storeList(next, std::move(projects));
    commit(std::move(next), {effect});
}

void CircuitStore::switchCircuit(std::string id) {
    CircuitState next = state();
    if (!next.activeProjectId || next.activeCircuitId == id) return;
    std::vector<Project> projects = *next.projects;
    Project* project = findMutable(projects, *next.activeProjectId);
    if (!project || !findCircuit(*project, id)) return;

    project->activeCircuitId = id;
    // Writes the live lists back before they are overwritten below; edits made since the last save
    // would otherwise be lost.
    if (next.activeCircuitId) {
        if (ProjectCircuit* left = findCircuit(*project, *next.activeCircuitId)) {
            left->circuit = Circuit{next.components, next.wires};
        }
    }
    // Copied out because storeList takes the vector over on the next line.
    const Circuit opened = findCircuit(*project, id)->circuit;
    const StorageEffect effect = storeList(next, std::move(projects));

    // The circuit on screen keeps its state in the main fields, and circuitRuntimes holds the
    // others. So the one being left is put in here, before its fields change, and the one being
    // opened is taken out below.
    if (next.activeCircuitId) next.circuitRuntimes[*next.activeCircuitId] = runtimeOf(next);
    CircuitRuntimeRef saved;
    if (auto it = next.circuitRuntimes.find(id); it != next.circuitRuntimes.end()) {
        saved = it->second;
        next.circuitRuntimes.erase(it);
    }
    next.activeCircuitId = id;
    // Marks the change of lists as a load, so that onChange does not schedule an autosave for it;
    // the list is stored by this switch already.
    loadMarker_ = opened;
    next.components = opened.components;
    next.wires = opened.wires;
    restoreRuntime(next, saved);
    commit(std::move(next), {effect});
}

void CircuitStore::deleteCircuit(std::string id) {
    CircuitState next = state();
    if (!next.activeProjectId) return;
    std::vector<Project> projects = *next.projects;
    Project* project = findMutable(projects, *next.activeProjectId);
    // Refuses to delete when fewer than two circuits remain, so that one is left to open.
    if (!project || project->circuits.size() < 2 || !findCircuit(*project, id)) return;

    simulation_.dropRuntimes(id);
    project->circuits.erase(
        std::remove_if(project->circuits.begin(), project->circuits.end(),
                       [&](const ProjectCircuit& circuit) { return circuit.id == id; }),
        project->circuits.end());
    if (auto it = next.circuitRuntimes.find(id); it != next.circuitRuntimes.end()) {
        next.circuitRuntimes.erase(it);
    }

    if (next.activeCircuitId != id) {
        const StorageEffect effect = storeList(next, std::move(projects));
        commit(std::move(next), {effect});
        return;
    }
    // The circuit on screen was deleted, so the first one left opens: with A, B, C, deleting B
    // opens A, and deleting A opens B. No runtime is saved for the deleted one.
    const ProjectCircuit opened = project->circuits.front();
    project->activeCircuitId = opened.id;
    const StorageEffect effect = storeList(next, std::move(projects));
    CircuitRuntimeRef saved;
    if (auto it = next.circuitRuntimes.find(opened.id); it != next.circuitRuntimes.end()) {
        saved = it->second;
        next.circuitRuntimes.erase(it);
    }
    next.activeCircuitId = opened.id;
    loadMarker_ = opened.circuit;
    next.components = opened.circuit.components;
    next.wires = opened.circuit.wires;
    restoreRuntime(next, saved);
    commit(std::move(next), {effect});
}

// ---- Autosave ----

void CircuitStore::onChange(const CircuitState& now, const CircuitState& before) {
    // Changes that leave both lists alone, such as a new selection, a setting or a save, need no
    // autosave.
    if (now.components == before.components && now.wires == before.wires) return;
    if (loadMarker_ && now.components == loadMarker_->components &&
        now.wires == loadMarker_->wires) {
        return;
    }
    // A real edit: from here on, coming back to the loaded lists (by undo) is a change to save.
    loadMarker_.reset();
    // Comes after the marker is cleared, so an edit made with autosave off still counts as an edit
    // once it is turned on. No timer is started here in that case.
    if (!now.settings.autoSaveEnabled) return;
    // Half a second of quiet saves a burst once; a burst that never pauses is still saved
    // by the ceiling, so a crash loses at most that much work.
    const double nowMs = clock_.monotonicMs();
    // Set by the first edit of a burst and kept through the later ones until runAutosave clears
    // it; the ceiling is measured from it.
    if (!firstUnsavedEditMs_) firstUnsavedEditMs_ = nowMs;
    // With a first edit at 1000 ms, an edit at 1200 waits min(500, 1800) = 500 ms. One at 2800
    // waits min(500, 200) = 200 ms, so the save comes at 3000. Past the ceiling the result is
    // negative, and the call below raises it to 0.
    const double delay =
        std::min(AUTOSAVE_DELAY_MS, *firstUnsavedEditMs_ + AUTOSAVE_CEILING_MS - nowMs);
    // Each edit replaces the pending timer, so at most one is waiting. The callback holds this, so
    // a pending timer must not outlive the store.
    if (autosaveTimer_) scheduler_.cancel(autosaveTimer_);
    autosaveTimer_ = scheduler_.scheduleOnce(std::max(delay, 0.0), [this] { runAutosave(); });
}

void CircuitStore::runAutosave() {
    // Both are cleared before saving, because the save notifies the observers: an edit made in
    // response then starts its own timer and ceiling, which clearing afterwards would wipe out.
    autosaveTimer_ = 0;
    firstUnsavedEditMs_.reset();
    saveActiveCircuit();
}

}  // namespace voltaro
