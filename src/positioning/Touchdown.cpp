/*
 * Runs the touchdown and plain move operations of positioning. Each public entry point first takes
 * the re-entrant Guard and answers Busy when another thread holds it, then calls its Guarded
 * variant, which does the work and assumes the guard is held. Touchdown oscillates the rod, moves
 * to a start point and creeps down until the motor stalls on the bottom. It then backs off 5 mm
 * and leaves the sample center, the bottom position, a pending locate record and sometimes a
 * centering reference in the shared centering state.
 */
#include <algorithm>

#include "config/calibration/CalibrationRecords.h"
#include "platform/Clock.h"
#include "platform/NumberFormat.h"
#include "platform/StatusSink.h"
#include "positioning/CenteringState.h"
#include "positioning/Positioning.h"
#include "positioning/PositioningGuard.h"
#include "positioning/PositioningMotor.h"

namespace vsm {

int TPositioning::Touchdown(double& center) {
    // Checked before the guard is taken, so a missing offset is refused even while another
    // operation runs; the center computed after the back-off needs this offset.
    if (in_.coilCal.SampleOffset == NO_VALUE) return PositioningResult::NoSampleOffset;
    Guard guard(*this);
    if (!guard.Held()) {
        in_.status.ShowStatus(StatusLevel::Warning, "A positioning operation is already running");
        return PositioningResult::Busy;
    }
    return TouchdownGuarded(center);
}

// Lowers the rod until the sample holder rests on the chamber bottom; the
// sample sits the sample offset above it.
int TPositioning::TouchdownGuarded(double& center) {
    constexpr const char* kTouchdown = "Touchdown";
    IPositioningMotor& m = in_.motor;
    const TMotorCalibration& cal = in_.motorCal;
    const TCoilCalibration& coil = in_.coilCal;
    // Pending results are cleared first, so a run that fails part way leaves no stale touchdown
    // position or locate record behind.
    in_.centering.ClearPendingLocate();
    in_.centering.PendingTouchdownPosition = NO_VALUE;
    in_.centering.LocateCancel = false;

    m.SendSDO(MotorParam::Velocity, cal.TouchdownVelocity);
    SetAmplitude(cal.TouchdownAmplitude);
    WaitAmplitudeSettled(cal.TouchdownFrequency);
    m.SendSDO(MotorParam::CurrentLimit, cal.TouchdownCurrentLimit);
    StartOscillating();

    // The start is at most 2.5 above MinPosition, or lower if the rod already is: with MinPosition
    // 10 and the rod at 40, start is 12.5.
    const double start = std::min(ReadPosition(), cal.MinPosition + 2.5);
    if (!Check(Move(0, start), MoveExpect::Reach, kTouchdown)) return PositioningResult::Failed;

    m.SendSDO(MotorParam::Velocity, cal.TouchdownSlowVelocity);
    // Because start is capped at MinPosition + 2.5, this works out to start - 5, at least 2.5
    // below MinPosition (12.5 gives 7.5), so the creep is expected to stall before reaching it.
    const double target = start - 5 > cal.MinPosition ? cal.MinPosition - 5 : start - 5;
    // The small margin makes the downward stall detection sensitive.
    const MoveResult creep = MoveMotor(0.01, -1, target);
    // Any outcome but a stall is reported through Check, and oscillation is stopped before
    // failing.
    if (!creep.Meets(MoveExpect::Stall)) {
        Check(creep, MoveExpect::Stall, kTouchdown);
        SetAmplitude(0);
        return PositioningResult::Failed;
    }

    SetAmplitude(0);
    // The settle result is kept: only a 0 here lets the centering reference be set at the end.
    const int settled = WaitAmplitudeSettled(cal.TouchdownFrequency);
    RampCurrentDown(cal.TouchdownCurrentLimit);
    Wait(3500);
    if (Aborted()) {
        // A cancelled result is built so the abort is reported through the same Check path as a
        // failed move.
        Check(MoveResult{1, MoveOutcome::Cancelled}, MoveExpect::Stall, kTouchdown);
        return PositioningResult::Failed;
    }

    const double bottom = ReadPosition();
    // The bottom becomes the motor's target, and it is published before the back-off, so it stays
    // set even if later steps fail.
    m.SendSDO(MotorParam::TargetPosition, bottom);
    in_.centering.PendingTouchdownPosition = bottom;
    if (Tracing()) Trace("Bottom position = " + FormatGeneral(bottom, 5));

    m.SendSDO(MotorParam::Velocity, cal.TouchdownVelocity);
    // Current rises from 10% of the limit in 0.05 steps every 200 ms; the 0.001 tolerance lets the
    // summed value still reach the limit, e.g. 0.05, 0.10 … 0.50 for a limit of 0.5.
    for (double c = 0.1 * cal.TouchdownCurrentLimit; c <= cal.TouchdownCurrentLimit + 0.001;
         c += 0.05) {
        m.SendSDO(MotorParam::CurrentLimit, c);
        Wait(200);
    }

    if (!Check(Move(0, bottom + 5), MoveExpect::Reach, kTouchdown))
        return PositioningResult::Failed;
    // With bottom 10, SampleOffset 30 and CoilCenter 25, center = 10 - (30 - 25) = 5.
    center = bottom - (coil.SampleOffset - coil.CoilCenter);

    TFields reading{};
    ReadCenteringData(reading);
    // Without a controller the record carries NO_VALUE as pressure.
    const double pressure = in_.controller ? in_.controller->ReadPressure() : NO_VALUE;
    const LocateRecord record =
        BuildLocateRecord(TransportAction::Touchdown, center, reading, pressure, false);
    in_.centering.SetPendingLocate(record, in_.formatLine ? in_.formatLine(record) : "");

    // The reference is stamped with the current clock in milliseconds and the reading's
    // temperature.
    if (settled == 0)
        in_.centering.SetReference(CenteringReference{ToMilliseconds(in_.delay.clock.Now()),
                                                      ReadingTemperature(reading), reading[3]});
    return 0;
}

// Same guard pattern as Touchdown, without its sample-offset precondition.
int TPositioning::MoveToPosition(double x) {
    Guard guard(*this);
    if (!guard.Held()) {
        in_.status.ShowStatus(StatusLevel::Warning, "A positioning operation is already running");
        return PositioningResult::Busy;
    }
    return MoveToPositionGuarded(x);
}

int TPositioning::MoveToPositionGuarded(double x) {
    const TMotorCalibration& cal = in_.motorCal;
    in_.centering.LocateCancel = false;
    // Out-of-range targets are clamped: with limits 0..100, a request of 120 moves to 100.
    x = std::clamp(x, cal.MinPosition, cal.MaxPosition);
    in_.motor.SendSDO(MotorParam::Velocity, cal.MoveVelocity);
    return Check(Move(0, x), MoveExpect::Reach, "Move") ? 0 : PositioningResult::Failed;
}

}  // namespace vsm
