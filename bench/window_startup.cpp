// Times the window on a store file the way the desktop program builds it: the import of a
// project file into the open window (read, import, open it, as `voltaro FILE` and My
// Projects' Import followed by Open do), and the start-up until the canvas has painted the
// first solved tick. Then, for TICKS more ticks, a 1 ms probe timer measures how long the
// event loop is held at a time: the gaps that hold a tick, and the longest gap of all. The
// probe starts only after the first painted tick, so it does not slow the start-up.
//
//   window_startup import FILE STORE [TICKS]   the window on STORE, then FILE imported and opened
//   window_startup start STORE [TICKS]         the window on STORE as it is
//
// Prints one JSON line of milliseconds since main() was entered ("...AtMs") or durations
// ("...Ms"), and "monotonicStartMs" (CLOCK_MONOTONIC at main()) so that a caller can add
// the process's own start. A build with the window's openProjectFile imports through it, and
// "importMs" is its whole call; an older one reads, imports and opens in three steps.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLocale>
#include <QTimer>
#include <QWidget>

#include "host/app_descriptor.h"
#include "state/circuit_store.h"
#include "state/history_store.h"
#include "state/sqlite_key_value_store.h"
#include "ui/shell/qt_clock.h"
#include "ui/shell/qt_scheduler.h"
#if __has_include("ui/window/main_window.h")
#include "ui/window/main_window.h"
#else
#include "ui/shell/main_window.h"
#endif
#if __has_include("ui/window/open_project_file.h")
#include "ui/window/open_project_file.h"
#include "ui/window/window_notice.h"
#define VOLTARO_OPEN_PROJECT_FILE 1
#endif

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point START = Clock::now();

double sinceStart() {
    return std::chrono::duration<double, std::milli>(Clock::now() - START).count();
}

// Paints the canvas itself, so that the time after the paint is known, not only its start.
class PaintTimer : public QObject {
  public:
    std::vector<double> paintsMs;  // duration of each paint
    std::vector<double> endsAtMs;  // when each ended

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || inside_) return false;
        const double begin = sinceStart();
        inside_ = true;
        QCoreApplication::sendEvent(watched, event);
        inside_ = false;
        const double end = sinceStart();
        paintsMs.push_back(end - begin);
        endsAtMs.push_back(end);
        if (onPainted) onPainted(end);
        return true;
    }

  public:
    std::function<void(double)> onPainted;

  private:
    bool inside_ = false;
};

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double largest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

std::string listed(const std::vector<double>& values) {
    std::string text;
    for (double value : values) {
        char number[32];
        std::snprintf(number, sizeof number, "%s%.1f", text.empty() ? "" : ", ", value);
        text += number;
    }
    return text;
}

int usage() {
    std::fputs(
        "usage: window_startup import FILE STORE [TICKS]\n"
        "       window_startup start STORE [TICKS]\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace voltaro;
    const double monotonicStartMs =
        std::chrono::duration<double, std::milli>(START.time_since_epoch()).count();
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool importing = mode == "import";
    if ((!importing && mode != "start") || argc < (importing ? 4 : 3)) return usage();
    const std::string file = importing ? argv[2] : "";
    const std::string storePath = importing ? argv[3] : argv[2];
    const int extra = importing ? 4 : 3;
    const int ticks = argc > extra ? std::max(0, std::atoi(argv[extra])) : 10;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(PRODUCT_NAME));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto kv = SqliteKeyValueStore::open(storePath);
    if (!kv.ok()) {
        std::fprintf(stderr, "window_startup: %s\n", kv.error().c_str());
        return 1;
    }
    const double storeOpenAtMs = sinceStart();

    QtClock clock;
    QtScheduler scheduler;
    CircuitStore store(*kv.value(), clock, scheduler);
    HistoryStore history;
    MainWindow window(MAIN_WINDOW, store, history, *kv.value(), clock, scheduler);
    const double builtAtMs = sinceStart();

    // Every tick publishes a new result; opening a circuit clears it.
    int solved = 0;
    std::vector<double> tickEndsAtMs;
    auto unsubscribe = store.subscribe([&](const CircuitState& now, const CircuitState& before) {
        if (now.solveResult && now.solveResult != before.solveResult) {
            ++solved;
            tickEndsAtMs.push_back(sinceStart());
        }
    });

    window.show();
    const double shownAtMs = sinceStart();
    double readMs = 0, importMs = 0, openMs = 0;
#ifdef VOLTARO_OPEN_PROJECT_FILE
    // The program's own path for a file it is given; its whole call counts as the import.
    if (importing) {
        const double begin = sinceStart();
        if (!openProjectFile(store, *window.notices(), QString::fromStdString(file))) {
            std::fprintf(stderr, "window_startup: %s was refused\n", file.c_str());
            return 1;
        }
        importMs = sinceStart() - begin;
        solved = 0;
        tickEndsAtMs.clear();
    }
#else
    if (importing) {
        QFile input(QString::fromStdString(file));
        if (!input.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "window_startup: %s could not be read\n", file.c_str());
            return 1;
        }
        const QByteArray bytes = input.readAll();
        const double read = sinceStart();
        readMs = read - shownAtMs;
        auto id = store.importProject(std::string_view(bytes.constData(), bytes.size()));
        const double imported = sinceStart();
        importMs = imported - read;
        if (!id) {
            std::fprintf(stderr, "window_startup: %s was refused\n", file.c_str());
            return 1;
        }
        store.switchProject(*id);
        openMs = sinceStart() - imported;
        solved = 0;
        tickEndsAtMs.clear();
    }
