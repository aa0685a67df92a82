// A store left with its write-ahead journal (as a crash leaves it), damaged in each way
// SQLite stops replaying at: the damaged journal is copied aside before SQLite drops what it
// cannot read, and a sound one, unfinished writes and earlier rounds included, is left alone.
#include "state/wal_journal.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>

#include "state/sqlite_key_value_store.h"
#include "state_fixture.h"

namespace voltaro {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::valueOf;
using testing::writeFile;

constexpr std::size_t HEADER = 32;
constexpr std::size_t FRAME = 24 + 4096;

void exec(sqlite3* db, const std::string& sql) {
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
}

// A store with keys k1..k3, each its own commit, whose journal was never folded back: the
// files as a process killed after its third save leaves them. `beforeLast` runs SQL before
// the third commit.
void crashedStore(const std::string& path, const std::string& beforeLast = {}) {
    TempDir live;
    const std::string livePath = live.file("store.sqlite3");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(livePath.c_str(), &db), SQLITE_OK);
    exec(db,
         "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
         "CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT)");
    exec(db, "INSERT INTO kv VALUES('k1', 'one'); INSERT INTO kv VALUES('k2', 'two')");
    if (!beforeLast.empty()) exec(db, beforeLast);
    exec(db, "INSERT INTO kv VALUES('k3', 'three')");
    fs::copy_file(livePath, path);
    fs::copy_file(livePath + "-wal", path + "-wal");
    sqlite3_close(db);
}

std::size_t lastFrame(const std::string& wal) {
    const std::size_t frames = (fs::file_size(wal) - HEADER) / FRAME;
    return HEADER + (frames - 1) * FRAME;
}

void patch(const std::string& wal, std::size_t offset, const std::function<void(char&)>& change) {
    std::string bytes = readFile(wal);
    change(bytes.at(offset));
    writeFile(wal, bytes);
}

TEST(WalJournal, EachKindOfDamageIsCopiedAsideBeforeSqliteDropsTheLastSave) {
    struct Case {
        const char* kind;
        std::function<void(const std::string& wal)> damage;
    };
    const Case cases[] = {
        {"a truncated frame",
         [](const std::string& wal) { fs::resize_file(wal, fs::file_size(wal) - 1000); }},
        {"a frame with a bad checksum",
         [](const std::string& wal) {
             patch(wal, lastFrame(wal) + 24 + 100, [](char& byte) { byte ^= 0x40; });
         }},
        {"a frame with a wrong salt",
         [](const std::string& wal) {
             patch(wal, lastFrame(wal) + 8, [](char& byte) { byte ^= 0x5a; });
         }},
        {"a header SQLite cannot read",
         [](const std::string& wal) { patch(wal, 0, [](char& byte) { byte = 0; }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TempDir dir;
        const std::string path = dir.file("store.sqlite3");
        crashedStore(path);
        c.damage(path + "-wal");
        const std::string damaged = readFile(path + "-wal");

        EXPECT_EQ(checkWalJournal(path + "-wal").reason, c.kind);
        auto store = SqliteKeyValueStore::open(path);
        ASSERT_TRUE(store) << store.error();
        EXPECT_EQ(store.value()->journalDamage(), c.kind);
        const std::string copy = store.value()->journalSetAsidePath();
        EXPECT_EQ(copy.rfind(path + "-wal.damaged-", 0), 0u) << copy;
        EXPECT_TRUE(readFile(copy) == damaged) << "the journal as it was found";
        EXPECT_TRUE(store.value()->setAsidePath().empty()) << "the store itself is sound";
        EXPECT_FALSE(valueOf(*store.value(), "k3")) << "what SQLite could not replay";
    }
}

TEST(WalJournal, ASoundJournalIsLeftAloneAndReplayed) {
    struct Case {
        const char* name;
        std::string beforeLast;
        std::function<void(const std::string& wal)> change;
    };
    const Case cases[] = {
        {"as the crash left it", {}, [](const std::string&) {}},
        // Killed between a frame's header and its page: a write never reported saved.
        {"an unfinished frame after the last commit",
         {},
         [](const std::string& wal) {
             std::string bytes = readFile(wal);
             bytes += bytes.substr(lastFrame(wal), 24);
             bytes[bytes.size() - 20] = 0;  // not a commit
             writeFile(wal, bytes);
         }},
        // A checkpoint let the next write start the journal again over the old frames.
        {"frames of an earlier round after the new ones",
         "INSERT INTO kv VALUES('filler', hex(randomblob(20000)));"
         "PRAGMA wal_checkpoint(RESTART);",
         [](const std::string&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("store.sqlite3");
        crashedStore(path, c.beforeLast);
        c.change(path + "-wal");
        if (!c.beforeLast.empty()) {
            const std::string wal = readFile(path + "-wal");
            ASSERT_NE(wal.substr(HEADER + 8, 8), wal.substr(lastFrame(path + "-wal") + 8, 8))
                << "the journal holds frames of two rounds";
        }
        EXPECT_FALSE(checkWalJournal(path + "-wal").damaged)
            << checkWalJournal(path + "-wal").reason;
        auto store = SqliteKeyValueStore::open(path);
        ASSERT_TRUE(store) << store.error();
        EXPECT_EQ(store.value()->journalDamage(), "");
        EXPECT_EQ(store.value()->journalSetAsidePath(), "");
        EXPECT_EQ(valueOf(*store.value(), "k3"), "three");
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace voltaro
