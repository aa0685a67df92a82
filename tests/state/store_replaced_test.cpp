// The store's file deleted, or replaced by a new file renamed over it (as sync and restore
// tools write), while the store is open: nothing more goes into the old file, every edit
// stays in memory, and the user saves the open project into the new file or works on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "model/parts/component_factory.h"
#include "state/circuit_store.h"
#include "state/manual_clock.h"
#include "state/sqlite_key_value_store.h"
#include "state_fixture.h"

namespace voltaro {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

struct Change {
    const char* name;
    bool leavesAFile;  // the new file holds a project of its own, "Theirs"
};
const Change CHANGES[] = {{"deleted", false}, {"replaced", true}};

// A store file elsewhere holding one project named "Theirs", moved over path.
void replaceWithAnother(const std::string& path, const TempDir& dir) {
    const std::string other = dir.file("incoming.sqlite3");
    {
        auto kv = testing::openStore(other);
        ManualClock clock;
        CircuitStore theirs(*kv, clock, clock);
        theirs.initProjects();
        theirs.renameProject(*theirs.state().activeProjectId, "Theirs");
    }
    fs::rename(other, path);
}

std::vector<Project> projectsIn(const std::string& path) {
    auto kv = testing::openStore(path);
    auto text = testing::valueOf(*kv, std::string(PROJECTS_KEY));
    if (!text) return {};
    return parseProjectList(*text).value_or(std::vector<Project>{});
}

class StoreReplaced : public ::testing::TestWithParam<Change> {
  protected:
    StoreReplaced()
        : path(dir.file("store.sqlite3")), kv(testing::openStore(path)), clock(0, 1e12) {
        store = std::make_unique<CircuitStore>(*kv, clock, clock);
        store->initProjects();
        edit();
    }
    void edit() {
        store->addComponent("resistor", 40.0 * parts++, 0);
        clock.advance(AUTOSAVE_DELAY_MS);
    }
    void changeTheFile() {
        if (GetParam().leavesAFile) {
            replaceWithAnother(path, dir);
        } else {
            fs::remove(path);
        }
    }
    // Closes the store, as quitting does, and reads what is at path then.
    std::vector<Project> storedAfterQuitting() {
        store.reset();
        kv.reset();
        return projectsIn(path);
    }

    TempDir dir;
    std::string path;
    std::unique_ptr<SqliteKeyValueStore> kv;
    ManualClock clock;
    std::unique_ptr<CircuitStore> store;
    int parts = 0;
};

TEST_P(StoreReplaced, TheOpenProjectIsSavedIntoTheNewFileAsANewProject) {
    const std::string before = *store->state().activeProjectId;
    changeTheFile();
    for (int i = 0; i < 5; ++i) edit();
    EXPECT_TRUE(store->state().storeReplaced);
    ASSERT_TRUE(store->state().persistenceError);
    EXPECT_NE(store->state().persistenceError->find("was deleted or replaced"), std::string::npos);
    EXPECT_EQ(store->state().components->size(), 6u) << "every edit kept in memory";

    store->saveIntoReplacedStore();
    EXPECT_FALSE(store->state().storeReplaced);
    EXPECT_FALSE(store->state().persistenceError);
    EXPECT_NE(store->state().activeProjectId, before) << "a new project, with ids of its own";
    EXPECT_EQ(store->state().components->size(), 6u);
    edit();  // and saving goes on there
    EXPECT_FALSE(store->state().persistenceError);

    const std::vector<Project> stored = storedAfterQuitting();
    ASSERT_EQ(stored.size(), GetParam().leavesAFile ? 2u : 1u);
    if (GetParam().leavesAFile) {
        EXPECT_EQ(stored[0].name, "Theirs");
        EXPECT_TRUE(stored[0].circuits[0].circuit.components->empty()) << "nothing overwritten";
    }
    EXPECT_EQ(stored.back().name, "Untitled Project");
    EXPECT_EQ(stored.back().circuits[0].circuit.components->size(), 7u);
}

TEST_P(StoreReplaced, WorkingOnWithoutSavingLeavesTheNewFileAlone) {
    changeTheFile();
    edit();
    ASSERT_TRUE(store->state().storeReplaced);
    store->keepWorkingWithoutSaving();
    EXPECT_FALSE(store->state().storeReplaced);
    for (int i = 0; i < 3; ++i) edit();
    EXPECT_EQ(store->state().components->size(), 5u);
    ASSERT_TRUE(store->state().persistenceError);
    EXPECT_NE(store->state().persistenceError->find("not saved"), std::string::npos);

    const std::vector<Project> stored = storedAfterQuitting();
    if (GetParam().leavesAFile) {
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].name, "Theirs");
    } else {
        EXPECT_TRUE(stored.empty());
    }
}

// A line typed into the serial monitor just before saving still reaches the sketch, which
// keeps running under the project's new ids.
TEST_P(StoreReplaced, TypedSerialInputSurvivesSavingIntoTheNewFile) {
    Component board = createComponent("board", "esp32", 200, 200);
    board.properties["code"] = R"(void setup() { Serial.begin(9600); }
void loop() { if (Serial.available() > 0) Serial.println(Serial.readString()); delay(100); })";
    store->importCircuit({board}, {});
    store->tickSimulation(0);
    changeTheFile();
    edit();
    store->queueSerialInput("board", "hello");
    store->saveIntoReplacedStore();
    ASSERT_FALSE(store->state().storeReplaced);
    for (int t = 100; t <= 300; t += 100) store->tickSimulation(t);
    const auto serial = store->state().esp32Serial.find("board");
    ASSERT_NE(serial, store->state().esp32Serial.end());
    EXPECT_NE(std::find(serial->second.begin(), serial->second.end(), "hello"),
              serial->second.end());
}

INSTANTIATE_TEST_SUITE_P(DeletedOrRenamedOver, StoreReplaced, ::testing::ValuesIn(CHANGES),
                         [](const auto& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace voltaro
