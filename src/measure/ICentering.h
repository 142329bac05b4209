#pragma once

namespace vsm {

// Automatic centering as the measurement thread runs it, inside its own cycle
// (measuring state 3 while a centering runs). Measurement thread only.
class ICentering {
  public:
    virtual ~ICentering() = default;
    // 1 when time, temperature or field have moved past their thresholds since
    // the last centering, else 0.
    virtual int CenteringDue() = 0;
    // Runs the automatic re-centering: 0 success (also when it is off).
    virtual int Recenter() = 0;
    // Above 0 while a locate waits for the measurement thread.
    virtual int LocatePending() const = 0;
    // Runs that locate: 0 success (also when none waits).
    virtual int RunPendingLocate() = 0;
    // The bottom position of the last touchdown, NO_VALUE when none; cleared
    // by taking it (it goes into the next computed measurement's comment).
    virtual double TakePendingTouchdownPosition() = 0;
};

}  // namespace vsm
