// What happened to the user's work shows in the window, whole, until dismissed: a damaged
// store set aside, an unreadable project list kept, a store that can only be read, a
// refused save.
#include <filesystem>
#include <fstream>

#include <QLabel>

#include "shell_fixture.h"
#include "state/sqlite_key_value_store.h"
#include "ui/window/window_notice.h"

namespace voltaro {
namespace {

namespace fs = std::filesystem;

// Gives a test its own directory, named by process id and test name so that concurrent runs do not
// share files. It must be created inside a running test, since current_test_info() is null
// otherwise, and declared before whatever uses the files, so that it is destroyed after them.
struct StoreOnDisk {
    StoreOnDisk() {
        dir = fs::temp_directory_path() /
              ("voltaro-notice-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    ~StoreOnDisk() {
        std::error_code ignored;
        // The error_code overload reports a failed removal instead of throwing, and an exception
        // leaving a destructor would end the process.
        fs::remove_all(dir, ignored);
    }
    fs::path dir;
};

WindowNotices* noticesOf(QWidget* window) {
    return window->findChild<WindowNotices*>(QStringLiteral("windowNotices"));
}

TEST(WindowNoticeTest, ADamagedStoreSetAsideIsNamedInTheWindowUntilDismissed) {
    StoreOnDisk disk;
    const std::string path = (disk.dir / "store.sqlite3").string();
    // The temporary stream is closed at the end of this statement, so all 4096 bytes are on disk
    // before open() reads them. They lack the SQLite header, so the file is not a database.
    std::ofstream(path, std::ios::binary) << std::string(4096, 'x');
    auto kv = SqliteKeyValueStore::open(path);
    ASSERT_TRUE(kv) << kv.error();
    ASSERT_FALSE(kv.value()->setAsidePath().empty());

    ManualClock clock;
    CircuitStore store(*kv.value(), clock, clock);
    HistoryStore history;
    MainWindow window(MAIN_WINDOW, store, history, *kv.value(), clock, clock);
    // The fields are the store path, the set-aside path and the read-only reason. Just one notice
    // is expected below, so the reason must be empty for this writable store.
    window.showStoreNotices({path, kv.value()->setAsidePath(), kv.value()->readOnlyReason()});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    WindowNotices* notices = noticesOf(&window);
    ASSERT_NE(notices, nullptr);
    ASSERT_EQ(notices->texts().size(), 1);
    const QString text = notices->texts().front();
    EXPECT_EQ(text.toStdString(), "Your store file could not be read. It was moved to " +
                                      kv.value()->setAsidePath() +
                                      " and a new store was started; nothing was deleted.");
    EXPECT_TRUE(notices->isVisible());
    // Every word of it on screen: wrapped, not cut.
    auto* label = notices->findChild<QLabel*>(QStringLiteral("noticeText"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->wordWrap());
    // heightForWidth() is the height the wrapped text needs at the label's present width; a
    // smaller label would cut off lines.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));

    QTest::mouseClick(notices->dismissButton(QStringLiteral("store-set-aside")), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(notices->texts().isEmpty());
    EXPECT_FALSE(notices->isVisible());
}

// Within voltaro, testing:: means voltaro::testing, which is why GoogleTest's own namespace is
// written with a leading :: above.
class NoticeShellTest : public testing::ShellTest {};

TEST_F(NoticeShellTest, AnUnreadableProjectListIsSaidToBeKeptWithItsKey) {
    // The bad list has to be in the store before openWindow(), so that it is already there when
    // the window starts up.
    kv.set(PROJECTS_KEY, "{ not a list");
    openWindow();
    const std::string key = std::string(UNREADABLE_PROJECTS_PREFIX) + "1700000000000";
    // The unreadable text must be found under the new key exactly as it was, since the notice
    // promises that nothing was deleted.
    ASSERT_EQ(kv.value(key), "{ not a list");
    const QStringList texts = noticesOf(window.get())->texts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts.front().toStdString(),
              "Your saved project list could not be read. It was kept in the store under \"" + key +
                  "\" and a new project was started; nothing was deleted.");
}

TEST_F(NoticeShellTest, AReadOnlyStoreAndARefusedSaveAreShownWhole) {
    openWindow();
    // Here the set-aside path is empty and a reason is given, the reverse of the damaged store, so
    // this call adds the read-only notice alone.
    window->showStoreNotices({"/data/store.sqlite3", "", "the disk is full (disk I/O error)"});
    // Refusal is switched on only after the window has opened, and the direct call to
    // saveActiveCircuit() makes the save fail at a known point.
    kv.refuse = true;
    store.addComponent("battery", 80, 80);
    store.saveActiveCircuit();
    QApplication::processEvents();

    const QString refusal =
        QStringLiteral("Your work could not be saved: database or disk is full");
    const QStringList texts = noticesOf(window.get())->texts();
    // An ASSERT, because both entries are indexed next; the read-only notice, raised first, comes
    // first.
    ASSERT_EQ(texts.size(), 2) << texts.join("|").toStdString();
    EXPECT_EQ(texts[0].toStdString(),
              "Changes cannot be saved: the store /data/store.sqlite3 can only be read (the "
              "disk is full (disk I/O error)). Your work is shown as it was last saved.");
    EXPECT_EQ(texts[1], refusal);

    // In a narrow window the toolbar's copy is shortened, with the whole text as its tooltip.
    window->resize(640, 600);
    QApplication::processEvents();
    auto* status = window->findChild<QLabel*>(QStringLiteral("statusText"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()), status->width());
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Your work could not be")))
        << status->text().toStdString();
    // Whether the text fits at this width depends on the font, so the ellipsis (U+2026) and the
    // tooltip are required only when it was shortened.
    if (status->text() != refusal) {
        EXPECT_TRUE(status->text().endsWith(QChar(0x2026))) << status->text().toStdString();
        EXPECT_EQ(status->toolTip(), refusal);
    }
    // statusText() returns the full message even when the label shows a shortened one.
    EXPECT_EQ(window->statusText(), refusal);

    // Once saving works again the refusal goes; the read-only notice stays until dismissed.
    kv.refuse = false;
    store.saveActiveCircuit();
    QApplication::processEvents();
    // Two notices become one: a successful save removes only the refusal, and the toolbar's copy
    // is hidden with it.
    EXPECT_EQ(noticesOf(window.get())->texts().size(), 1);
    EXPECT_FALSE(status->isVisible());
}

}  // namespace
}  // namespace voltaro
