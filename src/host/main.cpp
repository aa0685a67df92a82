// The desktop executable: builds the stores on the SQLite file and opens the one window.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QStandardPaths>

#include "host/app_descriptor.h"
#include "host/single_instance.h"
#include "state/circuit_store.h"
#include "state/history_store.h"
#include "state/sqlite_key_value_store.h"
#include "ui/shell/qt_clock.h"
#include "ui/shell/qt_scheduler.h"
#include "ui/window/main_window.h"

namespace {

[[noreturn]] void failToRun(const std::string& reason) {
    std::fprintf(stderr, "%s: the application failed to run: %s\n", voltaro::PRODUCT_NAME,
                 reason.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// Qt reports a window system it cannot reach as a fatal message and would abort; say what
// happened in our words and leave with a failure status instead.
QtMessageHandler previousHandler = nullptr;

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) failToRun(message.toStdString());
    if (previousHandler) previousHandler(type, context, message);
}

QIcon applicationIcon() {
    QIcon icon;
    for (const char* file : voltaro::ICON_FILES) icon.addFile(QString::fromLatin1(file));
    return icon;
}

int run(int argc, char** argv) {
    using namespace voltaro;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(PRODUCT_NAME));
    QApplication::setApplicationVersion(QString::fromUtf8(PRODUCT_VERSION));
    QApplication::setWindowIcon(applicationIcon());
    // Every text the interface shows is English, and numbers are read and written that way.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const std::string path = defaultStorePath(dataDir.toStdString());
    // Before the store is opened: a second window would write its projects over the first's.
    SingleInstance instance(QString::fromStdString(path));
    switch (instance.claim()) {
        case SingleInstance::Claim::First:
            break;
        case SingleInstance::Claim::HandedOver:
            std::printf("%s is already open on the store %s; its window was brought forward.\n",
                        PRODUCT_NAME, path.c_str());
            std::fflush(stdout);
            return 0;
        case SingleInstance::Claim::NoAnswer:
            failToRun("another " + std::string(PRODUCT_NAME) + " has the store " + path +
                      " open and does not answer; close it and start again");
    }
    auto kv = SqliteKeyValueStore::open(path);
    if (!kv.ok()) failToRun(kv.error());
    if (!kv.value()->setAsidePath().empty()) {
        std::fprintf(stderr,
                     "%s: the store %s could not be read; it was moved to %s and a new "
                     "store was started\n",
                     PRODUCT_NAME, path.c_str(), kv.value()->setAsidePath().c_str());
    }
    if (kv.value()->readOnly()) {
        std::fprintf(stderr, "%s: the store %s can only be read (%s); changes will not be saved\n",
                     PRODUCT_NAME, path.c_str(), kv.value()->readOnlyReason().c_str());
    }

    // Declared in this order so that each outlives what uses it.
    QtClock clock;
    QtScheduler scheduler;
    CircuitStore store(*kv.value(), clock, scheduler);
    HistoryStore history;
    MainWindow window(MAIN_WINDOW, store, history, *kv.value(), clock, scheduler);
    window.setAccessibleDescription(QString::fromUtf8(PRODUCT_DESCRIPTION));
    window.showStoreNotices({path, kv.value()->setAsidePath(), kv.value()->readOnlyReason()});
    window.show();
    instance.listen([&window]() {
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window.show();
        window.raise();
        window.activateWindow();
    });
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    previousHandler = qInstallMessageHandler(onQtMessage);
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        failToRun(error.what());
    } catch (...) {
        failToRun("unexpected error");
    }
}
