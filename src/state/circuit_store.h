#pragma once
// The circuit store: the app's useCircuitStore, its single application state. It holds the
// live circuit, the selection, undo and redo, the projects and their circuits, the settings
// and the latest simulation outputs. Views read state() and change it only through the named
// actions below; every change replaces the whole state and tells the observers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/solve_result.h"
#include "model/circuit.h"
#include "model/files/project_file.h"
#include "state/circuit_outputs.h"
#include "state/clock.h"
#include "state/key_value_store.h"
#include "state/project.h"
#include "state/project_storage.h"
#include "state/scheduler.h"
#include "state/settings.h"
#include "state/simulation.h"
#include "state/store.h"

namespace voltaro {

// Entries in undo and redo together.
inline constexpr std::size_t MAX_UNDO_ENTRIES = 50;
inline constexpr double AUTOSAVE_DELAY_MS = 500;
// However the edits keep coming, the first unsaved one is saved within this time.
inline constexpr double AUTOSAVE_CEILING_MS = 2000;

// An undo or redo entry: the circuit's two lists as they stood, shared.
using UndoList = std::vector<Circuit>;

// What is selected on the canvas: parts in the order they were picked, and wires.
struct Selection {
    std::vector<std::string> componentIds;
    std::vector<std::string> wireIds;

    bool empty() const { return componentIds.empty() && wireIds.empty(); }
    std::size_t size() const { return componentIds.size() + wireIds.size(); }
    bool holdsComponent(std::string_view id) const;
    bool holdsWire(std::string_view id) const;
    static Selection ofComponent(const std::optional<std::string>& id);
    bool operator==(const Selection&) const = default;
};

// The saved state of a circuit of the active project while another one is on screen: its
// selection, undo lists and simulation outputs.
struct CircuitRuntime : CircuitOutputs {
    std::optional<std::string> selectedId;
    // The whole selection, of which selectedId is the single part.
    Selection selection;
    UndoList past;
    UndoList future;
};
using CircuitRuntimeRef = std::shared_ptr<const CircuitRuntime>;

// The latest simulation outputs (CircuitOutputs) are those of the active circuit; the
// serial output keeps at most SERIAL_HISTORY_LINES lines per board.
struct CircuitState : CircuitOutputs {
    // The active circuit. Order is drawing order; later parts are drawn on top and hit first.
    ComponentList components = emptyComponentList();
    WireList wires = emptyWireList();
    // The selected part while the selection is exactly one part; none otherwise.
    std::optional<std::string> selectedId;
    // Everything selected; changed only together with selectedId.
    Selection selection;

    ProjectList projects = emptyProjectList();
    std::optional<std::string> activeProjectId;
    std::optional<std::string> activeCircuitId;
    // Saved state of the active project's other circuits, by circuit id.
    std::map<std::string, CircuitRuntimeRef, std::less<>> circuitRuntimes;

    Settings settings = DEFAULT_SETTINGS;

    UndoList past;    // oldest first
    UndoList future;  // next first

    // Lines each board has printed since the circuit came on screen, so that a reader can
    // tell which lines of esp32Serial are new even when the kept lines look the same.
    std::map<std::string, std::uint64_t, std::less<>> esp32SerialCount;

    // While a write the key-value store refused is not yet made good: the sentence to show
    // the user. Refused values are tried again with the next write; cleared once all succeed.
    std::optional<std::string> persistenceError;
    // The key under which an unreadable stored project list was kept, once it is stored.
    std::optional<std::string> unreadableListKey;
    // The store's file was deleted or replaced while open; saveIntoReplacedStore and
    // keepWorkingWithoutSaving are the ways on (ProjectStorage's notices).
    bool storeReplaced = false;
};

// Sets the state's selection to what of `selection` its lists still hold, and selectedId with
// it. For the store's actions, which build the next state before installing it.
void installSelection(CircuitState& state, Selection selection);

class CircuitStore {
  public:
    using Observer = std::function<void(const CircuitState& now, const CircuitState& before)>;
    using ThemeApplier = std::function<void(const std::string& theme)>;

    // The store reads and writes kv, reads the wall clock for updatedAt and schedules the
    // autosave on scheduler. All three must outlive the store.
    CircuitStore(KeyValueStore& kv, const Clock& clock, Scheduler& scheduler);
    ~CircuitStore();
    CircuitStore(const CircuitStore&) = delete;
    CircuitStore& operator=(const CircuitStore&) = delete;

