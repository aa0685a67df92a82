// The store's file deleted while the window has it open: a notice says so and offers both
// ways on; saving into the new file puts the open project there and saving goes on.
#include <unistd.h>

#include <filesystem>

#include <QPushButton>

#include "shell_fixture.h"
#include "state/sqlite_key_value_store.h"
#include "ui/window/window_notice.h"

namespace voltaro {
namespace {

namespace fs = std::filesystem;

// Goes through the loss of the store's file once for each choice. The process id in the folder's
// name keeps test runs at the same time apart.
TEST(StoreReplacedNotice, OffersToSaveIntoTheNewFileOrToWorkOnWithoutSaving) {
    const fs::path dir =
        fs::temp_directory_path() / ("voltaro-replaced-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "store.sqlite3").string();
    for (const char* choice : {"Save into the new file", "Keep working read-only"}) {
        SCOPED_TRACE(choice);
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Declared before the store and the window that use it, and therefore destroyed after
        // them.
        auto kv = SqliteKeyValueStore::open(path);
        ASSERT_TRUE(kv) << kv.error();
        ManualClock clock;
        CircuitStore store(*kv.value(), clock, clock);
        HistoryStore history;
        MainWindow window(MAIN_WINDOW, store, history, *kv.value(), clock, clock);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        // On POSIX systems this removes only the name; the open connection keeps its file, so the
        // loss has to be noticed by the program itself.
        fs::remove(path);
        store.addComponent("led", 0, 0);
        // Makes the autosave of the new part due, and that is when the notice appears.
        clock.advance(AUTOSAVE_DELAY_MS);
        WindowNotices* notices = window.notices();
        QPushButton* button = notices->actionButton(QStringLiteral("store-replaced"), choice);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(notices->texts().join(" ").contains("deleted or replaced"));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(notices->actionButton(QStringLiteral("store-replaced"), choice), nullptr);
        EXPECT_FALSE(store.state().storeReplaced);
        const bool saving = std::string(choice) == "Save into the new file";
        // Either choice settles the notice, but working on without saving keeps the error in the
        // state.
        EXPECT_EQ(store.state().persistenceError.has_value(), !saving);
        EXPECT_EQ(fs::exists(path), saving) << "a new file only when asked for";
        EXPECT_EQ(store.state().components->size(), 1u);
    }
    // Both rounds have closed their stores by now, since these live inside the loop.
    fs::remove_all(dir);
}

}  // namespace
}  // namespace voltaro
