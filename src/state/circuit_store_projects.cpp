// Projects, their circuits and how they are kept in the key-value store; the autosave.
#include <algorithm>
#include <cmath>

#include "model/json_reader.h"
#include "state/circuit_store.h"
#include "state/ids.h"

namespace voltaro {

namespace {

std::string millisecondsText(double ms) {
    return std::to_string(static_cast<long long>(std::floor(ms)));
}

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

bool CircuitStore::write(CircuitState& next, std::string_view key, std::string_view value) {
    retryFailedWrites(next, key);
    return noteWrite(next, key, kv_.set(key, value), std::string(value));
}

bool CircuitStore::removeKey(CircuitState& next, std::string_view key) {
    retryFailedWrites(next, key);
    return noteWrite(next, key, kv_.remove(key), std::nullopt);
}

void CircuitStore::retryFailedWrites(CircuitState& next, std::string_view except) {
    for (auto it = failedWrites_.begin(); it != failedWrites_.end();) {
        // The list is always written whole by the next storeList, behind its set-aside.
        if (it->first == except || it->first == PROJECTS_KEY) {
            ++it;
            continue;
        }
        const WriteStatus status =
            it->second ? kv_.set(it->first, *it->second) : kv_.remove(it->first);
        it = status.ok() ? failedWrites_.erase(it) : std::next(it);
    }
    showWriteFailures(next);
}

bool CircuitStore::noteWrite(CircuitState& next, std::string_view key, const WriteStatus& status,
                             std::optional<std::string> value) {
    if (status.ok()) {
        if (auto it = failedWrites_.find(key); it != failedWrites_.end()) failedWrites_.erase(it);
    } else {
        failedWrites_.insert_or_assign(std::string(key), std::move(value));
        lastWriteError_ = *status.error;
    }
    showWriteFailures(next);
    return status.ok();
}

void CircuitStore::showWriteFailures(CircuitState& next) const {
    if (failedWrites_.empty()) {
        next.persistenceError.reset();
    } else {
        next.persistenceError = "Your work could not be saved: " + lastWriteError_;
    }
}

bool CircuitStore::setAsideUnreadableList(CircuitState& next) {
    if (!unreadableListPending_) return true;
    if (!unreadableList_) {
        // The list could not even be read at start: try again before anything replaces it.
        auto stored = kv_.get(PROJECTS_KEY);
        if (!stored) {
            noteWrite(next, PROJECTS_KEY, WriteStatus::failure(stored.error()), std::nullopt);
            return false;
        }
        if (!stored.value()) {
            unreadableListPending_ = false;
            return true;
        }
        unreadableList_ = *stored.value();
    }
    const std::string key =
        std::string(UNREADABLE_PROJECTS_PREFIX) + millisecondsText(clock_.wallMs());
    const WriteStatus status = kv_.set(key, *unreadableList_);
    if (!status.ok()) {
        // Counted against the list, which stays unwritten until this succeeds.
        noteWrite(next, PROJECTS_KEY, status, std::nullopt);
        return false;
    }
    unreadableListPending_ = false;
    unreadableList_.reset();
    return true;
}

bool CircuitStore::storeList(CircuitState& next, std::vector<Project> projects) {
    next.projects = makeProjectList(std::move(projects));
    // Never write over a list that is not safely set aside: nothing a user stored is lost.
    if (!setAsideUnreadableList(next)) return false;
    return write(next, PROJECTS_KEY, serializeProjectList(*next.projects));
}

std::optional<std::vector<Project>> CircuitStore::withLiveCircuit(const CircuitState& next,
                                                                  bool touchUpdatedAt) const {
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
    loadMarker_ = circuit;
    transactionEntryPending_ = inTransaction_;
    next.components = circuit.components;
    next.wires = circuit.wires;
    next.selectedId.reset();
    next.past.clear();
    next.future.clear();
    // Outputs of another project's circuit would show on parts that share its ids (a copy);
    // the next tick fills them in.
    next.solveResult = emptySolveResult();
    next.oledFramebuffers.clear();
    next.esp32Errors.clear();
    next.esp32Serial.clear();
    next.esp32SerialCount.clear();
    next.rgbActivity.clear();
}

void CircuitStore::restoreRuntime(CircuitState& next, const CircuitRuntimeRef& runtime) {
    transactionEntryPending_ = inTransaction_;
    static const CircuitRuntime EMPTY_RUNTIME;
    const CircuitRuntime& saved = runtime ? *runtime : EMPTY_RUNTIME;
    next.selectedId = saved.selectedId;
    next.past = saved.past;
    next.future = saved.future;
    next.solveResult = saved.solveResult ? saved.solveResult : emptySolveResult();
    next.oledFramebuffers = saved.oledFramebuffers;
    next.esp32Errors = saved.esp32Errors;
    next.esp32Serial = saved.esp32Serial;
    next.esp32SerialCount.clear();  // counts begin again with the circuit on screen
    next.rgbActivity = saved.rgbActivity;
}

CircuitRuntimeRef CircuitStore::runtimeOf(const CircuitState& current) const {
    auto runtime = std::make_shared<CircuitRuntime>();
    runtime->selectedId = current.selectedId;
    runtime->past = current.past;
    runtime->future = current.future;
    runtime->solveResult = current.solveResult;
    runtime->oledFramebuffers = current.oledFramebuffers;
    runtime->esp32Errors = current.esp32Errors;
    runtime->esp32Serial = current.esp32Serial;
    runtime->rgbActivity = current.rgbActivity;
    return runtime;
}

Project CircuitStore::defaultProject(const std::string& name) const {
    Project project;
    project.id = newId();
    project.name = name;
    project.circuits.push_back(ProjectCircuit{newId(), "Circuit 1", Circuit{}});
    project.activeCircuitId = project.circuits.front().id;
    project.updatedAt = clock_.wallMs();
    return project;
}

void CircuitStore::openProject(CircuitState& next, const Project& project) {
    write(next, ACTIVE_PROJECT_KEY, project.id);
    const ProjectCircuit* circuit = activeCircuitOf(project);
    next.activeProjectId = project.id;
    next.activeCircuitId = circuit ? std::optional<std::string>(circuit->id) : std::nullopt;
    next.circuitRuntimes.clear();
    loadCircuit(next, circuit ? circuit->circuit : Circuit{});
}

void CircuitStore::initProjects() {
    CircuitState next = state();
    std::vector<Project> projects;

    auto stored = kv_.get(PROJECTS_KEY);
    if (!stored) {
        noteWrite(next, PROJECTS_KEY, WriteStatus::failure(stored.error()), std::nullopt);
        unreadableListPending_ = true;
    } else if (stored.value()) {
        auto parsed = parseProjectList(*stored.value());
        if (parsed) {
            projects = std::move(*parsed);
        } else {
            unreadableListPending_ = true;
            unreadableList_ = *stored.value();
        }
    }

    if (projects.empty()) {
        auto legacy = kv_.get(LEGACY_CIRCUIT_KEY);
        if (legacy && legacy.value()) {
            auto json = readJson(*legacy.value());
            auto circuit = json ? circuitFromJson(json.value(), UnknownTypes::Keep)
                                : Result<Circuit>::failure(json.error());
            if (circuit) {
                Project project = defaultProject("Untitled Project");
                project.circuits.front().circuit = std::move(circuit).value();
                // The old save goes only once the new list holds it.
                if (storeList(next, {project})) removeKey(next, LEGACY_CIRCUIT_KEY);
                projects = *next.projects;
            }
        }
    }
    if (projects.empty()) {
        storeList(next, {defaultProject("Untitled Project")});
    } else if (next.projects->empty()) {
        // Read as stored; an upgraded older form is written by the next save.
        next.projects = makeProjectList(std::move(projects));
    }

    const Project* active = &next.projects->front();
    auto activeId = kv_.get(ACTIVE_PROJECT_KEY);
    if (activeId && activeId.value()) {
        if (const Project* named = findProject(next.projects, *activeId.value())) active = named;
    }
    const Project chosen = *active;
    openProject(next, chosen);
    replace(std::move(next));
}

void CircuitStore::saveActiveCircuit() {
    CircuitState next = state();
    auto projects = withLiveCircuit(next, true);
    if (!projects) return;
    storeList(next, std::move(*projects));
    replace(std::move(next));
}

void CircuitStore::flushPendingSave() {
    if (!autosaveTimer_) return;
    scheduler_.cancel(autosaveTimer_);
    runAutosave();
}

// ---- Projects ----

std::string CircuitStore::createProject(std::string name) {
    saveActiveCircuit();
    CircuitState next = state();
    Project project = defaultProject(name);
    std::vector<Project> projects = *next.projects;
    projects.push_back(project);
    storeList(next, std::move(projects));
    openProject(next, project);
    replace(std::move(next));
    return project.id;
}

void CircuitStore::renameProject(std::string id, std::string name) {
    CircuitState next = state();
    std::vector<Project> projects = *next.projects;
    Project* project = findMutable(projects, id);
    if (!project) return;
    project->name = name;
    storeList(next, std::move(projects));
    replace(std::move(next));
}

void CircuitStore::deleteProject(std::string id) {
    CircuitState next = state();
    const Project* doomed = findProject(next.projects, id);
    if (!doomed) return;
    for (const auto& circuit : doomed->circuits) simulation_.dropRuntimes(circuit.id);
    const bool wasActive = next.activeProjectId == id;

    std::vector<Project> remaining;
    for (const auto& project : *next.projects) {
        if (project.id != id) remaining.push_back(project);
    }
    if (remaining.empty()) {
        Project fresh = defaultProject("Untitled Project");
        storeList(next, {fresh});
        openProject(next, fresh);
        replace(std::move(next));
        return;
    }
    storeList(next, std::move(remaining));
    if (wasActive) {
        const Project first = next.projects->front();
        openProject(next, first);
    }
    replace(std::move(next));
}

std::string CircuitStore::duplicateProject(std::string id) {
    saveActiveCircuit();
    CircuitState next = state();
    const Project* source = findProject(next.projects, id);
    if (!source) return id;

    Project copy;
    copy.id = newId();
    copy.name = source->name + " (copy)";
    const ProjectCircuit* sourceActive = activeCircuitOf(*source);
    for (const auto& circuit : source->circuits) {
        copy.circuits.push_back(ProjectCircuit{newId(), circuit.name, circuit.circuit});
        if (&circuit == sourceActive) copy.activeCircuitId = copy.circuits.back().id;
    }
    copy.updatedAt = clock_.wallMs();

    std::vector<Project> projects = *next.projects;
    projects.push_back(copy);
    storeList(next, std::move(projects));
    openProject(next, copy);
    replace(std::move(next));
    return copy.id;
}

void CircuitStore::switchProject(std::string id) {
    if (state().activeProjectId == id) return;
    saveActiveCircuit();
    CircuitState next = state();
    const Project* target = findProject(next.projects, id);
    if (!target) return;
    if (next.activeProjectId) {
        if (const Project* left = findProject(next.projects, *next.activeProjectId)) {
            for (const auto& circuit : left->circuits) simulation_.dropRuntimes(circuit.id);
        }
    }
    const Project chosen = *target;
    openProject(next, chosen);
    replace(std::move(next));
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
    if (current.activeProjectId == id && current.activeCircuitId) {
        for (auto& circuit : file.circuits) {
            if (circuit.id == *current.activeCircuitId) {
                circuit.circuit = Circuit{current.components, current.wires};
            }
        }
    }
    return serializeProjectExport(file);
}

std::optional<std::string> CircuitStore::importProject(std::string_view text) {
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
        if (project.activeCircuitId.empty() && circuit.id == file.activeCircuitId) {
            project.activeCircuitId = project.circuits.back().id;
        }
    }
    if (project.activeCircuitId.empty()) project.activeCircuitId = project.circuits.front().id;
    project.updatedAt = clock_.wallMs();