    // Valid until the next action replaces the state; hold snapshot() to keep a state longer.
    const CircuitState& state() const { return store_.state(); }
    // The current state as a shared value that later changes leave alone.
    std::shared_ptr<const CircuitState> snapshot() const { return store_.snapshot(); }
    Unsubscribe subscribe(Observer observer) { return store_.subscribe(std::move(observer)); }

    // What initSettings and updateSettings call to apply a theme (the UI's applyTheme).
    void setThemeApplier(ThemeApplier applier) { themeApplier_ = std::move(applier); }

    // Ids and names are taken by value: callers often pass a text that lives in state(), and
    // an action may replace that state before it is done with its arguments.

    // ---- Editing the active circuit ----
    // A new part of the type at the snapped position, appended and selected; its id.
    std::string addComponent(std::string type, double x, double y);
    // Appends parts and wires built elsewhere (fresh ids, positions as given); clears the
    // selection. Nothing happens when both are empty.
    void importCircuit(const std::vector<Component>& components, const std::vector<Wire>& wires);
    void moveComponent(std::string id, double x, double y);
    void rotateComponent(std::string id);
    // Removes the part and every wire at one of its terminals.
    void deleteComponent(std::string id);
    void selectComponent(const std::optional<std::string>& id);
    // Joins two terminals, unless they are the same or already joined in either direction.
    void addWire(std::string fromTerminal, std::string toTerminal);
    // Selects exactly these parts and wires (ids that name nothing are dropped).
    void setSelection(Selection selection);
    void selectWire(std::string id);
    // Every part and wire of the circuit.
    void selectAll();
    // Removes one wire; nothing when there is no such wire.
    void deleteWire(std::string id);
    // Removes the selected parts with every wire at one of their terminals, and the selected
    // wires, as one undo step; nothing when the selection is empty.
    void deleteSelection();
    // Moves every selected part by (dx, dy), each snapped to the grid. Inside a transaction
    // the moves share one undo step, as moveComponent's do.
    void moveSelection(double dx, double dy);
    // Turns every selected part by 90 degrees, clockwise or back, as one undo step.
    void rotateSelection(bool clockwise = true);
    // Appends a copy of the fragment with new part, terminal and wire ids, every part moved by
    // (dx, dy) and snapped; wires whose ends are not both in the fragment are left out. The
    // copy becomes the selection; one undo step. The new part ids, in the fragment's order.
    std::vector<std::string> pasteCircuit(const Circuit& fragment, double dx, double dy);
    // The selected parts and the wires that join two of them.
    Circuit selectedFragment() const;
    // A momentary contact, as the mouse holding a pushbutton: sets `closed` on a part with
    // that property without an undo entry (the contact springs back when let go).
    void setHeldClosed(std::string id, bool closed);
    // Flips the part's `closed` property, on types that have one.
    void toggleClosed(std::string id);
    // Sets one property of the part, unvalidated.
    void setProperty(std::string id, std::string key, const PropertyRecord& value);
    Circuit getCircuit() const;

    // A run of moves and property changes between these two is one undo step.
    void beginTransaction();
    void endTransaction();
    bool inTransaction() const { return inTransaction_; }
    void undo();
    void redo();

    // ---- Settings ----
    // Reads the stored settings (defaults when unreadable) and applies their theme.
    void initSettings();
    // Merges the fields over the settings, writes the whole record, applies a given theme.
    void updateSettings(const SettingsPatch& patch);

    // ---- Projects and circuits ----
    // Loads the stored projects (upgrading older saves) or creates the first one, and opens
    // the stored active project. An unreadable stored list is first copied aside under
    // UNREADABLE_PROJECTS_PREFIX + wall ms.
    void initProjects();
    // Writes the live circuit into its project (and updatedAt) and stores the list.
    void saveActiveCircuit();
    // Runs a pending autosave now (for example when the window closes); no-op otherwise.
    void flushPendingSave();
    // The two ways on once storeReplaced says the store's file was deleted or replaced: save
    // the open project, as a new project with ids of its own, into what is at the store's
    // place now (nothing there is overwritten) and go on there; or keep working, saving
    // nothing. Either way every edit stays in memory.
    void saveIntoReplacedStore();
    void keepWorkingWithoutSaving();

