/*
 * Serves monotonic milliseconds counted from the clock's construction, and wall milliseconds since
 * the Unix epoch.
 */
#include "ui/shell/qt_clock.h"

#include <QDateTime>

namespace voltaro {

QtClock::QtClock() {
    elapsed_.start();
}

double QtClock::monotonicMs() const {
    return static_cast<double>(elapsed_.nsecsElapsed()) / 1e6;
}

double QtClock::wallMs() const {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch());
}

}  // namespace voltaro