    CircuitState next = state();
    std::vector<Project> projects = *next.projects;
    projects.push_back(project);
    storeList(next, std::move(projects));
    replace(std::move(next));
    return project.id;
}

// ---- Circuits of the active project ----

std::string CircuitStore::addCircuit(std::string name) {
    if (!state().activeProjectId || !findProject(state().projects, *state().activeProjectId)) {
        return {};
    }
    saveActiveCircuit();
    CircuitState next = state();
    std::vector<Project> projects = *next.projects;
    Project* project = findMutable(projects, *next.activeProjectId);
    const std::string id = newId();
    project->circuits.push_back(ProjectCircuit{id, name, Circuit{}});
    storeList(next, std::move(projects));
    replace(std::move(next));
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
    storeList(next, std::move(projects));
    replace(std::move(next));
}

void CircuitStore::switchCircuit(std::string id) {
    CircuitState next = state();
    if (!next.activeProjectId || next.activeCircuitId == id) return;
    std::vector<Project> projects = *next.projects;
    Project* project = findMutable(projects, *next.activeProjectId);
    if (!project || !findCircuit(*project, id)) return;

    project->activeCircuitId = id;
    if (next.activeCircuitId) {
        if (ProjectCircuit* left = findCircuit(*project, *next.activeCircuitId)) {
            left->circuit = Circuit{next.components, next.wires};
        }
    }
    const Circuit opened = findCircuit(*project, id)->circuit;
    storeList(next, std::move(projects));

    if (next.activeCircuitId) next.circuitRuntimes[*next.activeCircuitId] = runtimeOf(next);
    CircuitRuntimeRef saved;
    if (auto it = next.circuitRuntimes.find(id); it != next.circuitRuntimes.end()) {
        saved = it->second;
        next.circuitRuntimes.erase(it);
    }
    next.activeCircuitId = id;
    loadMarker_ = opened;
    next.components = opened.components;
    next.wires = opened.wires;
    restoreRuntime(next, saved);
    replace(std::move(next));
}

void CircuitStore::deleteCircuit(std::string id) {
    CircuitState next = state();
    if (!next.activeProjectId) return;
    std::vector<Project> projects = *next.projects;
    Project* project = findMutable(projects, *next.activeProjectId);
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
        storeList(next, std::move(projects));
        replace(std::move(next));
        return;
    }
    const ProjectCircuit opened = project->circuits.front();
    project->activeCircuitId = opened.id;
    storeList(next, std::move(projects));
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
    replace(std::move(next));
}

// ---- Autosave ----

void CircuitStore::onChange(const CircuitState& now, const CircuitState& before) {
    if (now.components == before.components && now.wires == before.wires) return;
    if (loadMarker_ && now.components == loadMarker_->components &&
        now.wires == loadMarker_->wires) {
        return;
    }
    // A real edit: from here on, coming back to the loaded lists (by undo) is a change to save.
    loadMarker_.reset();
    if (!now.settings.autoSaveEnabled) return;
    if (autosaveTimer_) scheduler_.cancel(autosaveTimer_);
    autosaveTimer_ = scheduler_.scheduleOnce(AUTOSAVE_DELAY_MS, [this] { runAutosave(); });
}

void CircuitStore::runAutosave() {
    autosaveTimer_ = 0;
    saveActiveCircuit();
}

}  // namespace voltaro
