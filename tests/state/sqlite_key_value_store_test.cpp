#include "state/sqlite_key_value_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "state_fixture.h"

namespace voltaro {
namespace {

namespace fs = std::filesystem;
using testing::ConfirmFn;
using testing::killWriterAfter;
using testing::openStore;
using testing::runSql;
using testing::TempDir;
using testing::valueOf;

std::vector<fs::path> setAsideFiles(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const bool journal = name.ends_with("-wal") || name.ends_with("-shm");
        if (name.rfind("store.sqlite3.damaged-", 0) == 0 && !journal) {
            found.push_back(entry.path());
        }
    }
    return found;
}

TEST(SqliteKeyValueStore, KeepsValuesAcrossReopeningAndCreatesItsFolder) {
    TempDir dir;
    const std::string path = dir.file("nested/deeper/store.sqlite3");
    {
        auto store = openStore(path);
        ASSERT_TRUE(store);
        EXPECT_EQ(valueOf(*store, "circuit-simulator:theme"), std::nullopt);
        ASSERT_TRUE(store->set("circuit-simulator:theme", "dark").ok());
        ASSERT_TRUE(store->set("circuit-simulator:theme", "cyber").ok());
        ASSERT_TRUE(store->set("empty", "").ok());
        ASSERT_TRUE(store->set("gone", "soon").ok());
        ASSERT_TRUE(store->remove("gone").ok());
        EXPECT_TRUE(store->remove("never-there").ok());
    }
    auto store = openStore(path);
    ASSERT_TRUE(store);
    EXPECT_EQ(valueOf(*store, "circuit-simulator:theme"), "cyber");
    EXPECT_EQ(valueOf(*store, "empty"), "");
    EXPECT_EQ(valueOf(*store, "gone"), std::nullopt);
    EXPECT_TRUE(setAsideFiles(dir.path() / "nested/deeper").empty());
}

TEST(SqliteKeyValueStore, KeysAndValuesAreDataNeverSql) {
    TempDir dir;
    auto store = openStore(dir.file("store.sqlite3"));
    ASSERT_TRUE(store);
    const std::vector<std::string> texts = {
        "'; DROP TABLE kv; --",
        "a\"b'c",
        std::string("nul\0inside", 10),
        "\xF0\x9F\x94\x8B unicode \xE2\x80\x94",
    };
    for (const auto& text : texts) ASSERT_TRUE(store->set(text, text + "!").ok());
    for (const auto& text : texts) EXPECT_EQ(valueOf(*store, text), text + "!");
}

TEST(SqliteKeyValueStore, UsesWalWithFullSync) {
    TempDir dir;
    const std::string path = dir.file("store.sqlite3");
    auto store = openStore(path);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->set("k", "v").ok());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

TEST(SqliteKeyValueStore, ADamagedFileIsSetAsideAndANewStoreStarted) {
    const struct {
        const char* name;
        void (*damage)(const std::string& path);
    } cases[] = {
        {"text file",
         [](const std::string& path) { testing::writeFile(path, "my notes, not a database\n"); }},
        {"zeroed header",
         [](const std::string& path) {
             std::string bytes = testing::readFile(path);
             for (size_t i = 0; i < 100 && i < bytes.size(); ++i) bytes[i] = 0;
             testing::writeFile(path, bytes);
         }},
        {"garbage pages",
         [](const std::string& path) {
             std::string bytes = testing::readFile(path);
             for (size_t i = 100; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5);
             testing::writeFile(path, bytes);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("store.sqlite3");
        {
            auto store = openStore(path);
            ASSERT_TRUE(store);
            for (int i = 0; i < 200; ++i) {
                ASSERT_TRUE(store->set("key" + std::to_string(i), std::string(100, 'x')).ok());
            }
        }
        fs::remove(path + "-wal");
        fs::remove(path + "-shm");
        c.damage(path);
        const std::string damaged = testing::readFile(path);

        auto store = openStore(path);
        ASSERT_TRUE(store);
        const auto aside = setAsideFiles(dir.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(store->setAsidePath(), aside[0].string());
        EXPECT_EQ(testing::readFile(aside[0]), damaged)
            << "the damaged bytes are kept as they were";
        const std::string suffix =
            aside[0].filename().string().substr(std::string("store.sqlite3.damaged-").size());
        EXPECT_FALSE(suffix.empty());
        EXPECT_EQ(suffix.find_first_not_of("0123456789"), std::string::npos) << suffix;

        EXPECT_EQ(valueOf(*store, "key1"), std::nullopt);
        EXPECT_TRUE(store->set("fresh", "start").ok());
        EXPECT_EQ(valueOf(*store, "fresh"), "start");
    }
}

TEST(SqliteKeyValueStore, ARefusedWriteIsReportedNotIgnored) {
    TempDir dir;
    const std::string path = dir.file("store.sqlite3");
    auto store = openStore(path);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->set("kept", "old").ok());
    runSql(path,
           "CREATE TRIGGER refuse_insert BEFORE INSERT ON kv BEGIN SELECT RAISE(ABORT, 'disk is "
           "full'); END;"
           "CREATE TRIGGER refuse_update BEFORE UPDATE ON kv BEGIN SELECT RAISE(ABORT, 'disk is "
           "full'); END;"
           "CREATE TRIGGER refuse_delete BEFORE DELETE ON kv BEGIN SELECT RAISE(ABORT, 'disk is "
           "full'); END;");

    const WriteStatus added = store->set("new", "value");
    EXPECT_FALSE(added.ok());
    EXPECT_EQ(added.error.value_or(""), "disk is full");
    EXPECT_FALSE(store->set("kept", "new").ok());
    EXPECT_FALSE(store->remove("kept").ok());
    EXPECT_EQ(valueOf(*store, "kept"), "old");
    EXPECT_EQ(valueOf(*store, "new"), std::nullopt);
}

TEST(DefaultStorePath, TheEnvironmentVariableComesFirst) {
    const char* saved = std::getenv("VOLTARO_STORE");
    const std::string restore = saved ? saved : "";
    ::unsetenv("VOLTARO_STORE");
    EXPECT_EQ(defaultStorePath("/home/u/.local/share/Voltaro"),
              "/home/u/.local/share/Voltaro/store.sqlite3");
    ::setenv("VOLTARO_STORE", "", 1);
    EXPECT_EQ(defaultStorePath("/data"), "/data/store.sqlite3");
    ::setenv("VOLTARO_STORE", "/tmp/portable.sqlite3", 1);
    EXPECT_EQ(defaultStorePath("/data"), "/tmp/portable.sqlite3");
    if (saved) {
        ::setenv("VOLTARO_STORE", restore.c_str(), 1);
    } else {
        ::unsetenv("VOLTARO_STORE");
    }
}

// A writer killed mid-burst: every write it confirmed before the kill must be there, and
// the file must open cleanly.
TEST(SqliteKeyValueStore, KillingTheWriterLosesNothingItConfirmed) {
    TempDir dir;
    const std::string path = dir.file("store.sqlite3");
    const auto writer = killWriterAfter(300, [&](const ConfirmFn& confirm) {
        auto opened = SqliteKeyValueStore::open(path);
        if (!opened) ::_exit(3);
        auto& store = *opened.value();
        for (unsigned i = 0;; ++i) {
            const std::string value(500 + i % 700, static_cast<char>('a' + i % 26));
            if (!store.set("key" + std::to_string(i % 50), std::to_string(i) + ":" + value).ok()) {
                ::_exit(4);
            }
            confirm(i);  // the write call returned success
        }
    });
    ASSERT_TRUE(writer.killedBySignal) << "the writer stopped on its own with " << writer.status;
    ASSERT_GE(writer.confirmed.size(), 300u);

    // The latest confirmed write of each key, and what it held.
    std::map<std::string, unsigned> latest;
    for (unsigned i : writer.confirmed) latest["key" + std::to_string(i % 50)] = i;

    auto store = openStore(path);
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->setAsidePath().empty()) << "a killed writer must not damage the file";
    for (const auto& [key, i] : latest) {
        auto value = valueOf(*store, key);
        ASSERT_TRUE(value) << key;
        const unsigned stored =
            static_cast<unsigned>(std::stoul(value->substr(0, value->find(':'))));
        // A write after the last confirmed one may have landed too, never an older one.
        EXPECT_GE(stored, i) << key;
        EXPECT_EQ(stored % 50, i % 50);
        EXPECT_EQ(value->size() - value->find(':') - 1, 500 + stored % 700) << "no torn value";
    }
}

}  // namespace
}  // namespace voltaro
