// The SQLite store when SQLite says no: values over its limit, a table it cannot use, a
// journal it will not keep, a file or folder that cannot be written, a full disk, and
// related keys written together or not at all.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "state/circuit_store.h"
#include "state/manual_clock.h"
#include "state/sqlite_key_value_store.h"
#include "state_fixture.h"

namespace voltaro {
namespace {

namespace fs = std::filesystem;
using testing::openStore;
using testing::runSql;
using testing::TempDir;
using testing::valueOf;

constexpr uid_t NOBODY = 65534;

TEST(SqliteStoreFaults, AValueOverTheLimitIsRefusedAndTheOldOneKept) {
    TempDir dir;
    auto store = openStore(dir.file("store.sqlite3"));
    ASSERT_TRUE(store);
    EXPECT_EQ(store->maxValueBytes(), 1'000'000'000u);
    store->lowerValueLimit(1000);
    ASSERT_TRUE(store->set("k", "old").ok());

    struct Case {
        std::size_t size;
        const char* reason;
    };
    // Over the limit is refused before SQLite sees it; at the limit the row (key and value
    // together) is what SQLite itself refuses.
    for (const Case c : {Case{1001,
                              "the value for k is too large to store (1001 bytes; the "
                              "limit is 1000)"},
                         Case{1000, "string or blob too big"}}) {
        const WriteStatus status = store->set("k", std::string(c.size, 'x'));
        ASSERT_FALSE(status.ok()) << c.size;
        EXPECT_EQ(*status.error, c.reason);
        EXPECT_EQ(valueOf(*store, "k"), "old");
    }
    const WriteStatus together =
        store->writeAll({{"a", "new"}, {"k", std::string(5000, 'x')}, {"b", "new"}});
    EXPECT_FALSE(together.ok());
    EXPECT_EQ(valueOf(*store, "a"), std::nullopt);
    EXPECT_EQ(valueOf(*store, "k"), "old");
    EXPECT_TRUE(store->set("k", std::string(900, 'y')).ok());
}

TEST(SqliteStoreFaults, ATableItCannotUseAndAJournalItWillNotKeepAreReported) {
    // A kv table laid out otherwise is someone else's: the file is set aside whole, as a
    // damaged one is, and a store of ours starts in its place.
    const char* layouts[] = {
        "CREATE TABLE kv(key TEXT PRIMARY KEY)",
        "CREATE TABLE kv(k TEXT, v TEXT)",
        "CREATE TABLE kv(key TEXT, value TEXT)",
        "CREATE TABLE kv(key INTEGER PRIMARY KEY, value TEXT)",
        "CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT, extra INTEGER NOT NULL)",
        "CREATE TABLE t(key TEXT PRIMARY KEY, value TEXT); CREATE VIEW kv AS SELECT * FROM t",
    };
    for (const char* layout : layouts) {
        SCOPED_TRACE(layout);
        TempDir dir;
        const std::string path = dir.file("other.sqlite3");
        runSql(path, layout);
        auto opened = SqliteKeyValueStore::open(path);
        ASSERT_TRUE(opened) << opened.error();
        const std::string setAside = opened.value()->setAsidePath();
        ASSERT_FALSE(setAside.empty());
        EXPECT_FALSE(opened.value()->readOnly());
        EXPECT_TRUE(opened.value()->set("k", "v").ok());
        EXPECT_EQ(valueOf(*opened.value(), "k"), "v");
        opened.value().reset();
        // The other table is there, untouched, in the file set aside.
        auto kept = openStore(path);
        ASSERT_TRUE(kept);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(setAside.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        char** rows = nullptr;
        int rowCount = 0;
        int columns = 0;
        EXPECT_EQ(sqlite3_get_table(db, "SELECT sql FROM sqlite_master WHERE name = 'kv'", &rows,
                                    &rowCount, &columns, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(rowCount, 1);
        EXPECT_NE(std::string(layout).find(rows[1]), std::string::npos) << rows[1];
        sqlite3_free_table(rows);
        sqlite3_close(db);
    }
    // The good layout, typed or not, is ours.
    TempDir dir;
    const std::string path = dir.file("plain.sqlite3");
    runSql(path, "CREATE TABLE kv(key PRIMARY KEY, value)");
    auto plain = SqliteKeyValueStore::open(path);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain.value()->setAsidePath().empty());

    // An in-memory database answers the WAL request with "memory".
    auto memory = SqliteKeyValueStore::open(":memory:");
    ASSERT_FALSE(memory);
    EXPECT_EQ(memory.error(),
              "cannot create the store :memory:: SQLite would not keep its write-ahead journal "
              "(journal mode \"memory\")");
}

TEST(SqliteStoreFaults, RelatedKeysAreWrittenInOneTransaction) {
    TempDir dir;
    const std::string path = dir.file("store.sqlite3");
    {
        auto store = openStore(path);
        ASSERT_TRUE(store);
        ManualClock clock(0, 1'800'000'000'000.0);
        CircuitStore circuits(*store, clock, clock);
        circuits.initProjects();
        runSql(path,
               "CREATE TRIGGER refuse_active BEFORE UPDATE ON kv WHEN NEW.key = "
               "'circuit-simulator:activeProjectId' BEGIN SELECT RAISE(ABORT, 'disk is full'); "
               "END;");
        const std::string before = *valueOf(*store, std::string(PROJECTS_KEY));
        const std::string activeBefore = *valueOf(*store, std::string(ACTIVE_PROJECT_KEY));

        circuits.createProject("Second");
        // The new list without its active id, or the id without its list, never lands.
        EXPECT_EQ(valueOf(*store, std::string(PROJECTS_KEY)), before);
        EXPECT_EQ(valueOf(*store, std::string(ACTIVE_PROJECT_KEY)), activeBefore);
        EXPECT_EQ(circuits.state().persistenceError, "Your work could not be saved: disk is full");
        EXPECT_EQ(circuits.state().projects->size(), 2u);

        runSql(path, "DROP TRIGGER refuse_active");
        circuits.renameProject(circuits.state().projects->front().id, "First");
        EXPECT_FALSE(circuits.state().persistenceError);
    }
    auto reopened = openStore(path);
    ASSERT_TRUE(reopened);
    auto projects = parseProjectList(*valueOf(*reopened, std::string(PROJECTS_KEY)));
    ASSERT_TRUE(projects);
    ASSERT_EQ(projects->size(), 2u);
    EXPECT_EQ(valueOf(*reopened, std::string(ACTIVE_PROJECT_KEY)), projects->back().id);
}

// Runs check as the nobody user in a child process; its exit status is the number of failed
// expectations (or 100 when the user could not be changed).
int asNobody(const std::function<int()>& check) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(100);
        ::_exit(check());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

TEST(SqliteStoreFaults, AStoreInAFolderThatCannotBeWrittenOpensForReading) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the check as another user";
    TempDir dir;
    const fs::path folder = dir.path() / "locked";
    fs::create_directories(folder);
    const std::string path = (folder / "store.sqlite3").string();
    {
        auto store = openStore(path);
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->set("circuit-simulator:theme", "dark").ok());
    }
    // Readable for everyone, writable for root only: the folder and the file.
    fs::permissions(dir.path(), fs::perms(0755));
    fs::permissions(folder, fs::perms(0755));
    fs::permissions(path, fs::perms(0644));

    const int failures = asNobody([&] {
        int failed = 0;
        auto opened = SqliteKeyValueStore::open(path);
        if (!opened) return 50;
        SqliteKeyValueStore& store = *opened.value();
        if (!store.readOnly()) ++failed;
        auto theme = store.get("circuit-simulator:theme");
        if (!theme || theme.value() != std::optional<std::string>("dark")) ++failed;
        const WriteStatus refused = store.set("circuit-simulator:theme", "cyber");
        if (refused.ok() || refused.error->rfind("the store can only be read (", 0) != 0) ++failed;
        if (store.writeAll({{"a", "b"}}).ok()) ++failed;
        return failed;
    });
    EXPECT_EQ(failures, 0);
    // Nothing was written or moved aside by the reader.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    auto store = openStore(path);
    ASSERT_TRUE(store);
    EXPECT_EQ(valueOf(*store, "circuit-simulator:theme"), "dark");

    // A store that is not there and cannot be made is the one case that fails, in one sentence.
    const std::string missing = (folder / "none.sqlite3").string();
    EXPECT_EQ(asNobody([&] {
                  auto opened = SqliteKeyValueStore::open(missing);
                  return !opened && opened.error() == "cannot create the store " + missing +
                                                          ": unable to open database file"
                             ? 0
                             : 1;
              }),
              0);
}

// A small tmpfs, filled up once the store is made.
class FullDisk {
  public:
    explicit FullDisk(const fs::path& at) : at_(at) {
        fs::create_directories(at);
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m") == 0;
        error_ = mounted_ ? "" : std::strerror(errno);
    }
    ~FullDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    void fill() const {
        std::ofstream filler(at_ / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size())) {
        }
    }

  private:
    fs::path at_;
    bool mounted_ = false;
    std::string error_;
};

TEST(SqliteStoreFaults, AStoreOnAFullDiskStillShowsWhatItHolds) {
    TempDir dir;
    FullDisk disk(dir.path() / "disk");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.error();
    const std::string path = (dir.path() / "disk" / "store.sqlite3").string();
    {
        auto store = openStore(path);
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->set("circuit-simulator:theme", "midnight").ok());
    }
    disk.fill();

    auto store = openStore(path);
    ASSERT_TRUE(store);
    EXPECT_EQ(valueOf(*store, "circuit-simulator:theme"), "midnight");
    // Its journal cannot be made: the store opens for reading and says why.
    EXPECT_TRUE(store->readOnly());
    EXPECT_EQ(store->readOnlyReason().rfind("the disk is full (", 0), 0u)
        << store->readOnlyReason();
    EXPECT_FALSE(store->set("circuit-simulator:theme", "dark").ok());
    EXPECT_EQ(valueOf(*store, "circuit-simulator:theme"), "midnight");
}

}  // namespace
}  // namespace voltaro
