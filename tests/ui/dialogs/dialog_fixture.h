#pragma once
// The window on the real SQLite store in a temporary folder, with a manual clock, for the
// dialog tests: open a dialog from its toolbar button, restart on the same file, and save a
// screenshot of the window for people to look at.

#include <memory>
#include <string>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "host/app_descriptor.h"
#include "state/circuit_store.h"
#include "state/history_store.h"
#include "state/manual_clock.h"
#include "state/sqlite_key_value_store.h"
#include "ui/shell/dialog_frame.h"
#include "ui/shell/themes.h"
#include "ui/window/main_window.h"

namespace voltaro::testing {

class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        openStore();
    }
    void TearDown() override {
        window.reset();
        store.reset();
        kv.reset();
        applyTheme("light");
    }

    std::string storePath() const { return dir.filePath("store.sqlite3").toStdString(); }
    void openStore() {
        auto opened = SqliteKeyValueStore::open(storePath());
        ASSERT_TRUE(opened.ok()) << opened.error();
        kv = std::move(opened.value());
        store = std::make_unique<CircuitStore>(*kv, clock, clock);
    }
    void openWindow() {
        window = std::make_unique<MainWindow>(MAIN_WINDOW, *store, history, *kv, clock, clock);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::processEvents();
    }
    // Quits and starts again on the same store file, as a user restarting the program.
    void restart() {
        window.reset();
        store.reset();
        kv.reset();
        applyTheme("light");
        history.clear();
        openStore();
        openWindow();
    }

    DialogFrame* frame(DialogId id) const { return window->dialog(id); }
    // Clicks the toolbar button and returns the dialog's content as T.
    template <typename T>
    T* open(const char* buttonText, DialogId id) {
        QPushButton* button = window->toolbarButton(QString::fromUtf8(buttonText));
        EXPECT_NE(button, nullptr) << buttonText;
        if (!button) return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(window->openDialog(), id);
        return qobject_cast<T*>(frame(id)->content());
    }
    void close(DialogId id) {
        QTest::mouseClick(frame(id)->closeButton(), Qt::LeftButton);
        QApplication::processEvents();
    }

    // Saves the window as it looks now under the build folder's screenshots.
    void screenshot(const QString& name) {
        settle();
        QDir().mkpath(VOLTARO_TEST_OUTPUT_DIR);
        const QString path = QStringLiteral(VOLTARO_TEST_OUTPUT_DIR "/%1-%2.png")
                                 .arg(name, QString::fromStdString(activeTheme()));
        EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
    }

    // Lets posted layout requests and deferred refits run.
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    // Every widget of the box lies inside the frame's visible area or inside a scroll area
    // that can bring it into view: nothing is cut off.
    void expectNothingCut(DialogId id);

    QTemporaryDir dir;
    ManualClock clock;
    std::unique_ptr<SqliteKeyValueStore> kv;
    std::unique_ptr<CircuitStore> store;
    HistoryStore history;
    std::unique_ptr<MainWindow> window;
};

}  // namespace voltaro::testing
