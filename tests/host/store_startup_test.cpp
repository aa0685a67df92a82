// Two starts on one store, and stores that cannot be written or read, with the real program.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "state/circuit_store.h"
#include "state/sqlite_key_value_store.h"

namespace voltaro {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> storedValue(const std::string& path, std::string_view key) {
    auto kv = SqliteKeyValueStore::open(path);
    if (!kv.ok()) return std::nullopt;
    auto value = kv.value()->get(key);
    if (!value.ok()) return std::nullopt;
    return value.value();
}

namespace testing {
std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}
}  // namespace testing

// The program on a store; with asNobody, started through setpriv as the nobody user.
class App {
  public:
    App(const QString& store, bool asNobody = false) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VOLTARO_STORE", store);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process_.setProcessEnvironment(env);
        // Files, not pipes: what the program printed is there whenever the test looks.
        static int started = 0;
        const QString prefix = QDir::temp().filePath(
            QStringLiteral("voltaro-host-test-%1-%2").arg(::getpid()).arg(++started));
        errorPath_ = (prefix + ".err").toStdString();
        outputPath_ = (prefix + ".out").toStdString();
        process_.setStandardErrorFile(QString::fromStdString(errorPath_));
        process_.setStandardOutputFile(QString::fromStdString(outputPath_));
        if (asNobody) {
            process_.start("setpriv",
                           {"--reuid=65534", "--regid=65534", "--clear-groups", VOLTARO_APP_PATH});
        } else {
            process_.start(VOLTARO_APP_PATH, {});
        }
        process_.waitForStarted(10000);
    }
    ~App() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
        std::error_code ignored;
        fs::remove(errorPath_, ignored);
        fs::remove(outputPath_, ignored);
    }
    QProcess& process() { return process_; }
    bool running() const { return process_.state() == QProcess::Running; }
    // Waits until the store holds a project list, or the program ends.
    bool waitUntilStored(const std::string& store) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000 && running()) {
            // Only once the program has the store open (its journal is there), so that this
            // look never opens a file before the program does.
            if (fs::exists(store + "-wal") && storedValue(store, PROJECTS_KEY)) return true;
            QThread::msleep(100);
        }
        return false;
    }
    // True when the program is still running after ms (it did not give up on the store).
    bool stillRunningAfter(int ms) { return !process_.waitForFinished(ms) && running(); }
    std::string errors() const { return contents(errorPath_); }
    std::string output() const { return contents(outputPath_); }

  private:
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    QProcess process_;
    std::string errorPath_;
    std::string outputPath_;
};

TEST(StoreStartup, ASecondStartHandsOverToTheFirstAndAStaleOneIsTakenOver) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString store = dir.filePath("store.sqlite3");
    App first(store);
    ASSERT_TRUE(first.waitUntilStored(store.toStdString())) << first.errors();
    const auto listBefore = storedValue(store.toStdString(), PROJECTS_KEY);

    App second(store);
    ASSERT_TRUE(second.process().waitForFinished(20000));
    EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process().exitCode(), 0) << second.errors();
    EXPECT_EQ(second.output(), "Voltaro is already open on the store " + store.toStdString() +
                                   "; its window was brought forward.\n");
    EXPECT_TRUE(first.running());
    // The second never opened the store: nothing it could have written over.
    EXPECT_EQ(storedValue(store.toStdString(), PROJECTS_KEY), listBefore);

    // A window that crashed holds the store no longer: the next start takes it over.
    first.process().kill();
    first.process().waitForFinished(5000);
    App third(store);
    EXPECT_TRUE(third.stillRunningAfter(3000)) << third.errors();
    EXPECT_EQ(third.output(), "");
}

TEST(StoreStartup, AStoreInAFolderThatCannotBeWrittenOpensReadOnly) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start the program as the nobody user";
    if (QStandardPaths::findExecutable("setpriv").isEmpty()) GTEST_SKIP() << "no setpriv";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string store = dir.filePath("store.sqlite3").toStdString();
    {
        App owner(QString::fromStdString(store));
        ASSERT_TRUE(owner.waitUntilStored(store)) << owner.errors();
    }
    // Opened and closed once more, as a store closed normally is: its journal folded back.
    const auto list = storedValue(store, PROJECTS_KEY);
    // Readable for everyone, writable by root only; nobody cannot make its journal there.
    fs::permissions(dir.path().toStdString(), fs::perms(0755));
    fs::permissions(store, fs::perms(0644));

    App reader(QString::fromStdString(store), true);
    EXPECT_TRUE(reader.stillRunningAfter(3000)) << reader.errors();
    EXPECT_NE(reader.errors().find("Voltaro: the store " + store +
                                   " can only be read (the file is write-protected); changes "
                                   "will not be saved"),
              std::string::npos)
        << reader.errors();
    EXPECT_EQ(storedValue(store, PROJECTS_KEY), list);
}

