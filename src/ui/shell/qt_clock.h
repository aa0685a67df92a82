#pragma once

#include <QElapsedTimer>

#include "state/clock.h"

namespace voltaro {

// The application's clocks: monotonic time from QElapsedTimer, wall time from QDateTime.
class QtClock : public Clock {
  public:
    QtClock();
    double monotonicMs() const override;
    double wallMs() const override;

  private:
    QElapsedTimer elapsed_;
};

}  // namespace voltaro
