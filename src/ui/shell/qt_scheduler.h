#pragma once

#include <map>

#include <QObject>

#include "state/scheduler.h"

class QTimer;

namespace voltaro {

// One-shot timers on Qt's event loop, on the thread that owns the scheduler.
class QtScheduler : public QObject, public Scheduler {
    Q_OBJECT
  public:
    explicit QtScheduler(QObject* parent = nullptr);
    ~QtScheduler() override;

    TimerId scheduleOnce(double delayMs, std::function<void()> callback) override;
    void cancel(TimerId id) override;

    std::size_t pendingTimers() const { return timers_.size(); }

  private:
    TimerId nextId_ = 1;
    std::map<TimerId, QTimer*> timers_;
};

}  // namespace voltaro
