#pragma once

namespace vsm::sim {

// What the emulated motor tells the rest of the emulated instrument about its
// rod, in the instrument's own frame (independent of the motor's coordinates,
// which homing redefines). The detection module's emulator reads it.
struct RodState {
    // Height of the sample holder's bottom above the chamber bottom, at the
    // centre of the vibration (mm).
    double holderHeightMm = 0;
    // Peak amplitude of the vibration (mm) and its frequency (Hz); both 0 while
    // the rod does not vibrate.
    double amplitudeMm = 0;
    double frequencyHz = 0;
};

// The emulated motor's side: safe to call from any thread.
class IRodSource {
  public:
    virtual ~IRodSource() = default;
    virtual RodState Rod() const = 0;
};

}  // namespace vsm::sim
