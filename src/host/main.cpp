// The desktop executable: builds the stores on the SQLite file and opens the one window.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QStandardPaths>
#include <QTimer>

#include "host/app_descriptor.h"
#include "host/single_instance.h"
#include "state/circuit_store.h"
#include "state/history_store.h"
#include "state/sqlite_key_value_store.h"
#include "ui/shell/qt_clock.h"
#include "ui/shell/qt_scheduler.h"
#include "ui/window/main_window.h"
#include "ui/window/open_project_file.h"
#include "ui/window/window_notice.h"
#include "voltaro_version.h"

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

constexpr const char* USAGE =
    "Usage: voltaro [FILE.json]...\n"
    "Opens the Voltaro window: a circuit simulator with a microcontroller sandbox.\n"
    "Each FILE is imported as a project (as My Projects' Import does) and opened; when a\n"
    "window is already open on the store, the files are handed to it.\n\n"
    "Options:\n"
    "  -h, --help     print this help\n"
    "  --version      print the version\n\n"
    "Environment:\n"
    "  VOLTARO_STORE         the store file (default: store.sqlite3 in\n"
    "                        $XDG_DATA_HOME/Voltaro, ~/.local/share/Voltaro if unset)\n"
    "  VOLTARO_API_BASE_URL  the AI backend's address\n";

// --help and --version are answered before a window system is needed.
std::optional<int> answerWithoutWindow(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (arg == "--version") {
            std::printf("voltaro %s\n", voltaro::VOLTARO_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    return std::nullopt;
}

// The project files on the command line (after Qt took its own options), as absolute paths.
QStringList projectFilesOf(const QStringList& arguments) {
    QStringList files;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (!optionsEnded && arg == QStringLiteral("--")) {
            optionsEnded = true;
        } else if (optionsEnded || !arg.startsWith(QLatin1Char('-'))) {
            files.append(QDir::cleanPath(QFileInfo(arg).absoluteFilePath()));
        }
    }
    return files;
}

void sayHandedOver(const std::string& path) {
    std::printf("%s is already open on the store %s; its window was brought forward.\n",
                voltaro::PRODUCT_NAME, path.c_str());
    std::fflush(stdout);
}

[[noreturn]] void refuseUnanswered(const std::string& path) {
    failToRun("another " + std::string(voltaro::PRODUCT_NAME) + " has the store " + path +
              " open and does not answer; close it and start again");
}

// The runtime folder's lock keeps out only the starts that share that folder; the holder
// written into the store keeps out every other login and machine. Returns once this process
// holds the store (none); otherwise hands over to the holder and gives the exit status, or
// refuses.
std::optional<int> holdStore(voltaro::SqliteKeyValueStore& kv, const QString& socket,
                             const std::string& path, const QStringList& files) {
    using namespace voltaro;
    const StoreHolder me = thisProcess(socket.toStdString(), QDateTime::currentMSecsSinceEpoch());
    auto held = kv.hold(me);
    if (!held) {
        std::fprintf(stderr, "%s: the store %s could not be marked as open here (%s)\n",
                     PRODUCT_NAME, path.c_str(), held.error().c_str());
        return std::nullopt;
    }
    if (!held.value()) return std::nullopt;
    const StoreHolder& other = *held.value();
    if (other.machine != me.machine) {
        failToRun("another " + std::string(PRODUCT_NAME) + " has the store " + path + " open (" +
                  describeHolder(other) + "); close it there and start again");
    }
    if (SingleInstance::handOver(QString::fromStdString(other.socket), 5000, files) ==
        SingleInstance::Claim::HandedOver) {
        sayHandedOver(path);
        return 0;
    }
    refuseUnanswered(path);
}

int run(int argc, char** argv) {
    using namespace voltaro;
    if (auto answered = answerWithoutWindow(argc, argv)) return *answered;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(PRODUCT_NAME));
    QApplication::setApplicationVersion(QString::fromUtf8(PRODUCT_VERSION));
    // The desktop entry this window belongs to, for its icon and name in docks and switchers.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.voltaro.Voltaro"));
    QApplication::setWindowIcon(applicationIcon());
    const QStringList files = projectFilesOf(QApplication::arguments());
    // Every text the interface shows is English, and numbers are read and written that way.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const std::string path = defaultStorePath(dataDir.toStdString());
    // Before the store is opened: a second window would write its projects over the first's.
    SingleInstance instance(QString::fromStdString(path));
    switch (instance.claim(5000, files)) {
        case SingleInstance::Claim::First:
            break;
        case SingleInstance::Claim::HandedOver:
            sayHandedOver(path);
            return 0;
        case SingleInstance::Claim::NoAnswer:
            refuseUnanswered(path);
    }
    // A mistyped VOLTARO_STORE must not look like lost work: say that the store is new.
    const bool namedByEnvironment = std::getenv("VOLTARO_STORE") != nullptr;
    const QString storeFolder = QFileInfo(QString::fromStdString(path)).absolutePath();
    const bool newFolder = namedByEnvironment && !QFileInfo(storeFolder).isDir();
    auto kv = SqliteKeyValueStore::open(path);
    if (!kv.ok()) failToRun(kv.error());
    if (!kv.value()->setAsidePath().empty()) {
        std::fprintf(stderr,
                     "%s: the store %s could not be read; it was moved to %s and a new "
                     "store was started\n",
                     PRODUCT_NAME, path.c_str(), kv.value()->setAsidePath().c_str());
    }
    if (!kv.value()->journalDamage().empty()) {
        std::fprintf(stderr, "%s: the journal of the store %s was damaged (%s); %s\n", PRODUCT_NAME,
                     path.c_str(), kv.value()->journalDamage().c_str(),
                     kv.value()->journalSetAsidePath().empty()
                         ? "no copy of it could be kept"
                         : ("a copy was kept as " + kv.value()->journalSetAsidePath()).c_str());
    }
    if (auto status = holdStore(*kv.value(), instance.name(), path, files)) return *status;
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
    if (newFolder) {
        const QString notice =
            QStringLiteral(
                "VOLTARO_STORE names a folder that did not exist, %1: a new, empty "
                "store was created there. Check the name if you expected your work.")
                .arg(storeFolder);
        std::fprintf(stderr, "%s: %s\n", PRODUCT_NAME, notice.toUtf8().constData());
        window.notices()->showNotice(QStringLiteral("store-new-folder"), notice);
    }
    // Other machines cannot see this process: they tell it is alive by this sign.
    QTimer stillHere;
    QObject::connect(&stillHere, &QTimer::timeout,
                     [&kv]() { kv.value()->refreshHold(QDateTime::currentMSecsSinceEpoch()); });
    stillHere.start(int(HOLDER_REFRESH_MS));
    window.restoreSavedGeometry();
    window.showJournalNotice(kv.value()->journalDamage(), kv.value()->journalSetAsidePath());
    window.show();
    for (const QString& file : files) openProjectFile(store, *window.notices(), file);
    instance.listen([&window, &store](const QStringList& handedOver) {
        for (const QString& file : handedOver) openProjectFile(store, *window.notices(), file);
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window.show();
        window.raise();
        window.activateWindow();
    });
    const int status = app.exec();
    window.saveGeometryToStore();
    return status;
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
