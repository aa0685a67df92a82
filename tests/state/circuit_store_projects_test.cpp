/*
 * Checks how CircuitStore keeps projects in a key-value store: starting from an empty, older or
 * unreadable save, autosaving, switching circuits and projects, simulating in the background,
 * exporting and importing. A typical test seeds the key-value store, calls initProjects, edits,
 * and moves a ManualClock forward so that autosaves run inside advance. It then compares state(),
 * the version in memory, with the stored list that storedProjects parses back. Seeding has to come
 * before initProjects, and edits after it.
 */
#include <gtest/gtest.h>
#include <functional>

#include "model/files/circuit_json.h"
#include "model/parts/component_factory.h"
#include "state/circuit_store.h"
#include "state/manual_clock.h"
#include "state/memory_key_value_store.h"
#include "state/sqlite_key_value_store.h"
#include "state_fixture.h"

namespace voltaro {
namespace {

// Counts the writes of the project list, the way an autosave shows.
class CountingKeyValueStore : public testing::RefusingKeyValueStore {
  public:
    // Counts before the base class answers, so a refused write is counted as well. The tests seed
    // keys by calling MemoryKeyValueStore::set directly, which goes past both this counter and the
    // refusal.
    WriteStatus set(std::string_view key, std::string_view value) override {
        if (key == PROJECTS_KEY) ++listWrites;
        return RefusingKeyValueStore::set(key, value);
    }
    // Looks in the stored values directly instead of calling get, so it still answers when a
    // derived class makes reads fail. A missing key gives nullopt, which keeps it apart from a key
    // holding an empty string.
    std::optional<std::string> value(std::string_view key) const {
        auto it = values().find(key);
        return it == values().end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    int listWrites = 0;
};

// A missing list and one that fails to parse both come back empty, but the second also fails the
// test, with the text in the message.
std::vector<Project> storedProjects(const CountingKeyValueStore& kv) {
    auto text = kv.value(PROJECTS_KEY);
    if (!text) return {};
    auto parsed = parseProjectList(*text);
    EXPECT_TRUE(parsed) << *text;
    return parsed.value_or(std::vector<Project>{});
}

std::string circuitText(const std::vector<Component>& parts) {
    return circuitToJson(Circuit{makeComponentList(parts), makeWireList({})}).dump();
}

class ProjectsTest : public ::testing::Test {
  protected:
    // The second clock argument is the wall time in ms, and advance moves both times. initProjects
    // is not called here, so that a test can put a save into kv first.
    ProjectsTest() : clock(0, 1'800'000'000'000.0), store(kv, clock, clock) {}

    const CircuitState& state() const { return store.state(); }
    // Dereferences the active id and the lookup result unchecked, so initProjects must have run.
    // The reference points into the current project list, so call this again after a change rather
    // than keep it.
    const Project& activeProject() const {
        return *findProject(state().projects, *state().activeProjectId);
    }

