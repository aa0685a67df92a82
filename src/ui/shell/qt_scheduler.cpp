/*
 * Keeps each pending timer in a map by id. An entry leaves when its timer fires or is cancelled,
 * so cancelling a spent or unknown id does nothing.
 */
#include "ui/shell/qt_scheduler.h"

#include <algorithm>
#include <cmath>

#include <QTimer>

namespace voltaro {

QtScheduler::QtScheduler(QObject* parent) : QObject(parent) {}

QtScheduler::~QtScheduler() {
    for (auto& [id, timer] : timers_) delete timer;
}

TimerId QtScheduler::scheduleOnce(double delayMs, std::function<void()> callback) {
    const TimerId id = nextId_++;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // A delay that is not finite counts as 0, and the upper bound fits an int; 0.2 ms rounds up to
    // 1.
    const double clamped = std::isfinite(delayMs) ? std::clamp(delayMs, 0.0, 2.0e9) : 0.0;
    timer->setInterval(static_cast<int>(std::ceil(clamped)));
    connect(timer, &QTimer::timeout, this, [this, id, callback = std::move(callback)]() {
        auto found = timers_.find(id);
        if (found == timers_.end()) return;
        // The timer is still emitting here, so it must not be deleted at once.
        found->second->deleteLater();
        timers_.erase(found);
        // The callback may schedule or cancel further timers.
        callback();
    });
    timers_.emplace(id, timer);
    timer->start();
    return id;
}

void QtScheduler::cancel(TimerId id) {
    auto found = timers_.find(id);
    if (found == timers_.end()) return;
    found->second->stop();
    found->second->deleteLater();
    timers_.erase(found);
}

}  // namespace voltaro
