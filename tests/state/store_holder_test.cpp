// The holder written into the store: which holder a later start must leave the store to, and
// which one is provably gone and is taken over.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sqlite3.h>

#include <fstream>
#include <string>

#include "state/sqlite_key_value_store.h"
#include "state/store_holder.h"
#include "state_fixture.h"

namespace voltaro {
namespace {

using testing::TempDir;

constexpr long long NOW = 1'800'000'000'000;

// A process id no process can have: ids stay below the kernel's pid_max.
long long unusedPid() {
    std::ifstream in("/proc/sys/kernel/pid_max");
    long long max = 0;
    in >> max;
    return max > 0 ? max : 4'194'304;
}

void writeHolderRow(const std::string& path, const StoreHolder& h) {
    testing::runSql(path,
                    "CREATE TABLE IF NOT EXISTS store_holder(id INTEGER PRIMARY KEY CHECK (id = "
                    "1), machine TEXT NOT NULL, boot TEXT NOT NULL, host TEXT NOT NULL, pid "
                    "INTEGER NOT NULL, started TEXT NOT NULL, socket TEXT NOT NULL, seen INTEGER "
                    "NOT NULL);"
                    "INSERT OR REPLACE INTO store_holder VALUES(1, '" +
                        h.machine + "', '" + h.boot + "', '" + h.hostName + "', " +
                        std::to_string(h.pid) + ", '" + h.started + "', '" + h.socket + "', " +
                        std::to_string(h.seenMs) + ")");
}

TEST(StoreHolder, OnlyAHolderThatIsProvablyGoneIsTakenOver) {
    const StoreHolder me = thisProcess("/run/me.socket", NOW);
    ASSERT_FALSE(me.started.empty());
    StoreHolder parent = me;  // a process of this machine that is running
    parent.pid = ::getppid();
    parent.started = processStart(parent.pid).value_or("");
    parent.socket = "/run/parent.socket";
    ASSERT_FALSE(parent.started.empty());
    auto with = [](StoreHolder h, auto change) {
        change(h);
        return h;
    };
    struct Case {
        const char* name;
        std::optional<StoreHolder> stored;
        bool taken;
        bool saving = false;  // the holder is in the middle of a save just then
    };
    const Case cases[] = {
        {"nobody", std::nullopt, true},
        {"a running process here", parent, false},
        {"a running process here, saving just then", parent, false, true},
        {"a process that ended", with(parent, [](StoreHolder& h) { h.pid = unusedPid(); }), true},
        {"its process id now another process's",
         with(parent, [](StoreHolder& h) { h.started = "1"; }), true},
        {"an earlier boot", with(parent, [](StoreHolder& h) { h.boot = "an-earlier-boot"; }), true},
        {"another machine, seen lately",
         with(parent,
              [](StoreHolder& h) {
                  h.machine = "elsewhere";
                  h.seenMs = NOW - HOLDER_REFRESH_MS;
              }),
         false},
        {"another machine, silent too long",
         with(parent,
              [](StoreHolder& h) {
                  h.machine = "elsewhere";
                  h.seenMs = NOW - HOLDER_SILENT_MS - 1;
              }),
         true},
        {"this very process (a copy of its file)", me, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("store.sqlite3");
        testing::openStore(path);
        if (c.stored) writeHolderRow(path, *c.stored);
        sqlite3* saver = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &saver), SQLITE_OK);
        if (c.saving) {
            ASSERT_EQ(sqlite3_exec(saver, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        auto kv = testing::openStore(path);
        auto held = kv->hold(me);
        sqlite3_close(saver);
        ASSERT_TRUE(held.ok()) << held.error();
        EXPECT_EQ(!held.value().has_value(), c.taken);
        if (held.value()) {
            EXPECT_EQ(held.value()->pid, c.stored->pid);
            EXPECT_EQ(held.value()->socket, c.stored->socket);
            EXPECT_EQ(held.value()->hostName, c.stored->hostName);
        }
        // A start that found the store held wrote nothing into it.
        auto again = testing::openStore(path);
        auto now = again->hold(c.taken ? parent : me);
        ASSERT_TRUE(now.ok());
        ASSERT_TRUE(now.value().has_value());
        EXPECT_EQ(now.value()->pid, c.taken ? me.pid : c.stored->pid);
    }
}

TEST(StoreHolder, AStoreTakenOverRefusesEveryWriteAndIsLetGoOnlyByItsHolder) {
    TempDir dir;
    const std::string path = dir.file("store.sqlite3");
    const StoreHolder me = thisProcess("/run/me.socket", NOW);
    StoreHolder taker = me;
    taker.machine = "elsewhere";
    taker.hostName = "far-host";
    taker.pid = 4242;
    {
        auto kv = testing::openStore(path);
        ASSERT_TRUE(kv->hold(me).ok());
        ASSERT_TRUE(kv->set("circuit-simulator:theme", "dark").ok());
        ASSERT_TRUE(kv->refreshHold(NOW + 1000).ok());
        {
            // From another machine, silent for less than the limit only thanks to the refresh.
            StoreHolder far = taker;
            far.seenMs = NOW + 1000 + HOLDER_SILENT_MS;
            EXPECT_TRUE(testing::openStore(path)->hold(far).value().has_value());
        }
        // Another machine found this process silent too long (a laptop asleep) and took it.
        writeHolderRow(path, taker);
        for (const WriteStatus& status :
             {kv->set("circuit-simulator:theme", "light"), kv->remove("circuit-simulator:theme"),
              kv->writeAll({{"circuit-simulator:theme", "light"}}), kv->refreshHold(NOW + 2000)}) {
            ASSERT_FALSE(status.ok());
            EXPECT_EQ(*status.error,
                      "another window took the store over (process 4242 on far-host)");
        }
        EXPECT_EQ(testing::valueOf(*kv, "circuit-simulator:theme"), "dark");
    }
    // Closing did not let the taker's hold go; closing the holder's own does.
    auto kv = testing::openStore(path);
    auto held = kv->hold(me);
    ASSERT_TRUE(held.value().has_value());
    EXPECT_EQ(held.value()->pid, 4242);
    taker.seenMs = NOW - HOLDER_SILENT_MS - 1;
    writeHolderRow(path, taker);
    ASSERT_FALSE(kv->hold(me).value().has_value());
    kv.reset();
    auto next = testing::openStore(path);
    EXPECT_FALSE(next->hold(taker).value().has_value());
}

// A file renamed over the store that another window holds (restored from a backup it had
// open) is not saved into when the user chooses to save into the new file.
TEST(StoreHolder, ANewFileAnotherWindowHoldsIsNotSavedInto) {
    TempDir dir;
    const std::string path = dir.file("store.sqlite3");
    const std::string incoming = dir.file("incoming.sqlite3");
    const StoreHolder me = thisProcess("/run/me.socket", NOW);
    StoreHolder other = me;
    other.pid = ::getppid();
    other.started = processStart(other.pid).value_or("");
    other.hostName = "this-host";
    auto kv = testing::openStore(path);
    ASSERT_FALSE(kv->hold(me).value().has_value());
    testing::openStore(incoming);
    writeHolderRow(incoming, other);
    std::filesystem::rename(incoming, path);
    ASSERT_TRUE(kv->set("circuit-simulator:theme", "dark").storeReplaced);
    const WriteStatus reopened = kv->reopen();
    ASSERT_FALSE(reopened.ok());
    const std::string said = "another window has the new file open (process " +
                             std::to_string(other.pid) + " on this-host)";
    EXPECT_EQ(*reopened.error, said);
    EXPECT_EQ(*kv->set("circuit-simulator:theme", "dark").error,
              "the store can only be read (" + said + ")");
    kv.reset();
    auto after = testing::openStore(path);
    EXPECT_EQ(testing::valueOf(*after, "circuit-simulator:theme"), std::nullopt);
    EXPECT_EQ(after->hold(me).value()->pid, other.pid);
}

}  // namespace
}  // namespace voltaro