    CountingKeyValueStore kv;
    ManualClock clock;
    CircuitStore store;
};

TEST(FirstStart, AnEmptySqliteStoreGetsAnUntitledProjectStoredAtOnce) {
    testing::TempDir dir;
    const std::string path = dir.file("store.sqlite3");
    std::string projectId;
    {
        // The scope ends the store and closes the database, so the checks below read what reached
        // the file. The clock is not advanced: the list has to be stored without waiting for the
        // autosave delay.
        auto opened = SqliteKeyValueStore::open(path);
        ASSERT_TRUE(opened) << opened.error();
        ManualClock clock;
        CircuitStore store(*opened.value(), clock, clock);
        store.initProjects();
        ASSERT_EQ(store.state().projects->size(), 1u);
        const Project& project = store.state().projects->front();
        EXPECT_EQ(project.name, "Untitled Project");
        ASSERT_EQ(project.circuits.size(), 1u);
        EXPECT_EQ(project.circuits[0].name, "Circuit 1");
        EXPECT_EQ(store.state().activeCircuitId, project.circuits[0].id);
        EXPECT_TRUE(store.state().components->empty());
        projectId = project.id;
    }
    auto reopened = SqliteKeyValueStore::open(path);
    ASSERT_TRUE(reopened);
    auto list = reopened.value()->get(PROJECTS_KEY);
    ASSERT_TRUE(list && list.value());
    auto projects = parseProjectList(*list.value());
    ASSERT_TRUE(projects);
    ASSERT_EQ(projects->size(), 1u);
    EXPECT_EQ((*projects)[0].name, "Untitled Project");
    EXPECT_EQ((*projects)[0].circuits[0].name, "Circuit 1");
    auto active = reopened.value()->get(ACTIVE_PROJECT_KEY);
    EXPECT_EQ(active.value(), projectId) << "the active id is plain text";
}

TEST_F(ProjectsTest, TheOlderSingleCircuitSaveIsUpgradedAndRemoved) {
    const std::vector<Component> parts = {createComponent("b1", "battery", 40, 40),
                                          createComponent("r1", "resistor", 160, 40)};
    kv.MemoryKeyValueStore::set(LEGACY_CIRCUIT_KEY, circuitText(parts));
    store.initProjects();

    EXPECT_FALSE(kv.value(LEGACY_CIRCUIT_KEY));
    const auto stored = storedProjects(kv);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, "Untitled Project");
    EXPECT_EQ(stored[0].circuits[0].name, "Circuit 1");
    EXPECT_EQ(*stored[0].circuits[0].circuit.components, parts);
    EXPECT_EQ(*state().components, parts);
}

TEST_F(ProjectsTest, AnUnreadableOlderSaveStaysWhereItIs) {
    // Valid JSON, but components is a string where a list belongs. The app starts with an empty
    // circuit, and the text it could not read must survive that.
    kv.MemoryKeyValueStore::set(LEGACY_CIRCUIT_KEY, R"({"components":"nope"})");
    store.initProjects();
    EXPECT_EQ(kv.value(LEGACY_CIRCUIT_KEY), R"({"components":"nope"})");
    EXPECT_EQ(state().projects->size(), 1u);
    EXPECT_TRUE(state().components->empty());
}

TEST_F(ProjectsTest, TheOlderSaveIsKeptWhenTheNewListCannotBeWritten) {
    kv.MemoryKeyValueStore::set(LEGACY_CIRCUIT_KEY,
                                circuitText({createComponent("r1", "resistor", 0, 0)}));
    // Refusal is on before the upgrade starts. Removing the older key regardless would leave the
    // circuit nowhere but in memory, so the removal has to depend on the list write succeeding.
    kv.refuseWrites(true);
    store.initProjects();
    EXPECT_TRUE(kv.value(LEGACY_CIRCUIT_KEY));
    EXPECT_TRUE(state().persistenceError);
    EXPECT_EQ(state().components->size(), 1u) << "the old circuit is still opened";
}

TEST_F(ProjectsTest, AProjectInTheOlderFormOpensWithOneUpgradedCircuit) {
    // The older form has a single circuit field in place of circuits and activeCircuitId. The
    // circuit gets an id made from the project id, P giving P-circuit-1, so reading the same text
    // again before a save gives the same id.
    const std::string older = R"([{"id":"P","name":"Old one","updatedAt":5,"circuit":)" +
                              circuitText({createComponent("led1", "led", 80, 80)}) + "}]";
    kv.MemoryKeyValueStore::set(PROJECTS_KEY, older);
    store.initProjects();

    const Project& project = activeProject();
    EXPECT_EQ(project.id, "P");
    EXPECT_EQ(project.name, "Old one");
    EXPECT_EQ(project.updatedAt, 5);
    ASSERT_EQ(project.circuits.size(), 1u);
    EXPECT_EQ(project.circuits[0].id, "P-circuit-1");
    EXPECT_EQ(project.circuits[0].name, "Circuit 1");
    EXPECT_EQ(state().activeCircuitId, "P-circuit-1");
    EXPECT_EQ(state().components->at(0).id, "led1");
    EXPECT_EQ(kv.value(PROJECTS_KEY), older) << "the upgrade is written by the next save";

    store.saveActiveCircuit();
    const auto stored = storedProjects(kv);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].circuits[0].id, "P-circuit-1");
    EXPECT_EQ(stored[0].updatedAt, clock.wallMs());
}

TEST_F(ProjectsTest, AnUnreadableListIsCopiedAsideBeforeANewOneIsWritten) {
    const std::string cases[] = {
        "{not json",
        R"({"id":"P"})",
        // One good entry and one in neither form: the whole list is unreadable.
        R"([{"id":"A","name":"A","updatedAt":1,"activeCircuitId":"c","circuits":[{"id":"c","name":"C","circuit":{"components":[],"wires":[]}}]},{"id":"B"}])",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        // Each case gets its own store, since a list written by the case before would be readable.
        // The key of the copy ends in the wall time in ms, here 1234000 because the clock has not
        // moved when initProjects runs.
        CountingKeyValueStore local;
        local.MemoryKeyValueStore::set(PROJECTS_KEY, text);
        ManualClock localClock(0, 1'234'000.0);
        CircuitStore fresh(local, localClock, localClock);
        fresh.initProjects();

        EXPECT_EQ(local.value("circuit-simulator:projects.unreadable-1234000"), text);
        const auto stored = storedProjects(local);
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].name, "Untitled Project");
        EXPECT_FALSE(fresh.state().persistenceError);
    }
}

