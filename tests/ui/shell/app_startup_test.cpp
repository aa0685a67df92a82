// The executable as a user starts it: on an empty store it opens and stores its first
// project; when it cannot start it says so and fails.
#include <filesystem>
#include <fstream>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "state/circuit_store.h"
#include "state/sqlite_key_value_store.h"

namespace voltaro {
namespace {

#ifdef VOLTARO_APP_PATH

// The child inherits this process's environment with two values replaced: the store's path, and
// Qt's offscreen platform, which needs no display.
QProcessEnvironment environmentWithStore(const QString& storePath) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VOLTARO_STORE", storePath);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// Opens the store anew on each call and turns a failed open or read into nullopt, so the polling
// loop can treat a store that is not ready like a key not yet written and simply try again.
std::optional<std::string> storedValue(const std::string& path, std::string_view key) {
    auto kv = SqliteKeyValueStore::open(path);
    if (!kv.ok()) return std::nullopt;
    auto value = kv.value()->get(key);
    if (!value.ok()) return std::nullopt;
    return value.value();
}

TEST(AppStartupTest, FirstStartOnAnEmptyStoreStoresItsProject) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString store = dir.filePath("nested/store.sqlite3");

    QProcess app;
    app.setProcessEnvironment(environmentWithStore(store));
    app.start(VOLTARO_APP_PATH, {});
    ASSERT_TRUE(app.waitForStarted(10000));

    std::optional<std::string> projects;
    QElapsedTimer waited;
    waited.start();
    // Ends when the key has a value, when the application exits, or after 20 seconds, whichever
    // comes first.
    while (waited.elapsed() < 20000 && app.state() == QProcess::Running) {
        // Waiting for the file keeps this process from opening the path before the application has
        // created it.
        if (std::filesystem::exists(store.toStdString())) {
            projects = storedValue(store.toStdString(), PROJECTS_KEY);
            if (projects) break;
        }
        QTest::qWait(100);
    }
    // Has to be checked before terminate(), which ends the process on purpose.
    EXPECT_EQ(app.state(), QProcess::Running) << app.readAllStandardError().toStdString();
    app.terminate();
    // terminate() only asks the process to end, so one that ignores it for 5 seconds is killed and
    // then waited for again.
    if (!app.waitForFinished(5000)) app.kill();
    app.waitForFinished(5000);

    ASSERT_TRUE(projects.has_value());
    EXPECT_NE(projects->find("\"Untitled Project\""), std::string::npos);
    EXPECT_NE(projects->find("\"Circuit 1\""), std::string::npos);
}

TEST(AppStartupTest, AStoreThatCannotBeOpenedEndsWithTheFailureMessage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The store's folder would have to be made inside a plain file.
    const QString blocker = dir.filePath("not-a-folder");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // application starts.
    std::ofstream(blocker.toStdString()) << "x";

    QProcess app;
    app.setProcessEnvironment(environmentWithStore(blocker + "/store.sqlite3"));
    app.start(VOLTARO_APP_PATH, {});
    ASSERT_TRUE(app.waitForFinished(20000));
    // An exit code means something only after a normal exit, so a crash is ruled out first.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
    EXPECT_TRUE(errors.contains("Voltaro: the application failed to run: "))
        << errors.toStdString();
}

#endif

}  // namespace
}  // namespace voltaro
