/*
 * Decides when automatic centering is due and carries it out, together with locates left pending
 * for the measurement thread. CenteringDue compares the clock, temperature and field with the
 * reference kept in CenteringState; Recenter renews that reference and then locates. A pending
 * locate travels through the state's atomic kind and flag, which SetPendingLocate sets from any
 * thread. Every locate here runs with the run's measuring state set to 3 and restored afterwards.
 */
#include "positioning/Centering.h"

#include <cmath>

#include "core/RunState.h"
#include "core/SimBit.h"
#include "platform/Clock.h"
#include "positioning/CenteringState.h"
#include "positioning/Positioning.h"

namespace vsm {

TCentering::TCentering(TPositioning& positioning, CenteringState& state, RunState& run,
                       LocateDatafileUpdate updateDatafile)
    : positioning_(positioning),
      state_(state),
      run_(run),
      updateDatafile_(std::move(updateDatafile)) {}

int TCentering::CenteringDue() {
    const AutoCentering a = state_.Auto();
    if (a.mode == 0) return 0;
    // Never due while the controller or the motor module is simulated.
    if ((run_.SimulationFlags.load() & (SimBit::Controller | SimBit::MotorModule)) != 0) return 0;
    const double now = ToMilliseconds(positioning_.Inputs().delay.clock.Now());
    TFields reading{};
    positioning_.ReadCenteringData(reading);
    const double t = positioning_.ReadingTemperature(reading);
    const double h = reading[3];
    const CenteringReference ref = state_.Reference();
    // Example: timeThreshold 30 gives 1,800,000 ms, so with a reference at 0 and now at 1,800,000
    // ms centering is due; a clock still at 0 never triggers.
    if (a.timeThreshold > 0 && now > 0 && now - ref.time >= a.timeThreshold * 60000) return 1;
    // A reading temperature of 0 or below skips this test.
    if (a.temperatureThreshold > 0 && t > 0 &&
        std::abs(t - ref.temperature) >= a.temperatureThreshold)
        return 1;
    if (a.fieldThreshold > 0 && h != NO_VALUE && std::abs(h - ref.field) >= a.fieldThreshold)
        return 1;
    return 0;
}

int TCentering::Recenter() {
    const int mode = state_.Auto().mode;
    if (mode == 0) return 0;
    // The reference moves even when the centering fails: the next attempt
    // waits for a threshold to be crossed again.
    TFields reading{};
    positioning_.ReadCenteringData(reading);
    state_.SetReference(CenteringReference{ToMilliseconds(positioning_.Inputs().delay.clock.Now()),
                                           positioning_.ReadingTemperature(reading), reading[3]});
    return LocateInMeasurement(mode);
}

int TCentering::LocatePending() const {
    return state_.LocatePending.load();
}

int TCentering::RunPendingLocate() {
    if (state_.LocatePending.load() == 0) return 0;
    const int result = LocateInMeasurement(state_.PendingLocateKind.load());
    // Cleared only after the locate returns, so LocatePending reports 1 while it runs.
    state_.LocatePending = 0;
    return result;
}

double TCentering::TakePendingTouchdownPosition() {
    // The exchange hands each touchdown position out once and leaves NO_VALUE behind.
    return state_.PendingTouchdownPosition.exchange(NO_VALUE);
}

void TCentering::SetPendingLocate(int kind) {
    // The kind is stored before the flag, so a reader that sees the flag at 1 also reads this
    // kind.
    state_.PendingLocateKind = kind;
    state_.LocatePending = 1;
}

int TCentering::LocateInMeasurement(int kind) {
    // The previous state is kept so it can be restored after the locate.
    const int measuring = run_.MeasuringState.exchange(3);
    const int result = positioning_.Locate(kind, run_.SampleLocation.load());
    run_.MeasuringState = measuring;
    // The data-file record is written only for a successful locate (result 0).
    if (result == 0 && updateDatafile_) updateDatafile_(kind, run_.SampleLocation.load());
    return result;
}

}  // namespace vsm