TEST_F(ProjectsTest, AnUnreadableListIsNotOverwrittenWhileItCannotBeSetAside) {
    kv.MemoryKeyValueStore::set(PROJECTS_KEY, "[broken");
    kv.refuseWrites(true);
    store.initProjects();
    store.addComponent("led", 0, 0);
    clock.advance(AUTOSAVE_DELAY_MS);
    EXPECT_EQ(kv.value(PROJECTS_KEY), "[broken");
    EXPECT_TRUE(state().persistenceError);

    // From here the copy can be made, and the list written after it. The need to set the text
    // aside must outlast the failed attempts, or this autosave would overwrite the only copy.
    kv.refuseWrites(false);
    store.addComponent("led", 80, 0);
    clock.advance(AUTOSAVE_DELAY_MS);
    // The key carries the time of the autosave that made the copy: two advances of 500 give
    // 1800000001000. The cast drops the decimals that std::to_string would print for a double.
    EXPECT_EQ(kv.value("circuit-simulator:projects.unreadable-" +
                       std::to_string(static_cast<long long>(clock.wallMs()))),
              "[broken");
    ASSERT_EQ(storedProjects(kv).size(), 1u);
    // The LED added while writes were refused stayed in memory and goes out with the next good
    // save, next to the second one.
    EXPECT_EQ(storedProjects(kv)[0].circuits[0].circuit.components->size(), 2u);
    EXPECT_FALSE(state().persistenceError);
}

// A store whose reads can fail, as a locked or failing disk would.
class UnreadableKeyValueStore : public CountingKeyValueStore {
  public:
    Result<std::optional<std::string>> get(std::string_view key) override {
        if (failReads) return Result<std::optional<std::string>>::failure("disk I/O error");
        return CountingKeyValueStore::get(key);
    }
    bool failReads = false;
};

