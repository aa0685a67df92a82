// The store-facing half of the projects: refused writes kept and made later, and an
// unreadable list never replaced before it is set aside, against a store that fails.
#include "state/project_storage.h"

#include <gtest/gtest.h>

#include "state/manual_clock.h"
#include "state_fixture.h"

namespace voltaro {
namespace {

// Refuses writes or reads when told to, and remembers which keys each transaction held.
class FailingKeyValueStore : public testing::RefusingKeyValueStore {
  public:
    // A failed read is a failure result, not an empty optional, so the storage can tell a list it
    // could not read from one that is absent.
    Result<std::optional<std::string>> get(std::string_view key) override {
        if (failReads) return Result<std::optional<std::string>>::failure("disk I/O error");
        return RefusingKeyValueStore::get(key);
    }
    // The base class decides first. Only a transaction that went through is recorded, with its
    // keys in the order written, so a test can check what was stored together.
    WriteStatus writeAll(const std::vector<KeyWrite>& writes) override {
        WriteStatus status = RefusingKeyValueStore::writeAll(writes);
        if (status.ok()) {
            std::vector<std::string> keys;
            for (const KeyWrite& write : writes) keys.push_back(write.key);
            transactions.push_back(keys);
        }
        return status;
    }
    // Looks in the base's map directly, so it still works while failReads makes get fail.
    std::optional<std::string> value(std::string_view key) const {
        auto it = values().find(key);
        return it == values().end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    bool failReads = false;
    std::vector<std::vector<std::string>> transactions;
};

// Builds a list of one project with one empty circuit. The ids come from the name, so two calls
// with the same name serialize to the same text, and the tests compare stored bytes with a fresh
// call.
ProjectList oneProject(const std::string& name) {
    Project project;
    project.id = "p-" + name;
    project.name = name;
    project.circuits.push_back(ProjectCircuit{"c-" + name, "Circuit 1", Circuit{}});
    project.activeCircuitId = project.circuits[0].id;
    return makeProjectList({project});
}

constexpr std::string_view SETTINGS = "circuit-simulator:settings";
constexpr std::string_view THEME = "circuit-simulator:theme";

TEST(ProjectStorage, ARefusedWriteIsShownAndMadeWithTheNextWrite) {
    FailingKeyValueStore kv;
    ManualClock clock;
    ProjectStorage storage(kv, clock);

    kv.refuseWrites(true);
    EXPECT_FALSE(storage.run(StorageEffect::write(SETTINGS, "{\"theme\":\"dark\"}")));
    EXPECT_FALSE(storage.run(StorageEffect::storeList(oneProject("A"))));
    // Both refusals are reported through this one notice, which carries the store's own reason.
    EXPECT_EQ(storage.notices().persistenceError,
              "Your work could not be saved: database or disk is full");

    kv.refuseWrites(false);
    // True speaks for the keys written here, the new theme and the settings refused earlier. List
    // A is still outstanding, so the notice below stays.
    EXPECT_TRUE(storage.run(StorageEffect::write(THEME, "dark")));
    EXPECT_EQ(kv.value(SETTINGS), "{\"theme\":\"dark\"}") << "tried again with the next write";
    EXPECT_EQ(kv.value(THEME), "dark");
    EXPECT_FALSE(kv.value(PROJECTS_KEY)) << "a list is only ever written whole, by a list write";
    EXPECT_TRUE(storage.notices().persistenceError) << "the list is still not saved";

    // List B takes the place of the refused list A, which never reaches the store, and with
    // nothing left unsaved the notice is cleared.
    EXPECT_TRUE(storage.run(StorageEffect::storeList(oneProject("B"))));
    EXPECT_EQ(kv.value(PROJECTS_KEY), serializeProjectList(*oneProject("B")));
    EXPECT_FALSE(storage.notices().persistenceError);
}

TEST(ProjectStorage, AnUnreadableListIsCopiedInTheTransactionThatReplacesIt) {
    FailingKeyValueStore kv;
    // Seeds the text through the in-memory base. It must not be recorded as a transaction, because
    // the test later expects exactly one.
    kv.MemoryKeyValueStore::set(PROJECTS_KEY, "[broken");
    ManualClock clock(0, 5'000.0);
    ProjectStorage storage(kv, clock);
    EXPECT_TRUE(storage.loadProjects().empty());

    // A refused transaction leaves neither the new list nor a copy behind.
    kv.refuseWrites(true);
    EXPECT_FALSE(storage.run(StorageEffect::storeList(oneProject("A"))));
    EXPECT_EQ(kv.value(PROJECTS_KEY), "[broken");
    // No copy was stored, so no key is reported, and the next list write still has to set the old
    // text aside.
    EXPECT_FALSE(storage.notices().unreadableListKey);

    kv.refuseWrites(false);
    // Wall time goes from 5000 to 5250, so the suffix of the copy's key shows the time of the
    // write that succeeded, not that of the load or of the refused try.
    clock.advance(250);
    const KeyWrite active{std::string(ACTIVE_PROJECT_KEY), "p-A"};
    EXPECT_TRUE(storage.run(StorageEffect::storeList(oneProject("A"), {active})));
    const std::string copy = std::string(UNREADABLE_PROJECTS_PREFIX) + "5250";
    EXPECT_EQ(kv.value(copy), "[broken");
    EXPECT_EQ(storage.notices().unreadableListKey, copy);
    // The copy, the new list and the extra key share one transaction, so the old text cannot be
    // lost between two writes.
    ASSERT_EQ(kv.transactions.size(), 1u);
    EXPECT_EQ(kv.transactions[0],
              (std::vector<std::string>{copy, std::string(PROJECTS_KEY), active.key}));
    EXPECT_FALSE(storage.notices().persistenceError);

    // Set aside once: later lists are written as usual.
    clock.advance(250);
    EXPECT_TRUE(storage.run(StorageEffect::storeList(oneProject("B"))));
    EXPECT_FALSE(kv.value(std::string(UNREADABLE_PROJECTS_PREFIX) + "5500"));
}

TEST(ProjectStorage, AListThatCannotBeReadIsNeverReplacedUntilItCanBe) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;  // what the list turns out to hold once readable
    };
    // While reads fail the storage cannot tell these two cases apart. They differ only later, in
    // whether there is an old list to copy.
    for (const Case& c : {Case{"a list", "[{\"id\":\"old\"}]"}, Case{"nothing", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        FailingKeyValueStore kv;
        if (c.stored) kv.MemoryKeyValueStore::set(PROJECTS_KEY, *c.stored);
        ManualClock clock(0, 9'000.0);
        ProjectStorage storage(kv, clock);
        kv.failReads = true;
        EXPECT_TRUE(storage.loadProjects().empty());
        // The failed load raises the notice by itself, before any write has been tried.
        EXPECT_EQ(storage.notices().persistenceError,
                  "Your work could not be saved: disk I/O error");

        // Writes would be taken, but the list they would replace is unknown.
        EXPECT_FALSE(storage.run(StorageEffect::storeList(oneProject("A"))));
        EXPECT_EQ(kv.value(PROJECTS_KEY), c.stored);
        EXPECT_TRUE(storage.run(StorageEffect::write(THEME, "dark"))) << "other keys go on";

        kv.failReads = false;
        // With reads working again the old content can be found out, so the same write that was
        // refused above now goes through. The clock has not moved, so a copy gets the suffix 9000.
        EXPECT_TRUE(storage.run(StorageEffect::storeList(oneProject("A"))));
        EXPECT_EQ(kv.value(PROJECTS_KEY), serializeProjectList(*oneProject("A")));
        const std::string copy = std::string(UNREADABLE_PROJECTS_PREFIX) + "9000";
        // In the second case both sides are empty: nothing was stored, so no copy is made and no
        // key is reported.
        EXPECT_EQ(kv.value(copy), c.stored);
        EXPECT_EQ(storage.notices().unreadableListKey,
                  c.stored ? std::optional<std::string>(copy) : std::nullopt);
        EXPECT_FALSE(storage.notices().persistenceError);
    }
}

}  // namespace
}  // namespace voltaro