#endif
    const double importedAtMs = sinceStart();

    auto* canvas = window.findChild<QWidget*>(QStringLiteral("canvas"));
    if (!canvas) {
        std::fputs("window_startup: the window has no canvas\n", stderr);
        return 1;
    }
    PaintTimer paints;
    canvas->installEventFilter(&paints);

    double firstPaintAtMs = -1, firstTickedFrameAtMs = -1;
    std::size_t tickedPaint = 0;  // which paint showed the first tick
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    double lastBeat = 0;
    int solvedAtBeat = 0;
    std::vector<double> tickGapsMs, otherGapsMs;
    auto report = [&]() {
        probe.stop();
        std::printf(
            "{\"mode\": \"%s\", \"parts\": %zu, \"monotonicStartMs\": %.3f, "
            "\"storeOpenAtMs\": %.3f, \"windowBuiltAtMs\": %.3f, \"shownAtMs\": %.3f, "
            "\"readMs\": %.3f, \"importMs\": %.3f, \"openMs\": %.3f, \"importedAtMs\": %.3f, "
            "\"firstPaintAtMs\": %.3f, \"firstTickAtMs\": %.3f, \"firstTickedFrameAtMs\": %.3f, "
            "\"firstTickedPaintMs\": %.3f, \"ticks\": %d, \"tickGapMedianMs\": %.3f, "
            "\"tickGapMaxMs\": %.3f, \"otherGapMaxMs\": %.3f, \"paintMedianMs\": %.3f, "
            "\"paintsMs\": [%s]}\n",
            mode.c_str(), store.state().components->size(), monotonicStartMs, storeOpenAtMs,
            builtAtMs, shownAtMs, readMs, importMs, openMs, importedAtMs, firstPaintAtMs,
            tickEndsAtMs.empty() ? -1.0 : tickEndsAtMs.front(), firstTickedFrameAtMs,
            paints.paintsMs.empty() ? 0.0 : paints.paintsMs[tickedPaint], int(tickGapsMs.size()),
            median(tickGapsMs), largest(tickGapsMs), largest(otherGapsMs), median(paints.paintsMs),
            listed(paints.paintsMs).c_str());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    };
    QObject::connect(&probe, &QTimer::timeout, [&]() {
        const double now = sinceStart();
        (solved != solvedAtBeat ? tickGapsMs : otherGapsMs).push_back(now - lastBeat);
        lastBeat = now;
        solvedAtBeat = solved;
        if (int(tickGapsMs.size()) >= ticks) report();
    });
    paints.onPainted = [&](double end) {
        if (firstPaintAtMs < 0) firstPaintAtMs = end;
        if (firstTickedFrameAtMs >= 0 || solved == 0) return;
        firstTickedFrameAtMs = end;
        tickedPaint = paints.paintsMs.size() - 1;
        if (ticks == 0) {
            QTimer::singleShot(0, report);
            return;
        }
        lastBeat = end;
        solvedAtBeat = solved;
        probe.start();
    };
    const int status = app.exec();
    unsubscribe();
    return status;
}
