#pragma once

#include "core/Platform.h"

namespace vsm {

// The sweep state machine's states; each change is traced.
enum class HysteresisState { None, Homing, Waiting, Measure, NewTarget, Final, Done, Error };

// What a measurement taken in MEASURE means for the current target.
enum class SweepOutcome { Error = 0, KeepMeasuring = 1, Reached = 2, Sweeping = 3 };

// The trace text of a state change.
const char* StateTrace(HysteresisState state);

// The controller's temperature and field states from its status word. A word
// of 0 (no status) gives 16 for both.
struct SweepStates {
    int temperature = 16;
    int field = 16;
    // Temperature stable and the magnet stable (persistent or driven).
    bool Stable() const { return temperature == 1 && (field == 1 || field == 4); }
};
SweepStates DecodeSweepStatus(double statusWord, Platform platform);

// The status word of a measurement: the end reading's status item, else the
// start reading's, else 0.
double MeasurementStatus(double startItem, double endItem);

// A field state in MEASURE. `nearTarget` and `timedOut` decide the stable
// states 1 and 4; codes above 16 keep `previous`.
SweepOutcome FieldOutcome(int fieldState, bool nearTarget, bool timedOut, SweepOutcome previous);
// A temperature state in MEASURE. The stable state 1 counts as reached only
// when `reachedWhenStable`: near the target, or after the controller was seen
// to leave the stable state (a controller may say "stable" for a while after a
// new set-point, before it begins to move).
SweepOutcome TemperatureOutcome(int temperatureState, bool reachedWhenStable,
                                SweepOutcome previous);

// How near a measured value must be to its target to count as there: a tenth
// of the set-point's change, at least 1 (Oe or K).
double NearTargetTolerance(double signedChange);

}  // namespace vsm
