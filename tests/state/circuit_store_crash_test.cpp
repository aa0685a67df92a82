// A process running the store on SQLite is killed in the middle of a burst of autosaves:
// everything it had seen saved must be there when the store is opened again.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "state/circuit_store.h"
#include "state/manual_clock.h"
#include "state/sqlite_key_value_store.h"
#include "state_fixture.h"

namespace voltaro {
namespace {

TEST(CircuitStoreCrash, KillingTheAppMidBurstLosesNothingAlreadySaved) {
    testing::TempDir dir;
    const std::string path = dir.file("store.sqlite3");
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[0]);
        auto opened = SqliteKeyValueStore::open(path);
        if (!opened) ::_exit(3);
        ManualClock clock;
        CircuitStore store(*opened.value(), clock, clock);
        store.initProjects();
        for (unsigned parts = 1;; ++parts) {
            store.addComponent("resistor", 40.0 * (parts % 20), 40.0 * (parts / 20));
            clock.advance(AUTOSAVE_DELAY_MS);  // the autosave runs here
            if (store.state().persistenceError) ::_exit(4);
            if (::write(pipeEnds[1], &parts, sizeof parts) != sizeof parts) ::_exit(5);
        }
    }
    ::close(pipeEnds[1]);
    unsigned saved = 0;
    unsigned reports = 0;
    unsigned value = 0;
    while (reports < 60 && ::read(pipeEnds[0], &value, sizeof value) == sizeof value) {
        saved = value;
        ++reports;
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    while (::read(pipeEnds[0], &value, sizeof value) == sizeof value) saved = value;
    ::close(pipeEnds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own with " << status;
    ASSERT_GE(saved, 60u);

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
