/*
 * Homes the positioning motor by driving it against its end stops and measuring the travel between
 * them, writing the result into the motor calibration. HomeMotor and QuickTravel take the
 * positioning guard and report Busy when another operation holds it; the Guarded variants do the
 * work. QuickTravelGuarded falls back to HomeMotorGuarded when the rod is not already at the
 * bottom stop. Each phase sets motor parameters, settles the amplitude, moves and checks the
 * move's outcome, and the operation returns Failed on an unexpected outcome or a cancel.
 */
#include <algorithm>
#include <cstdio>

#include "config/calibration/CalibrationRecords.h"
#include "core/RunState.h"
#include "platform/StatusSink.h"
#include "positioning/CenteringState.h"
#include "positioning/Positioning.h"
#include "positioning/PositioningGuard.h"
#include "positioning/PositioningMotor.h"

namespace vsm {

namespace {

constexpr const char* kBusy = "A positioning operation is already running";
constexpr const char* kHoming = "Motor homing";

}  // namespace

int TPositioning::HomeMotor(bool setReference) {
    Guard guard(*this);
    if (!guard.Held()) {
        in_.status.ShowStatus(StatusLevel::Warning, kBusy);
        // Returns before any command reaches the motor.
        return PositioningResult::Busy;
    }
    return HomeMotorGuarded(setReference);
}

// Finds the bottom and the top of the travel. MinPosition and MaxTravel change
// only when both stops were found.
int TPositioning::HomeMotorGuarded(bool setReference) {
    IPositioningMotor& m = in_.motor;
    TMotorCalibration& cal = in_.motorCal;
    // A cancel left over from an earlier operation would otherwise abort this homing at its first
    // check.
    in_.centering.ClearPendingLocate();
    in_.centering.LocateCancel = false;
    // Returns false when Check accepts the move; otherwise stops the motor, except after a
    // cancelled move, and reports failure.
    auto failed = [&](const MoveResult& r, MoveExpect expect) {
        if (Check(r, expect, kHoming)) return false;
        if (r.outcome != MoveOutcome::Cancelled) StopWhereItIs();
        return true;
    };
    // Polled between phases, because a cancel that arrives outside a move is seen only here.
    auto cancelled = [&] {
        if (!Aborted()) return false;
        StopWhereItIs();
        in_.status.ShowStatus(StatusLevel::Warning, std::string(kHoming) + " cancelled");
        return true;
    };

    m.SendSDO(MotorParam::Velocity, cal.TouchdownVelocity);
    SetAmplitude(cal.HomeAmplitude);
    WaitAmplitudeSettled(cal.ScanFrequency);
    m.SendSDO(MotorParam::CurrentLimit, cal.HomeCurrentLimit);
    StartOscillating();
    if (cancelled()) return PositioningResult::Failed;

    // The target of -10 lies below any reachable position, so the move is expected to stall on the
    // bottom stop.
    if (failed(Move(-1, -10), MoveExpect::Stall)) return PositioningResult::Failed;
    SetAmplitude(0);
    WaitAmplitudeSettled(cal.HomeFrequency);
    RampCurrentDown(cal.HomeCurrentLimit);
    // Real hardware waits one second more; both real and simulated motors wait the 3.5 s.
    if (!m.Simulated()) Wait(1000);
    Wait(3500);
    if (cancelled()) return PositioningResult::Failed;
    const double bottom = ReadPosition();

    if (failed(Move(+1, bottom), MoveExpect::Reach)) return PositioningResult::Failed;
    // Ramps the current up from 0 in steps of 0.05 every 200 ms; with HomeCurrentLimit 0.5 the
    // loop runs while c < 0.445, giving 9 steps ending at 0.45, about 1.8 s in all.
    for (double c = 0; c < cal.HomeCurrentLimit - 0.055 && !Aborted();) {
        c += 0.05;
        m.SendSDO(MotorParam::CurrentLimit, c);
        Wait(200);
    }
    if (cancelled()) return PositioningResult::Failed;

    // Lifts 1.5 mm off the bottom before oscillation starts again.
    if (failed(Move(+1, bottom + 1.5), MoveExpect::Reach)) return PositioningResult::Failed;
    SetAmplitude(cal.HomeAmplitude);
    WaitAmplitudeSettled(cal.HomeFrequency);
    StartOscillating();
    Wait(200);
    // The target lies 10 above MaxPosition, so the move is expected to stall on the top stop.
    if (failed(Move(+1, cal.MaxPosition + 10), MoveExpect::Stall)) return PositioningResult::Failed;
    SetAmplitude(0);
    const double top = ReadPosition();
    if (cancelled()) return PositioningResult::Failed;

    bool referenced = false;
    if (setReference) {
        // If the motor reports move state 2 after State 1, it is moved back to the top reading
        // before the position is written.
        m.SendSDO(MotorParam::State, 1);
        Wait(50);
        int moveState = 0;
        if (m.ReadSDO(MotorParam::MoveState, moveState) == 0 && moveState == 2) {
            Move(+1, top);
            Wait(50);
        }
        Wait(50);
        // The coordinates count as shifted only when writing the position returns 0.
        referenced = m.SendSDO(MotorParam::Position, cal.MaxPosition) == 0;
        if (!referenced)
            in_.status.ShowStatus(StatusLevel::Error,
                                  "Cannot set the motor's reference position at the top");
        Wait(50);
        m.SendSDO(MotorParam::State, 2);
    }

    // Example: bottom 2, top 42, MaxPosition 40 gives MaxTravel 40, then MinPosition 0 when
    // referenced or 2 when not, with parking at 39 in both cases.
    cal.MaxTravel = top - bottom;
    // In the new coordinates the top is MaxPosition.
    cal.MinPosition = referenced ? cal.MaxPosition - cal.MaxTravel : bottom;
    // Parked 1 mm below the top, also when the top is not at MaxPosition.
    const MoveResult down =
        Move(-1, std::min(cal.MaxPosition, referenced ? cal.MaxPosition : top) - 1);
    // The measuring current is restored before either result is checked, so it is also restored
    // when parking fails.
    m.SendSDO(MotorParam::CurrentLimit, cal.MeasureCurrentLimit);

    // Only a warning: the operation can still return 0.
    if (cal.MaxTravel < cal.MinTravel) {
        char text[96];
        std::snprintf(text, sizeof text, "Motor travel is less then %.2f mm. Motor may be blocked.",
                      cal.MinTravel);
        in_.status.ShowStatus(StatusLevel::Warning, text);
    }
    if (!Check(down, MoveExpect::Reach, kHoming)) return PositioningResult::Failed;
    return 0;
}

int TPositioning::QuickTravel(double& center) {
    Guard guard(*this);
    if (!guard.Held()) {
        in_.status.ShowStatus(StatusLevel::Warning, kBusy);
        return PositioningResult::Busy;
    }
    return QuickTravelGuarded(center);
}

// Homing that takes the present position for the bottom: first a short move
// down must stall at once, else the motor homes fully.
int TPositioning::QuickTravelGuarded(double& center) {
    IPositioningMotor& m = in_.motor;
    TMotorCalibration& cal = in_.motorCal;
    const TCoilCalibration& coil = in_.coilCal;
    // Unlike full homing, the pending locate record is left as it is.
    in_.centering.LocateCancel = false;
    // Example: MinPosition 2, SampleOffset 30, CoilCenter 10 gives center -18; without a sample
    // offset the present SampleLocation is kept.
    auto centerFromBottom = [&] {
        center = coil.SampleOffset != NO_VALUE
                     ? cal.MinPosition - (coil.SampleOffset - coil.CoilCenter)
                     : in_.run.SampleLocation.load();
    };

    m.SendSDO(MotorParam::Velocity, cal.HomeVelocity);
    m.SendSDO(MotorParam::CurrentLimit, cal.HomeCurrentLimit);
    SetAmplitude(cal.HomeAmplitude);
    WaitAmplitudeSettled(cal.HomeFrequency);
    StartOscillating();
    if (!m.Simulated()) Wait(200);

    const double start = ReadPosition();
    // A 1 mm probe downwards: a stall shows the rod already sits on the bottom stop.
    const MoveResult check = Move(-1, start - 1);
    if (check.outcome == MoveOutcome::Cancelled) {
        Check(check, MoveExpect::Stall, "Quick travel");
        return PositioningResult::Failed;
    }
    // Any outcome other than a stall leads to full homing without setting the reference position.
    if (!check.Meets(MoveExpect::Stall)) {
        in_.status.ShowStatus(StatusLevel::Info,
                              "The sample rod is not at the bottom stop: homing the motor");
        const int homed = HomeMotorGuarded(false);
        // The center is updated only after successful homing.
        if (homed == 0) centerFromBottom();
        return homed;
    }
    const double bottom = ReadPosition();

    if (!Check(Move(+1, cal.MaxPosition + 10), MoveExpect::Stall, "Quick travel"))
        return PositioningResult::Failed;
    SetAmplitude(0);
    WaitAmplitudeSettled(cal.HomeFrequency);
    Wait(500);
    const double top = ReadPosition();
    // Travel of 1 mm or less leaves the calibration unchanged.
    if (top - bottom <= 1) {
        m.SendSDO(MotorParam::CurrentLimit, cal.MeasureCurrentLimit);
        return PositioningResult::TravelTooShort;
    }
    cal.MaxTravel = top - bottom;
    cal.MinPosition = bottom;
    // Parks 1 mm below whichever is lower, the top or MaxPosition.
    const MoveResult down = Move(-1, std::min(cal.MaxPosition, top) - 1);
    // The center is computed before the park result is checked, so it is updated even when parking
    // fails.
    centerFromBottom();
    m.SendSDO(MotorParam::CurrentLimit, cal.MeasureCurrentLimit);
    return Check(down, MoveExpect::Reach, "Quick travel") ? 0 : PositioningResult::Failed;
}

}  // namespace vsm