TEST(ProjectsReadFailure, AListThatCouldNotBeReadIsSetAsideBeforeItIsReplaced) {
    UnreadableKeyValueStore kv;
    const std::string original =
        R"([{"id":"P","name":"Mine","updatedAt":1,"circuit":{"components":[],"wires":[]}}])";
    kv.MemoryKeyValueStore::set(PROJECTS_KEY, original);
    ManualClock clock(0, 42'000.0);
    CircuitStore store(kv, clock, clock);
    // The list exists but cannot be read, which must not be taken for an empty store: an untitled
    // project written now would replace the one named Mine.
    kv.failReads = true;
    store.initProjects();
    EXPECT_TRUE(store.state().persistenceError);
    EXPECT_EQ(store.state().projects->size(), 1u) << "the app still opens a project";
    EXPECT_EQ(kv.value(PROJECTS_KEY), original);

    kv.failReads = false;
    store.addComponent("led", 0, 0);
    clock.advance(AUTOSAVE_DELAY_MS);
    // The wall time started at 42000 and the autosave ran 500 ms later, hence 42500. The text is
    // well formed, but the store could not read it at the start and so sets it aside like an
    // unreadable one.
    EXPECT_EQ(kv.value("circuit-simulator:projects.unreadable-42500"), original);
    EXPECT_NE(kv.value(PROJECTS_KEY), original);
    EXPECT_FALSE(store.state().persistenceError);
}

TEST_F(ProjectsTest, TheStoredActiveIdOpensItsProjectOrElseTheFirst) {
    store.initProjects();
    const std::string first = state().activeProjectId.value();
    const std::string second = store.createProject("Second");
    // The first pair names an existing project, the second an id that no project has, which falls
    // back to the first in the list. In both cases the id that was opened is written back, so gone
    // does not stay stored.
    for (const auto& [storedId, expected] :
         std::vector<std::pair<std::string, std::string>>{{second, second}, {"gone", first}}) {
        kv.MemoryKeyValueStore::set(ACTIVE_PROJECT_KEY, storedId);
        CircuitStore restarted(kv, clock, clock);
        restarted.initProjects();
        EXPECT_EQ(restarted.state().activeProjectId, expected);
        EXPECT_EQ(kv.value(ACTIVE_PROJECT_KEY), expected);
    }
}

TEST_F(ProjectsTest, AutosaveWritesOnce500MsAfterTheLastEdit) {
    store.initProjects();
    const int afterInit = kv.listWrites;
    store.addComponent("resistor", 0, 0);
    clock.advance(499);
    EXPECT_EQ(kv.listWrites, afterInit);
    clock.advance(1);
    EXPECT_EQ(kv.listWrites, afterInit + 1);
    EXPECT_EQ(storedProjects(kv)[0].circuits[0].circuit.components->size(), 1u);
    EXPECT_EQ(storedProjects(kv)[0].updatedAt, clock.wallMs());

    // A burst: an edit every 300 ms is saved once, 500 ms after the last.
    for (int i = 1; i <= 5; ++i) {
        // Counted from the first of them, the edits fall at 0, 300, ... 1200 and each restarts the
        // 500 ms wait, so at 1500 nothing is written yet; 200 ms more completes it. The burst
        // takes 1700 ms in all, short of the two-second ceiling that would force a save.
        store.addComponent("led", 80.0 * i, 0);
        clock.advance(300);
    }
    EXPECT_EQ(kv.listWrites, afterInit + 1);
    clock.advance(200);
    EXPECT_EQ(kv.listWrites, afterInit + 2);
    EXPECT_EQ(storedProjects(kv)[0].circuits[0].circuit.components->size(), 6u);

    // Selection, saving settings and ticks do not touch the circuit: nothing to save.
    store.selectComponent(std::nullopt);
    store.tickSimulation(clock.monotonicMs());
    clock.advance(1000);
    EXPECT_EQ(kv.listWrites, afterInit + 2);
}

// 30 edits 320 ms apart never leave 500 ms of quiet; each is still saved within 2 s of the
// first edit not yet saved, one list write at a time.
TEST_F(ProjectsTest, AnEndlessBurstIsSavedAtLeastEveryTwoSeconds) {
    store.initProjects();
    const double start = clock.monotonicMs();
    int writes = kv.listWrites;
    std::vector<double> savedAt;
    std::vector<std::size_t> savedParts;
    for (int i = 0; i < 30; ++i) {
        store.addComponent("led", 40.0 * (i % 20), 40.0 * (i / 20));
        // Steps of 1 ms catch the exact time of a save and keep two saves from hiding in one step.
        for (int ms = 0; ms < 320; ++ms) {
            clock.advance(1);
            if (kv.listWrites == writes) continue;
            EXPECT_EQ(kv.listWrites, writes + 1) << "one batch at a time";
            writes = kv.listWrites;
            savedAt.push_back(clock.monotonicMs() - start);
            savedParts.push_back(storedProjects(kv)[0].circuits[0].circuit.components->size());
        }
    }
    // The edits at 0, 320, ... 1920 are saved at 2000; the next unsaved one (2240) by 4240.
    ASSERT_GE(savedAt.size(), 4u);
    // The ceiling counts from the first unsaved edit, and a save ends it until the next edit.
    // After 2000 and 4240 the same pattern gives 6480 and 8720, the four saves that fit in the
    // loop.
    EXPECT_EQ(savedAt[0], AUTOSAVE_CEILING_MS);
    EXPECT_EQ(savedParts[0], 7u);
    EXPECT_EQ(savedAt[1], 2240 + AUTOSAVE_CEILING_MS);
    // After a save the next edit is at most 320 ms away, and the ceiling counts from that edit.
    for (std::size_t k = 1; k < savedAt.size(); ++k)
        EXPECT_LE(savedAt[k] - savedAt[k - 1], AUTOSAVE_CEILING_MS + 320) << k;
    // Quiet after the last edit still saves 500 ms after it.
    const double lastEdit = 29 * 320.0;
    // The loop stopped at 30 * 320 = 9600 and the last edit was at 9280, so this advances 180 ms
    // to 9780.
    clock.advance(lastEdit + AUTOSAVE_DELAY_MS - (clock.monotonicMs() - start));
    EXPECT_EQ(storedProjects(kv)[0].circuits[0].circuit.components->size(), 30u);
}

TEST_F(ProjectsTest, AutosaveIgnoresLoadsAndHonoursTheSetting) {
    store.initProjects();
    const std::string second = store.addCircuit("Second");
    const std::string first = activeProject().circuits[0].id;
    clock.advance(1000);
    const int before = kv.listWrites;
    store.switchCircuit(first);
    store.switchCircuit(second);
    EXPECT_EQ(kv.listWrites, before + 2) << "each switch stores the list once";
    clock.advance(1000);
    EXPECT_EQ(kv.listWrites, before + 2) << "installing a loaded circuit is not an edit";

    store.updateSettings({.autoSaveEnabled = false});
    store.addComponent("led", 0, 0);
    clock.advance(1000);
    EXPECT_EQ(kv.listWrites, before + 2);
    store.saveActiveCircuit();
    EXPECT_EQ(kv.listWrites, before + 3);
}

TEST_F(ProjectsTest, UndoBackToTheLoadedCircuitIsSavedToo) {
    store.initProjects();
    store.addComponent("led", 0, 0);
    clock.advance(AUTOSAVE_DELAY_MS);
    ASSERT_EQ(storedProjects(kv)[0].circuits[0].circuit.components->size(), 1u);
    // The second store works on the same kv and clock. The first has no unsaved edit left, so
    // advancing the clock does not make it write its own list over the other's.
    CircuitStore restarted(kv, clock, clock);
    restarted.initProjects();
    restarted.deleteComponent(restarted.state().components->at(0).id);
    clock.advance(AUTOSAVE_DELAY_MS);
    // The deletion has already been saved. Deciding what to save by comparing with the lists
    // installed at load would find no difference here and leave the stored circuit without its
    // part.
    restarted.undo();  // back to exactly the lists the load installed
    clock.advance(AUTOSAVE_DELAY_MS);
    EXPECT_EQ(storedProjects(kv)[0].circuits[0].circuit.components->size(), 1u);
}

TEST_F(ProjectsTest, ARefusedWriteIsShownUntilTheNextGoodWrite) {
    store.initProjects();
    EXPECT_FALSE(state().persistenceError);
    kv.refuseWrites(true);
    store.addComponent("led", 0, 0);
    clock.advance(AUTOSAVE_DELAY_MS);
    ASSERT_TRUE(state().persistenceError);
    EXPECT_NE(state().persistenceError->find("database or disk is full"), std::string::npos);
    EXPECT_TRUE(storedProjects(kv)[0].circuits[0].circuit.components->empty());

    // A good write of another key does not hide that the projects are unsaved.
    kv.refuseWrites(false);
    store.renameProject("no-such-project", "x");
    store.updateSettings({.gridVisible = false});
    EXPECT_TRUE(state().persistenceError);

    store.addComponent("led", 80, 0);
    clock.advance(AUTOSAVE_DELAY_MS);
    EXPECT_FALSE(state().persistenceError);
    EXPECT_EQ(storedProjects(kv)[0].circuits[0].circuit.components->size(), 2u);
}

TEST_F(ProjectsTest, SwitchingCircuitsCarriesUndoAndSelectionWithEachCircuit) {
    store.initProjects();
    const std::string a = *state().activeCircuitId;
    const std::string partA = store.addComponent("resistor", 0, 0);
    store.addComponent("led", 80, 0);
    store.selectComponent(partA);
    const UndoList undoA = state().past;

    // addCircuit also opens the new circuit; the one on screen until now is put into
    // circuitRuntimes under its id, with its undo list and selection.
    const std::string b = store.addCircuit("B");
    EXPECT_TRUE(state().components->empty());
    EXPECT_TRUE(state().past.empty());
    EXPECT_FALSE(state().selectedId);
    store.addComponent("battery", 0, 0);
    ASSERT_EQ(state().past.size(), 1u);

    store.switchCircuit(a);
    EXPECT_EQ(state().components->size(), 2u);
    EXPECT_EQ(state().selectedId, partA);
    ASSERT_EQ(state().past.size(), undoA.size());
    EXPECT_TRUE(state().past.back().sameLists(undoA.back()));
    // circuitRuntimes holds circuits that are not on screen: opening one takes its entry out and
    // puts in the one left.
    EXPECT_EQ(state().circuitRuntimes.count(b), 1u);
    EXPECT_EQ(state().circuitRuntimes.count(a), 0u);

    store.switchCircuit(b);
    EXPECT_EQ(state().components->size(), 1u);
    EXPECT_EQ(state().past.size(), 1u);
    store.undo();
    EXPECT_TRUE(state().components->empty());

    // Switching projects and back starts with empty undo lists.
    const std::string home = *state().activeProjectId;
    store.createProject("Other");
    store.switchProject(home);
    EXPECT_TRUE(state().past.empty());
    EXPECT_TRUE(state().future.empty());
    EXPECT_EQ(state().activeCircuitId, b) << "the project reopens on the circuit it was left on";
    EXPECT_TRUE(state().circuitRuntimes.empty());
}

// Used as a printf format: %s is the text to print, and another percent sign in the sketch would
// have to be doubled. delay(100) spaces the lines about 100 ms of simulated time apart.
const char* PRINTING_SKETCH = R"(void setup() {}
void loop() { Serial.println("%s"); delay(100); })";

