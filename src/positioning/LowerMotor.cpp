/*
 * Two guarded operations on the rod motor: lowering the rod to rest and switching the motor off,
 * and a friction scan that records drive current against position. Each takes the Guard first and
 * returns Busy while another operation holds it. Each clears the locate cancel so that an earlier
 * cancel does not stop it at once, and each uses the motor calibration's speeds and current
 * limits.
 */
#include <cmath>

#include "config/calibration/CalibrationRecords.h"
#include "platform/StatusSink.h"
#include "positioning/CenteringState.h"
#include "positioning/Positioning.h"
#include "positioning/PositioningGuard.h"
#include "positioning/PositioningMotor.h"

namespace vsm {

// Sets the rod down at its lowest point and switches the motor off.
int TPositioning::LowerMotor() {
    Guard guard(*this);
    if (!guard.Held()) {
        in_.status.ShowStatus(StatusLevel::Warning, "A positioning operation is already running");
        return PositioningResult::Busy;
    }
    IPositioningMotor& m = in_.motor;
    const TMotorCalibration& cal = in_.motorCal;
    in_.centering.LocateCancel = false;
    if (in_.stopLockIn) in_.stopLockIn();
    // A real motor gets a second after the lock-in stops; a simulated one goes on at once.
    if (!m.Simulated()) Wait(1000);
    int state = 0;
    int result = m.ReadSDO(MotorParam::State, state);
    // A failed read returns its error. A state of zero or below means the motor is already off, so
    // this returns 0 without moving.
    if (result != 0 || state <= 0) return result;
    if (in_.delay.shuttingDown && in_.delay.shuttingDown())
        in_.status.ShowStatus(StatusLevel::EvenWhileUninstalling,
                              "Lowering and shutting off motor, please wait");
    // Vibration is stopped and left to settle before the touchdown speed and current limit are set
    // for the descent.
    SetAmplitude(0);
    WaitAmplitudeSettled(cal.TouchdownFrequency);
    m.SendSDO(MotorParam::Velocity, cal.TouchdownVelocity);
    m.SendSDO(MotorParam::CurrentLimit, cal.TouchdownCurrentLimit);
    if (!m.Simulated()) {
        Wait(500);
        // Down by a whole travel: it stops at whatever holds the rod.
        Move(-1, ReadPosition() - cal.MaxTravel);
    }
    // The motor is switched off whatever the move did; only this send's result is returned.
    return m.SendSDO(MotorParam::State, 0);
}

// Drives the rod down and up at homing speed without vibration, recording the
// drive current against the position: friction shows as current.
int TPositioning::FrictionScan(std::vector<FrictionPoint>* points) {
    Guard guard(*this);
    if (!guard.Held()) {
        in_.status.ShowStatus(StatusLevel::Warning, "A positioning operation is already running");
        return PositioningResult::Busy;
    }
    IPositioningMotor& m = in_.motor;
    const TMotorCalibration& cal = in_.motorCal;
    in_.centering.LocateCancel = false;
    m.SendSDO(MotorParam::Velocity, cal.HomeVelocity);
    SetAmplitude(0);
    WaitAmplitudeSettled(cal.HomeFrequency);
    m.SendSDO(MotorParam::CurrentLimit, cal.HomeCurrentLimit);
    StartOscillating();
    // The scan starts 1 mm below the top position; if that is not reached, the scan fails.
    if (!Check(Move(0, cal.MaxPosition - 1), MoveExpect::Reach, "Friction scan"))
        return PositioningResult::Failed;

    int result = 0;
    // Each pass sends one target, then samples position and current every 25 ms. It ends when the
    // target is within 0.1 mm, the motor reports the move over, a read fails, a current threshold
    // is crossed or Aborted fires.
    auto pass = [&](int series, double target) {
        result = m.SendSDO(MotorParam::TargetPosition, target);
        while (result == 0 && !Aborted()) {
            Wait(25);
            FrictionPoint p{series, 0, 0};
            result = m.ReadSDO(MotorParam::MeasuredPosition, p.position);
            if (result == 0) result = m.ReadSDO(MotorParam::DriveCurrent, p.current);
            if (result != 0) break;
            if (points) points->push_back(p);
            if (in_.frictionPlot) in_.frictionPlot(p);
            int moveState = 0;
            m.ReadSDO(MotorParam::MoveState, moveState);
            if (std::abs(p.position - target) <= 0.1 || moveState == 0) break;
            // Going down (series 0) stops as soon as the current turns negative. Going up stops
            // above 95% of the homing current limit, e.g. above 0.95 for a limit of 1.
            if (series == 0 ? p.current < 0 : p.current > 0.95 * cal.HomeCurrentLimit) break;
        }
    };
    pass(0, cal.MinPosition + 1);
    // The upward pass runs only after a clean downward one.
    if (result == 0 && !Aborted()) pass(1, cal.MaxPosition - 1);
    // A cancel in either pass holds the rod where it is and returns Failed instead of the read
    // result.
    if (Aborted()) {
        StopWhereItIs();
        in_.status.ShowStatus(StatusLevel::Warning, "Friction scan cancelled");
        return PositioningResult::Failed;
    }
    return result;
}

}  // namespace vsm
