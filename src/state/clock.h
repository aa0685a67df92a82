#pragma once

namespace voltaro {

// The two clocks the application reads. The Qt host supplies the real ones; tests use
// ManualClock.
class Clock {
  public:
    virtual ~Clock() = default;
    // Milliseconds (with fractions) since an arbitrary start; never goes back.
    virtual double monotonicMs() const = 0;
    // Milliseconds since the Unix epoch.
    virtual double wallMs() const = 0;
};

}  // namespace voltaro