Component printingBoard(const std::string& id, const std::string& text) {
    Component board = createComponent(id, "esp32", 200, 200);
    char code[200];
    // The text goes in as it is, so it must hold no quote or backslash. snprintf stops at 199
    // characters, and a long text would leave a sketch that breaks off in the middle.
    std::snprintf(code, sizeof code, PRINTING_SKETCH, text.c_str());
    board.properties["code"] = code;
    return board;
}

TEST_F(ProjectsTest, BackgroundCircuitsKeepRunningAndKeepTheirSerialOutput) {
    store.initProjects();
    const std::string a = *state().activeCircuitId;
    store.importCircuit({printingBoard("boardA", "from A")}, {});
    const std::string b = store.addCircuit("B");
    store.importCircuit({printingBoard("boardB", "from B")}, {});

    // tickSimulation takes the time from its argument. The fixture's clock stands still in this
    // test, so no autosave delay runs out, and A's content has to be saved when B is added.
    for (int t = 0; t <= 1000; t += 100) store.tickSimulation(t);
    // B is on screen; A is simulated from its saved content in the background.
    ASSERT_EQ(state().circuitRuntimes.count(a), 1u);
    const std::vector<std::string> linesA = state().circuitRuntimes.at(a)->esp32Serial.at("boardA");
    const std::vector<std::string> linesB = state().esp32Serial.at("boardB");
    ASSERT_GE(linesA.size(), 3u);
    ASSERT_GE(linesB.size(), 3u);
    EXPECT_EQ(linesA, std::vector<std::string>(linesA.size(), "from A"));
    EXPECT_EQ(linesB, std::vector<std::string>(linesB.size(), "from B"));
    EXPECT_EQ(state().esp32Serial.count("boardA"), 0u);

    store.switchCircuit(a);
    // Serial output changes places with the circuit: A's lines go from its circuitRuntimes entry
    // to state() and B's the other way, with none lost or repeated.
    EXPECT_EQ(state().esp32Serial.at("boardA"), linesA);
    EXPECT_EQ(state().esp32Serial.count("boardB"), 0u);
    EXPECT_EQ(state().circuitRuntimes.at(b)->esp32Serial.at("boardB"), linesB);
    for (int t = 1100; t <= 2000; t += 100) store.tickSimulation(t);
    EXPECT_GT(state().esp32Serial.at("boardA").size(), linesA.size()) << "A's board carried on";
    const auto movedOnB = state().circuitRuntimes.at(b)->esp32Serial.at("boardB");
    EXPECT_GT(movedOnB.size(), linesB.size()) << "and so did B's, behind it";
    store.switchCircuit(b);
    EXPECT_EQ(state().esp32Serial.at("boardB"), movedOnB);
    // hasRuntimes asks for the boards held by the simulation, which stay while circuits change
    // places; circuitRuntimes is the separate map of outputs, undo lists and selections.
    EXPECT_TRUE(store.simulation().hasRuntimes(a));

    // Deleting a circuit discards its boards; switching projects discards the project's.
    store.deleteCircuit(a);
    EXPECT_FALSE(store.simulation().hasRuntimes(a));
    store.createProject("Elsewhere");
    EXPECT_TRUE(store.simulation().hasRuntimes(b)) << "creating a project discards nothing";
    store.switchProject(state().projects->front().id);
    EXPECT_TRUE(store.simulation().hasRuntimes(b)) << "back where its boards still stand";
    // The same detour once more, creating a project and switching back, leaves B's boards in
    // place. The last switch goes from the first project to Elsewhere and is the one that leaves
    // B's project by switching.
    store.createProject("Third");
    store.switchProject(state().projects->front().id);
    store.switchProject(state().projects->at(1).id);
    EXPECT_FALSE(store.simulation().hasRuntimes(b))
        << "leaving a project by switching discards them";
}

