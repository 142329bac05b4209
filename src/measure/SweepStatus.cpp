/*
 * Decodes the controller's status word into temperature and field states and classifies them for
 * the sweep state machine. It also gives the trace text of each state and the tolerance for
 * reaching a target.
 */
#include "measure/SweepStatus.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/NoValue.h"

namespace vsm {

const char* StateTrace(HysteresisState state) {
    switch (state) {
        case HysteresisState::None:
            return "Starting VsmMeasure - HysteresisState = NONE";
        case HysteresisState::Homing:
            return "HysteresisState = HOMING";
        case HysteresisState::Waiting:
            return "HysteresisState = WAITING";
        case HysteresisState::Measure:
            return "HysteresisState = MEASURE";
        case HysteresisState::NewTarget:
            return "HysteresisState = NEW_TARGET";
        case HysteresisState::Final:
            return "HysteresisState = FINAL";
        case HysteresisState::Done:
            return "HysteresisState = DONE";
        case HysteresisState::Error:
            return "HysteresisState = ERROR";
    }
    // Reached only for a value outside the enum.
    return "HysteresisState = ERROR";
}

SweepStates DecodeSweepStatus(double statusWord, Platform platform) {
    SweepStates s;
    // A word that is zero, negative, NaN or above 32 bits keeps both states at 16; a word below 1
    // truncates to 0 and is caught next.
    if (!(statusWord > 0) || statusWord > 4294967295.0) return s;
    const auto w = static_cast<std::uint32_t>(statusWord);
    if (w == 0) return s;
    // Cryx packs each state in a 4-bit nibble and other platforms use a byte: 0x41 on Cryx and
    // 0x0401 elsewhere both give temperature 1, field 4.
    if (platform == Platform::Cryx) {
        s.temperature = static_cast<int>(w & 0xF);
        s.field = static_cast<int>((w >> 4) & 0xF);
    } else {
        s.temperature = static_cast<int>(w & 0xFF);
        s.field = static_cast<int>((w >> 8) & 0xFF);
    }
    return s;
}

double MeasurementStatus(double startItem, double endItem) {
    if (endItem != NO_VALUE) return endItem;
    if (startItem != NO_VALUE) return startItem;
    return 0;
}

SweepOutcome FieldOutcome(int fieldState, bool nearTarget, bool timedOut, SweepOutcome previous) {
    switch (fieldState) {
        case 1:
        case 4:
            return nearTarget || timedOut ? SweepOutcome::Reached : SweepOutcome::KeepMeasuring;
        case 6:
        case 7:
            return SweepOutcome::Sweeping;
        default:
            break;
    }
    // Faults 9 to 15 end in error; 16 (no status) and the other low codes keep measuring.
    if (fieldState >= 9 && fieldState <= 15) return SweepOutcome::Error;
    if (fieldState > 16) return previous;
    return SweepOutcome::KeepMeasuring;
}

SweepOutcome TemperatureOutcome(int temperatureState, bool reachedWhenStable,
                                SweepOutcome previous) {
    switch (temperatureState) {
        case 1:
            return reachedWhenStable ? SweepOutcome::Reached : SweepOutcome::KeepMeasuring;
        case 2:
        case 5:
        case 6:
            return SweepOutcome::Sweeping;
        case 13:
        case 14:
        case 15:
            return SweepOutcome::Error;
        default:
            break;
    }
    // Unlike the field, temperature codes 9 to 12 keep measuring.
    if (temperatureState > 16) return previous;
    return SweepOutcome::KeepMeasuring;
}

double NearTargetTolerance(double signedChange) {
    // A change of -50 Oe gives 5; a change of 3 gives the floor of 1.
    return std::max(0.1 * std::fabs(signedChange), 1.0);
}

}  // namespace vsm
