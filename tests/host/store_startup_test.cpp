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

#include <QDateTime>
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
#include "state/store_holder.h"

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

struct Start {
    bool asNobody = false;  // started through setpriv as the nobody user
    QString workingDir = {};
    QString runtimeDir = {};  // XDG_RUNTIME_DIR: another login's, as it were
};

// The program on a store.
class App {
  public:
    App(const QString& store, const Start& start = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VOLTARO_STORE", store);
        if (!start.runtimeDir.isEmpty()) env.insert("XDG_RUNTIME_DIR", start.runtimeDir);
        if (!start.workingDir.isEmpty()) process_.setWorkingDirectory(start.workingDir);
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
        if (start.asNobody) {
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
    // Waits until the program said text on standard error, or ended. No fixed time: a start
    // flushes its lock to a disk other programs may keep busy for seconds.
    bool said(const std::string& text) {
        QElapsedTimer waited;
        waited.start();
        while (errors().find(text) == std::string::npos && running() && waited.elapsed() < 60000) {
            QThread::msleep(50);
        }
        return errors().find(text) != std::string::npos;
    }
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

// The holder the store names, as the program wrote it.
std::optional<long long> holderPid(const std::string& store) {
    sqlite3* db = nullptr;
    std::optional<long long> pid;
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT pid FROM store_holder", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            pid = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return pid;
}

std::string handedOver(const QString& store) {
    return "Voltaro is already open on the store " + store.toStdString() +
           "; its window was brought forward.\n";
}

// Whether the window on store is up and answers: a later start, as the same user, is handed
// over to it (it may still be starting, so a start that got no answer is tried again).
bool comesForward(const QString& store, const Start& start = {}) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000) {
        App later(store, start);
        if (!later.process().waitForFinished(20000)) return false;
        if (later.output() == handedOver(store)) return true;
    }
    return false;
}

// However a later start reaches the store (through a linked folder, a relative path, a hard
// link, from another login's runtime folder), it finds the window that has it.
TEST(StoreStartup, OneWindowPerStoreHoweverItIsReached) {
    QTemporaryDir dir;
    QTemporaryDir runtime;
    QTemporaryDir otherRuntime;
    ASSERT_TRUE(dir.isValid() && runtime.isValid() && otherRuntime.isValid());
    const QString real = dir.filePath("real");
    ASSERT_TRUE(QDir().mkpath(real));
    fs::create_directory_symlink(real.toStdString(), dir.filePath("linked").toStdString());
    const QString store = real + "/store.sqlite3";
    App first(store, {.runtimeDir = runtime.path()});
    ASSERT_TRUE(first.waitUntilStored(store.toStdString())) << first.errors();
    const QString hardLink = dir.filePath("hard.sqlite3");
    fs::create_hard_link(store.toStdString(), hardLink.toStdString());
    const auto listBefore = storedValue(store.toStdString(), PROJECTS_KEY);

    struct Case {
        const char* name;
        QString path;
        Start start;
    };
    const Case cases[] = {
        {"a linked folder", dir.filePath("linked/store.sqlite3"), {.runtimeDir = runtime.path()}},
        {"a relative path",
         "real/./store.sqlite3",
         {.workingDir = dir.path(), .runtimeDir = runtime.path()}},
        {"a relative path through the link",
         "../linked/store.sqlite3",
         {.workingDir = real, .runtimeDir = runtime.path()}},
        {"a hard link", hardLink, {.runtimeDir = runtime.path()}},
        {"another runtime folder", store, {.runtimeDir = otherRuntime.path()}},
        {"a hard link from another runtime folder", hardLink, {.runtimeDir = otherRuntime.path()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App second(c.path, c.start);
        ASSERT_TRUE(second.process().waitForFinished(20000));
        EXPECT_EQ(second.process().exitCode(), 0) << second.errors();
        EXPECT_EQ(second.output(), handedOver(c.path)) << second.errors();
        EXPECT_TRUE(first.running());
        EXPECT_EQ(holderPid(store.toStdString()), first.process().processId());
    }
    EXPECT_EQ(storedValue(store.toStdString(), PROJECTS_KEY), listBefore);
}

// A window killed holds the store no longer, whichever runtime folder the next start has;
// the one that took it over is then found from the first's folder too.
TEST(StoreStartup, AKilledWindowsStoreIsTakenOverFromAnotherRuntimeFolder) {
    QTemporaryDir dir;
    QTemporaryDir runtime;
    QTemporaryDir otherRuntime;
    ASSERT_TRUE(dir.isValid() && runtime.isValid() && otherRuntime.isValid());
    const QString store = dir.filePath("store.sqlite3");
    App first(store, {.runtimeDir = runtime.path()});
    ASSERT_TRUE(first.waitUntilStored(store.toStdString())) << first.errors();
    first.process().kill();
    ASSERT_TRUE(first.process().waitForFinished(5000));

    App second(store, {.runtimeDir = otherRuntime.path()});
    QElapsedTimer waited;
    waited.start();
    while (second.running() && holderPid(store.toStdString()) != second.process().processId() &&
           waited.elapsed() < 20000) {
        QThread::msleep(100);
    }
    ASSERT_EQ(holderPid(store.toStdString()), second.process().processId()) << second.errors();
    EXPECT_EQ(second.output(), "");

    App third(store, {.runtimeDir = runtime.path()});
    ASSERT_TRUE(third.process().waitForFinished(20000));
    EXPECT_EQ(third.process().exitCode(), 0) << third.errors();
    EXPECT_EQ(third.output(), handedOver(store));
    EXPECT_TRUE(second.running());
}

// A window no hand-over reaches (on another machine, a network home; or here, in a runtime
// folder this user cannot reach) cannot be asked to come forward: the start is refused while
// that window lives, and nothing is written.
TEST(StoreStartup, AStoreHeldWhereNoHandOverReachesIsRefused) {
    QTemporaryDir dir;
    QTemporaryDir runtime;
    ASSERT_TRUE(dir.isValid() && runtime.isValid());
    const StoreHolder here =
        thisProcess(dir.filePath("no-socket").toStdString(), QDateTime::currentMSecsSinceEpoch());
    StoreHolder elsewhere = here;
    elsewhere.machine = "another machine";
    elsewhere.hostName = "lab-pc-7";
    elsewhere.pid = 4242;
    StoreHolder unreachable = here;  // the test's own parent: running, and answering nowhere
    unreachable.pid = ::getppid();
    unreachable.started = processStart(unreachable.pid).value_or("");
    struct Case {
        const char* name;
        StoreHolder holder;
        std::string refusal;  // after the store's path
    };
    const Case cases[] = {
        {"another machine", elsewhere,
         " open (process 4242 on lab-pc-7); close it there and start again\n"},
        {"this machine, unreachable", unreachable,
         " open and does not answer; close it and start again\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string store = dir.filePath(c.name).toStdString() + ".sqlite3";
        {
            // The file as this start sees it while the holder has it open.
            const std::string there = store + ".there";
            auto kv = SqliteKeyValueStore::open(there);
            ASSERT_TRUE(kv.ok());
            ASSERT_FALSE(kv.value()->hold(c.holder).value().has_value());
            fs::copy_file(there, store);
        }
        const std::string before = testing::contentsOf(store);
        App app(QString::fromStdString(store), {.runtimeDir = runtime.path()});
        ASSERT_TRUE(app.process().waitForFinished(20000));
        EXPECT_EQ(app.process().exitCode(), 1);
        EXPECT_EQ(app.errors(),
                  "Voltaro: the application failed to run: another Voltaro has "
                  "the store " +
                      store + c.refusal);
        EXPECT_TRUE(testing::contentsOf(store) == before);
    }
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

    App reader(QString::fromStdString(store), {.asNobody = true});
    EXPECT_TRUE(reader.said("Voltaro: the store " + store +
                            " can only be read (the file is write-protected); changes will not "
                            "be saved"))
        << reader.errors();
    EXPECT_TRUE(comesForward(QString::fromStdString(store), {.asNobody = true})) << reader.errors();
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
        ASSERT_TRUE(owner.waitUntilStored(store)) << owner.errors();
    }
    const auto list = storedValue(store, PROJECTS_KEY);
    ASSERT_TRUE(list.has_value());
    {
        std::ofstream filler(disk + "/filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size())) {
        }
    }
    App reader(QString::fromStdString(store));
    const bool saidSo =
        reader.said("Voltaro: the store " + store + " can only be read (the disk is full");
    const bool up = comesForward(QString::fromStdString(store));
    const std::string errors = reader.errors();
    reader.process().kill();
    reader.process().waitForFinished(5000);
    EXPECT_EQ(storedValue(store, PROJECTS_KEY), list);
    ::umount2(disk.c_str(), MNT_DETACH);
    EXPECT_TRUE(saidSo) << errors;
    EXPECT_TRUE(up) << errors;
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
    const std::string notice = "Voltaro: the journal of the store " + store +
                               " was damaged (a truncated frame); a copy was kept as " + store +
                               "-wal.damaged-";
    EXPECT_TRUE(app.said(notice)) << app.errors();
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