TEST(StoreStartup, AStoreOnAFullDiskOpensReadOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string disk = dir.filePath("disk").toStdString();
    fs::create_directories(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=2m") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    }
    const std::string store = disk + "/store.sqlite3";
    {
        App owner(QString::fromStdString(store));
        EXPECT_TRUE(owner.waitUntilStored(store)) << owner.errors();
    }
    const auto list = storedValue(store, PROJECTS_KEY);
    {
        std::ofstream filler(disk + "/filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size())) {
        }
    }
    App reader(QString::fromStdString(store));
    const bool running = reader.stillRunningAfter(3000);
    const std::string errors = reader.errors();
    reader.process().kill();
    reader.process().waitForFinished(5000);
    ::umount2(disk.c_str(), MNT_DETACH);
    EXPECT_TRUE(running) << errors;
    EXPECT_NE(errors.find("can only be read (the disk is full"), std::string::npos) << errors;
    ASSERT_TRUE(list.has_value());
}

TEST(StoreStartup, ADamagedStoreIsMovedAsideAndTheProgramRuns) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
    };
    const Case cases[] = {
        {"not a database",
         [](const std::string& path) {
             std::ofstream(path, std::ios::binary) << std::string(8192, 'x');
         }},
        {"a kv table laid out otherwise",
         [](const std::string& path) {
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(db,
                                    "CREATE TABLE kv(k TEXT, v TEXT);"
                                    "INSERT INTO kv VALUES('mine', 'keep me')",
                                    nullptr, nullptr, nullptr),
                       SQLITE_OK);
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const std::string store = dir.filePath("store.sqlite3").toStdString();
        c.make(store);
        std::ifstream original(store, std::ios::binary);
        const std::string before((std::istreambuf_iterator<char>(original)), {});
        App app(QString::fromStdString(store));
        ASSERT_TRUE(app.waitUntilStored(store)) << app.errors();
        const std::string errors = app.errors();
        EXPECT_NE(errors.find("Voltaro: the store " + store +
                              " could not be read; it was moved to " + store + ".damaged-"),
                  std::string::npos)
            << errors;
        int setAside = 0;
        for (const auto& entry : fs::directory_iterator(dir.path().toStdString())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("store.sqlite3.damaged-", 0) == 0 && !name.ends_with("-wal") &&
                !name.ends_with("-shm")) {
                ++setAside;
                std::ifstream in(entry.path(), std::ios::binary);
                std::string kept((std::istreambuf_iterator<char>(in)), {});
                EXPECT_TRUE(kept == before) << "nothing deleted or changed";
            }
        }
        EXPECT_EQ(setAside, 1);
    }
}

TEST(StoreStartup, ADamagedJournalIsCopiedAsideAndNamed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string store = dir.filePath("store.sqlite3").toStdString();
    {
        // The files a window killed after a save leaves: the journal not yet folded back.
        QTemporaryDir live;
        const std::string livePath = live.filePath("store.sqlite3").toStdString();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(livePath.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                               "CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT);"
                               "INSERT INTO kv VALUES('circuit-simulator:theme', 'dark')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        fs::copy_file(livePath, store);
        fs::copy_file(livePath + "-wal", store + "-wal");
        sqlite3_close(db);
    }
    fs::resize_file(store + "-wal", fs::file_size(store + "-wal") - 100);
    const std::string damaged = testing::contentsOf(store + "-wal");
    App app(QString::fromStdString(store));
    // Not through the store: opening it here first would find the damage before the program.
    const std::string said = "Voltaro: the journal of the store " + store +
                             " was damaged (a truncated frame); a copy was kept as " + store +
                             "-wal.damaged-";
    QElapsedTimer waited;
    waited.start();
    while (app.errors().find(said) == std::string::npos && app.running() &&
           waited.elapsed() < 20000) {
        QThread::msleep(50);
    }
    EXPECT_NE(app.errors().find(said), std::string::npos) << app.errors();
    EXPECT_TRUE(app.stillRunningAfter(1000)) << app.errors();
    int copies = 0;
    for (const auto& entry : fs::directory_iterator(dir.path().toStdString())) {
        if (entry.path().filename().string().rfind("store.sqlite3-wal.damaged-", 0) == 0) {
            ++copies;
            EXPECT_TRUE(testing::contentsOf(entry.path().string()) == damaged);
        }
    }
    EXPECT_EQ(copies, 1);
}

}  // namespace
}  // namespace voltaro