// Every way of opening another project's circuit must leave the outputs of the circuit on
// screen behind: a copy shares its part ids, so stale outputs would show on its parts.
TEST_F(ProjectsTest, OpeningAnotherProjectShowsNoneOfTheOutputsLeftBehind) {
    // The lambdas read state() when called, so they act on the project open at that turn, and none
    // may run before initProjects. The order counts: duplicate and create open a new project,
    // switch goes to the first one, and delete then removes that one and opens Second.
    const std::vector<std::pair<const char*, std::function<void()>>> opens = {
        {"duplicate", [&] { store.duplicateProject(*state().activeProjectId); }},
        {"create", [&] { store.createProject("Fresh"); }},
        {"switch", [&] { store.switchProject(state().projects->front().id); }},
        {"delete", [&] { store.deleteProject(*state().activeProjectId); }},
    };
    store.initProjects();
    store.createProject("Second");  // so that switching has somewhere to go
    for (const auto& [name, open] : opens) {
        store.importCircuit({printingBoard("board-" + std::string(name), "busy")}, {});
        store.tickSimulation(0);
        // Guards the checks after open(): with no serial output and no solved circuit to leave
        // behind, they would pass without testing anything.
        ASSERT_FALSE(state().esp32Serial.empty()) << name;
        ASSERT_NE(state().solveResult, emptySolveResult()) << name;
        open();
        EXPECT_EQ(state().outputs(), CircuitOutputs{}) << name;
        EXPECT_TRUE(state().esp32SerialCount.empty()) << name;
    }
}