    std::string createProject(std::string name);
    void renameProject(std::string id, std::string name);
    void deleteProject(std::string id);
    // Copies a project (named "<name> (copy)") and opens the copy; its id, or id when there is
    // no such project.
    std::string duplicateProject(std::string id);
    void switchProject(std::string id);
    // The project's export file text (live content for the active project); none when there
    // is no such project. Saves nothing.
    std::optional<std::string> exportProject(std::string id) const;
    // Adds the project of an export file with fresh project and circuit ids, without opening
    // it; none (and nothing changes) when the text is not a valid export file.
    std::optional<std::string> importProject(std::string_view text);
    // importProject followed by switchProject to the new project (the project left is saved
    // as switching saves it), with the list stored once: a large project is written once.
    std::optional<std::string> importAndOpenProject(std::string_view text);

    // Adds an empty circuit to the active project and opens it; empty text when no project is
    // active.
    std::string addCircuit(std::string name);
    void renameCircuit(std::string id, std::string name);
    // Deletes a circuit of the active project, never its last one.
    void deleteCircuit(std::string id);
    // Opens another circuit of the active project; undo, selection and simulation outputs
    // travel with each circuit.
    void switchCircuit(std::string id);

    // ---- Simulation ----
    // One tick of every circuit of the active project at nowMs (monotonic ms): the active
    // circuit's outputs go into the state's fields, the others' into circuitRuntimes.
    void tickSimulation(double nowMs);
    // Text typed into a board's serial monitor: the board of the active circuit receives it
    // at the next tick. Nothing happens without an active circuit.
    void queueSerialInput(const std::string& boardId, std::string text);
    // The board runtimes and remembered voltages (read-only, for headless runs and tests).
    const SimulationRuntimes& simulation() const { return simulation_; }

  private:
    void replace(CircuitState next) { store_.replace(std::move(next)); }
    void pushHistory(CircuitState& next) const;
    // Installs a new circuit content after an edit; pushes undo first when asked to.
    void commitEdit(CircuitState next, bool recordUndo);
    void loadCircuit(CircuitState& next, const Circuit& circuit);
    void restoreRuntime(CircuitState& next, const CircuitRuntimeRef& runtime);
    CircuitRuntimeRef runtimeOf(const CircuitState& state) const;

    // Publishes next once what it asks to be written is written (or refused): the
    // storage's notices go into it.
    void commit(CircuitState next, const std::vector<StorageEffect>& effects = {});
    // Sets next.projects; the effect that stores it, with the writes that belong with it.
    static StorageEffect storeList(CircuitState& next, std::vector<Project> projects,
                                   std::vector<KeyWrite> alongside = {});
    static KeyWrite activeIdWrite(const Project& project);
    // The live circuit written into the active project of next; none without one.
    std::optional<std::vector<Project>> withLiveCircuit(const CircuitState& next,
                                                        bool touchUpdatedAt) const;
    Project defaultProject(const std::string& name) const;
    // The project of an export file, with fresh ids; none when the text is not one.
    std::optional<Project> projectOfExport(std::string_view text) const;
    // Makes the project active and opens its active circuit; the caller stores its id.
    void openProject(CircuitState& next, const Project& project);
    // Forgets the simulation of every circuit of the project being left, if any.
    void dropActiveProjectRuntimes(const CircuitState& current);

    void onChange(const CircuitState& now, const CircuitState& before);
    void runAutosave();

    ProjectStorage storage_;
    const Clock& clock_;
    Scheduler& scheduler_;
    Store<CircuitState, CircuitStore> store_;
    ThemeApplier themeApplier_;
    SimulationRuntimes simulation_;

    bool inTransaction_ = false;
    // The transaction's undo entry is recorded by its first change, so one that changes
    // nothing leaves no step behind.
    bool transactionEntryPending_ = false;
    // The lists the latest load installed; the autosave ignores the change that installs
    // them. Cleared by the first edit after the load.
    std::optional<Circuit> loadMarker_;
    TimerId autosaveTimer_ = 0;
    // When the oldest edit not yet saved was made (monotonic ms); none when all are saved.
    std::optional<double> firstUnsavedEditMs_;
    Unsubscribe unsubscribeAutosave_;
};

}  // namespace voltaro
