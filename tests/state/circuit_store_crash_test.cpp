// A process running the store on SQLite is killed in the middle of a burst of autosaves:
// everything it had seen saved must be there when the store is opened again.
#include <gtest/gtest.h>
#include <unistd.h>

#include "state/circuit_store.h"
#include "state/manual_clock.h"
#include "state/sqlite_key_value_store.h"
#include "state_fixture.h"

namespace voltaro {
namespace {

TEST(CircuitStoreCrash, KillingTheAppMidBurstLosesNothingAlreadySaved) {
    testing::TempDir dir;
    const std::string path = dir.file("store.sqlite3");
    const auto writer = testing::killWriterAfter(60, [&](const testing::ConfirmFn& confirm) {
        auto opened = SqliteKeyValueStore::open(path);
        if (!opened) ::_exit(3);
        ManualClock clock;
        CircuitStore store(*opened.value(), clock, clock);
        store.initProjects();
        for (unsigned parts = 1;; ++parts) {
            store.addComponent("resistor", 40.0 * (parts % 20), 40.0 * (parts / 20));
            clock.advance(AUTOSAVE_DELAY_MS);  // the autosave runs here
            if (store.state().persistenceError) ::_exit(4);
            confirm(parts);
        }
    });
    ASSERT_TRUE(writer.killedBySignal) << "the writer stopped on its own with " << writer.status;
    ASSERT_GE(writer.confirmed.size(), 60u);
    const unsigned saved = writer.confirmed.back();

    auto reopened = SqliteKeyValueStore::open(path);
    ASSERT_TRUE(reopened) << reopened.error();
    EXPECT_TRUE(reopened.value()->setAsidePath().empty());
    auto stored = reopened.value()->get(PROJECTS_KEY);
    ASSERT_TRUE(stored && stored.value());
    ASSERT_TRUE(parseProjectList(*stored.value())) << "the stored list is whole";

    ManualClock clock;
    CircuitStore store(*reopened.value(), clock, clock);
    store.initProjects();
    ASSERT_EQ(store.state().projects->size(), 1u) << "no second project was made";
    EXPECT_GE(store.state().components->size(), saved);
    EXPECT_LE(store.state().components->size(), saved + 1);
}

}  // namespace
}  // namespace voltaro