TEST_F(ProjectsTest, ExportThenImportRoundTripsEveryCircuit) {
    store.initProjects();
    store.renameProject(*state().activeProjectId, "Workbench");
    store.addComponent("battery", 0, 0);
    store.addComponent("resistor", 160, 0);
    store.addWire(state().components->at(0).terminals[0].id,
                  state().components->at(1).terminals[0].id);
    const std::string second = store.addCircuit("Sensors");
    store.addComponent("photoresistor", 40, 40);
    store.setProperty(state().components->at(0).id, "note", "unsaved edit");
    const std::string sourceId = *state().activeProjectId;
    const double updatedAt = activeProject().updatedAt;

    clock.advance(100);  // within the autosave delay: the last edit is not saved yet
    // The export has to take the circuit on screen from memory, since the stored list lacks the
    // note, and it does so without saving or touching updatedAt.
    auto exported = store.exportProject(sourceId);
    ASSERT_TRUE(exported);
    EXPECT_EQ(activeProject().updatedAt, updatedAt) << "exporting saves nothing";
    auto file = parseProjectExport(*exported);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->version, 2);
    EXPECT_EQ(file->name, "Workbench");
    EXPECT_EQ(file->activeCircuitId, second);
    ASSERT_EQ(file->circuits.size(), 2u);
    EXPECT_EQ(file->circuits[1].circuit.components->at(0).properties["note"], "unsaved edit");
    // The 17 characters are the brace, the newline, two spaces and the version field with its
    // comma, which pins both the key order and the indentation.
    EXPECT_EQ(exported->substr(0, 17), "{\n  \"version\": 2,");

    auto imported = store.importProject(*exported);
    ASSERT_TRUE(imported);
    EXPECT_EQ(state().activeProjectId, sourceId) << "importing does not open the project";
    const Project& copy = *findProject(state().projects, *imported);
    EXPECT_NE(copy.id, sourceId);
    EXPECT_EQ(copy.name, "Workbench");
    ASSERT_EQ(copy.circuits.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // Circuit ids are renewed so that the copy and its source do not share one.
        // activeCircuitId has to be translated along with them, as checked after the loop.
        EXPECT_NE(copy.circuits[i].id, file->circuits[i].id);
        EXPECT_EQ(copy.circuits[i].name, file->circuits[i].name);
        EXPECT_TRUE(copy.circuits[i].circuit.sameContent(file->circuits[i].circuit));
    }
    EXPECT_EQ(copy.activeCircuitId, copy.circuits[1].id);
    EXPECT_EQ(storedProjects(kv).size(), 2u);

    // Exporting the imported project gives the same file but for the circuit ids.
    auto again = parseProjectExport(*store.exportProject(*imported));
    ASSERT_TRUE(again);
    // Puts the file's ids back before the texts are compared. That the rest is equal also shows
    // that the export carries nothing of the project's own id, which differs between the two.
    for (size_t i = 0; i < 2; ++i) again.value().circuits[i].id = file->circuits[i].id;
    again.value().activeCircuitId = file->activeCircuitId;
    EXPECT_EQ(serializeProjectExport(*again), *exported);
}

TEST_F(ProjectsTest, ImportAcceptsAnyVersionAndRefusesWhatIsNotAnExport) {
    store.initProjects();
    const std::string circuit = R"({"components":[],"wires":[]})";
    const std::string version7 =
        R"({"version":7,"name":"Future","circuits":[{"id":"x","name":"X","circuit":)" + circuit +
        R"(}],"activeCircuitId":"nowhere"})";
    auto id = store.importProject(version7);
    ASSERT_TRUE(id);
    const Project& project = *findProject(state().projects, *id);
    EXPECT_EQ(project.name, "Future");
    EXPECT_EQ(project.activeCircuitId, project.circuits[0].id)
        << "an unknown active id opens the first";

    const ProjectList before = state().projects;
    // In order: no JSON, an array, an empty circuit list, a version in quotes, no name, no
    // activeCircuitId, and an entry without its circuit. An activeCircuitId that matches nothing
    // is accepted above, but a missing one is not.
    const std::string invalid[] = {
        "not json",
        "[]",
        R"({"name":"N","circuits":[],"activeCircuitId":"a","version":2})",
        R"({"version":"2","name":"N","activeCircuitId":"a","circuits":[{"id":"a","name":"A","circuit":)" +
            circuit + "}]}",
        R"({"version":2,"activeCircuitId":"a","circuits":[{"id":"a","name":"A","circuit":)" +
            circuit + "}]}",
        R"({"version":2,"name":"N","circuits":[{"id":"a","name":"A","circuit":)" + circuit + "}]}",
        R"({"version":2,"name":"N","activeCircuitId":"a","circuits":[{"id":"a","name":"A"}]})",
    };
    const auto activeBefore = state().activeProjectId;
    for (const auto& text : invalid) {
        EXPECT_FALSE(store.importProject(text)) << text;
        EXPECT_FALSE(store.importAndOpenProject(text)) << text;
    }
    EXPECT_EQ(state().projects, before);
    EXPECT_EQ(state().activeProjectId, activeBefore);
}

// A file given to the window is imported and opened: the project left is saved as switching
// saves it, and the list, large as the new project may be, is stored once.
TEST_F(ProjectsTest, ImportAndOpenSavesTheProjectLeftAndStoresTheListOnce) {
    store.initProjects();
    const std::string leftId = *state().activeProjectId;
    store.addComponent("resistor", 160, 0);
    auto exported = store.exportProject(leftId);
    ASSERT_TRUE(exported);
    // The file was exported before this, so the battery tells the two projects apart: the opened
    // copy has one part, the project left has two.
    store.addComponent("battery", 0, 0);  // within the autosave delay: not saved yet
    clock.advance(100);
    const int writes = kv.listWrites;

    auto id = store.importAndOpenProject(*exported);
    ASSERT_TRUE(id);
    EXPECT_EQ(kv.listWrites, writes + 1);
    EXPECT_EQ(state().activeProjectId, id);
    EXPECT_EQ(kv.value(ACTIVE_PROJECT_KEY), id);
    ASSERT_EQ(state().components->size(), 1u);
    EXPECT_EQ(state().components->front().type, "resistor");
    EXPECT_TRUE(state().past.empty());
    const std::vector<Project> stored = storedProjects(kv);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].id, leftId);
    EXPECT_EQ(stored[0].circuits[0].circuit.components->size(), 2u) << "the unsaved edit";
    EXPECT_EQ(stored[0].updatedAt, clock.wallMs());
    EXPECT_EQ(stored[1].id, *id);
    EXPECT_EQ(stored[1].updatedAt, clock.wallMs());
}

