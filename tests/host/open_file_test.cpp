// "voltaro FILE.json" with the real program: the file is imported and opened, and a later start
// with another file hands it to the window that has the store.
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "state/circuit_store.h"
#include "state/sqlite_key_value_store.h"
#include "voltaro_version.h"

namespace voltaro {
namespace {

// Opens the store a second time, beside the running program, and reads the project list as raw
// text. A store that cannot be opened, a failed read and a missing key all give an empty string,
// which a search for a name then simply does not find.
std::string storedProjects(const std::string& store) {
    auto kv = SqliteKeyValueStore::open(store);
    if (!kv.ok()) return "";
    auto value = kv.value()->get(PROJECTS_KEY);
    return value.ok() && value.value() ? *value.value() : "";
}

// True once the store's project list names the project, within 20 s.
bool waitForProject(const std::string& store, const std::string& name, QProcess& app) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000 && app.state() == QProcess::Running) {
        // The -wal file is there only once a program has the database open, so this look does not
        // open or create the store before the program does. The quotes around the name make it
        // match a whole JSON string, not part of a longer name.
        if (std::ifstream(store + "-wal") &&
            storedProjects(store).find("\"" + name + "\"") != std::string::npos) {
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

// Writes a version 2 project with one empty circuit, whose id is also the active one. The name
// goes in unescaped, so it must hold no quotes or backslashes. The stream is a temporary, closed
// at the end of its statement, so the file is complete before a program reads it.
std::string projectFile(const QTemporaryDir& dir, const std::string& file,
                        const std::string& name) {
    const std::string path = dir.filePath(QString::fromStdString(file)).toStdString();
    std::ofstream(path) << R"({"version":2,"name":")" << name
                        << R"(","activeCircuitId":"c","circuits":[{"id":"c","name":"Only",)"
                           R"("circuit":{"components":[],"wires":[]}}]})";
    return path;
}

// The offscreen platform lets the window run without a display. The result of the wait is not
// checked here, so callers find out about a failed start from what they look for next.
void start(QProcess& app, const QString& store, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VOLTARO_STORE", store);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    app.setProcessEnvironment(env);
    app.start(VOLTARO_APP_PATH, args);
    app.waitForStarted(10000);
}

TEST(OpenFile, AFileOnTheCommandLineIsImportedAndALaterOneHandedOver) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString store = dir.filePath("store.sqlite3");
    const std::string first = projectFile(dir, "first.json", "Opened First");
    const std::string second = projectFile(dir, "second.json", "Handed Second");

    QProcess window;
    start(window, store, {QString::fromStdString(first)});
    EXPECT_TRUE(waitForProject(store.toStdString(), "Opened First", window))
        << window.readAllStandardError().toStdString();

    // A relative name is the later start's own, resolved before it is handed over.
    QProcess later;
    // Only the later start runs in this folder. The window was started in the test's own, where
    // the bare name second.json would not lead to the file.
    later.setWorkingDirectory(dir.path());
    start(later, store, {"second.json"});
    ASSERT_TRUE(later.waitForFinished(20000));
    EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
    EXPECT_TRUE(waitForProject(store.toStdString(), "Handed Second", window));
    EXPECT_EQ(window.state(), QProcess::Running);
    window.kill();
    window.waitForFinished(5000);
}

TEST(OpenFile, AStoreInAFolderThatDidNotExistIsAnnouncedAsNew) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString store = dir.filePath("misspelt/store.sqlite3");
    QProcess window;
    window.setProcessChannelMode(QProcess::SeparateChannels);
    start(window, store, {});
    QElapsedTimer waited;
    waited.start();
    QByteArray errors;
    while (waited.elapsed() < 20000 && !errors.contains("a new, empty store was created")) {
        // This waits on the current read channel, which is standard output by default, so the 200
        // ms limit is what brings the loop back to standard error. The text is gathered because a
        // message may arrive in pieces.
        window.waitForReadyRead(200);
        errors += window.readAllStandardError();
    }
    EXPECT_TRUE(errors.contains(
        ("VOLTARO_STORE names a folder that did not exist, " + dir.filePath("misspelt")).toUtf8()))
        << errors.toStdString();
    window.kill();
    window.waitForFinished(5000);

    // The folder exists now: the next start says nothing of the kind.
    QProcess again;
    start(again, store, {});
    // Gives the program three seconds to print a notice. The result is ignored, since a window
    // that opened normally is still running then.
    again.waitForFinished(3000);
    EXPECT_FALSE(again.readAllStandardError().contains("did not exist"));
    again.kill();
    again.waitForFinished(5000);
}

TEST(OpenFile, VersionAndHelpNeedNoWindowSystem) {
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // An offscreen setting inherited from the test run would let a window system start after all
    // and hide that these options depend on one.
    env.remove("QT_QPA_PLATFORM");
    app.setProcessEnvironment(env);
    app.start(VOLTARO_APP_PATH, {"--version"});
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_EQ(app.readAllStandardOutput().toStdString(),
              std::string("voltaro ") + VOLTARO_VERSION + "\n");
    app.start(VOLTARO_APP_PATH, {"--help"});
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitCode(), 0);
    // Comparing 23 characters stops inside the file name's extension, so the rest of the help text
    // can change without failing this.
    EXPECT_EQ(app.readAllStandardOutput().left(23).toStdString(), "Usage: voltaro [FILE.js");
}

}  // namespace
}  // namespace voltaro