TEST_F(ProjectsTest, ImportGivesRepeatedCircuitIdsIdsOfTheirOwn) {
    store.initProjects();
    const std::string circuit = R"({"components":[],"wires":[]})";
    auto id = store.importProject(
        R"({"version":2,"name":"Twins","circuits":[{"id":"same","name":"One","circuit":)" +
        circuit + R"(},{"id":"same","name":"Two","circuit":)" + circuit +
        R"(}],"activeCircuitId":"same"})");
    ASSERT_TRUE(id);
    const Project& project = *findProject(state().projects, *id);
    ASSERT_EQ(project.circuits.size(), 2u);
    // Both circuits carry the id same in the file, so activeCircuitId matches two of them and the
    // first is taken. With a shared id the two would also share one entry in circuitRuntimes,
    // which is keyed by circuit id.
    EXPECT_NE(project.circuits[0].id, project.circuits[1].id);
    EXPECT_EQ(project.activeCircuitId, project.circuits[0].id);
}

TEST_F(ProjectsTest, DuplicatesAreNamedCopyAndOpened) {
    store.initProjects();
    const std::string original = *state().activeProjectId;
    store.addComponent("led", 0, 0);  // unsaved: the copy must still hold it
    const std::string copy = store.duplicateProject(original);
    EXPECT_EQ(state().activeProjectId, copy);
    EXPECT_EQ(activeProject().name, "Untitled Project (copy)");
    EXPECT_EQ(state().components->size(), 1u);
    EXPECT_NE(activeProject().circuits[0].id,
              findProject(state().projects, original)->circuits[0].id);
    const std::string copyOfCopy = store.duplicateProject(copy);
    EXPECT_EQ(activeProject().name, "Untitled Project (copy) (copy)");
    // An unknown id comes back as it was given, and nothing is opened or added: the list ends at
    // three, the original and two copies.
    EXPECT_EQ(store.duplicateProject("missing"), "missing");
    EXPECT_EQ(state().activeProjectId, copyOfCopy);
    EXPECT_EQ(storedProjects(kv).size(), 3u);
}

TEST_F(ProjectsTest, DeletingProjectsAndCircuits) {
    store.initProjects();
    const std::string only = *state().activeProjectId;
    // With no other project to open, deleting the last one has to make a fresh untitled project,
    // because the app needs one to be open.
    store.deleteProject(only);
    ASSERT_EQ(state().projects->size(), 1u);
    EXPECT_NE(*state().activeProjectId, only);
    EXPECT_EQ(activeProject().name, "Untitled Project");
    EXPECT_EQ(kv.value(ACTIVE_PROJECT_KEY), *state().activeProjectId);

    const std::string first = *state().activeCircuitId;
    store.deleteCircuit(first);
    EXPECT_EQ(state().activeCircuitId, first) << "a project's last circuit stays";

    const std::string second = store.addCircuit("Second");
    store.addComponent("led", 0, 0);
    // Visiting the first circuit and coming back leaves an entry for it in circuitRuntimes.
    // Deleting the second must take that entry out as the first opens and keep none for the
    // second, or the map would not end up empty.
    store.switchCircuit(first);
    store.switchCircuit(second);
    store.deleteCircuit(second);
    EXPECT_EQ(state().activeCircuitId, first);
    EXPECT_EQ(activeProject().circuits.size(), 1u);
    EXPECT_EQ(storedProjects(kv)[0].circuits.size(), 1u);
    EXPECT_TRUE(state().circuitRuntimes.empty());

    const std::string keep = *state().activeProjectId;
    const std::string other = store.createProject("Other");
    store.deleteProject(other);
    EXPECT_EQ(state().activeProjectId, keep) << "the first remaining project opens";
    EXPECT_EQ(storedProjects(kv).size(), 1u);
}

TEST_F(ProjectsTest, RenamingKeepsUpdatedAt) {
    store.initProjects();
    const double updatedAt = activeProject().updatedAt;
    // Moves the wall time on, so that a rename that stamped updatedAt would show.
    clock.advance(5000);
    store.renameProject(*state().activeProjectId, "Renamed");
    store.renameCircuit(*state().activeCircuitId, "Main");
    EXPECT_EQ(activeProject().name, "Renamed");
    EXPECT_EQ(activeProject().circuits[0].name, "Main");
    EXPECT_EQ(activeProject().updatedAt, updatedAt);
    EXPECT_EQ(storedProjects(kv)[0].circuits[0].name, "Main");
}

}  // namespace
}  // namespace voltaro
