/*
 * Implements the guarded move. MoveMotor restarts a stopped motor and sends the target. It then
 * polls until the position passes the target, the drive current crosses its cut-off, the motor
 * ends the move, the deadline passes or the move is cancelled, and it classifies that end as a
 * MoveOutcome. MoveTimeout sets the deadline from distance and velocity. RestartMotor brings the
 * motor state back, and StopWhereItIs halts the rod by retargeting it to its present position.
 */
#include "positioning/MoveMotor.h"

#include <algorithm>
#include <cmath>

#include "config/calibration/CalibrationRecords.h"
#include "platform/Clock.h"
#include "platform/NumberFormat.h"
#include "positioning/CenteringState.h"
#include "positioning/Positioning.h"
#include "positioning/PositioningMotor.h"

namespace vsm {

const char* OutcomeText(MoveOutcome outcome) {
    switch (outcome) {
        case MoveOutcome::Reached:
            return "reached its target";
        case MoveOutcome::Stalled:
            return "stalled";
        case MoveOutcome::Ended:
            return "ended short of its target";
        case MoveOutcome::TimedOut:
            return "timed out";
        case MoveOutcome::Cancelled:
            return "was cancelled";
    }
    // Reached only for a value outside the enum.
    return "";
}

double MoveTimeout(double distance, double velocity) {
    // 1.5 times the travel time plus 3 s, capped at 30 s: 10 mm at 5 mm/s gives 10*1000/5*1.5+3000
    // = 6000 ms.
    return std::min(std::abs(distance) * 1000.0 / velocity * 1.5 + 3000.0, 30000.0);
}

namespace {

std::string Num(double v) {
    return FormatGeneral(v, 5);
}

}  // namespace

MoveResult TPositioning::MoveMotor(double margin, int direction, double target) {
    IPositioningMotor& m = in_.motor;
    const TMotorCalibration& cal = in_.motorCal;
    MoveResult r;
    r.simulated = m.Simulated();
    int state = 0;
    r.access = m.ReadSDO(MotorParam::State, state);
    bool noTime = false;
    // A motor reading state 0 is restarted. If it still reads 0, the timeout becomes 0, so the
    // loop checks once and stops.
    if (r.access == 0 && state == 0) {
        RestartMotor(state);
        noTime = state == 0;
    }

    double position = 0;
    r.access = m.ReadSDO(MotorParam::Position, position);
    double s = target - position;
    double d = direction;
    // The direction follows the displacement when none is given or the given one points away from
    // the target. E.g. direction +1, position 10 and target 5 give d = -5, a downward move.
    if (direction == 0 || (direction > 0) != (s > 0)) d = s;
    // Only the timeout uses the clamped displacement; the target sent is not clamped.
    s = std::clamp(s, -cal.MaxTravel, cal.MaxTravel);

    double velocity = 0;
    // A failed or non-positive velocity read falls back to the touchdown velocity, which keeps the
    // timeout's division finite.
    if (m.ReadSDO(MotorParam::VelocityRead, velocity) != 0 || velocity <= 0)
        velocity = cal.TouchdownVelocity;
    double timeoutMs = noTime ? 0 : MoveTimeout(s, velocity);
    r.access = m.SendSDO(MotorParam::TargetPosition, target);
    // A failed target send zeroes the timeout, so the loop polls once and ends.
    if (r.access != 0) timeoutMs = 0;
    Wait(200);
    const Clock& clock = in_.delay.clock;
    const Duration deadline = clock.DeadlineIn(Milliseconds(timeoutMs));
    double limit = 0;
    r.access = m.ReadSDO(MotorParam::CurrentLimit, limit);
    // Upward moves stall when the current exceeds limit minus margin; downward moves stall when it
    // falls below -margin.
    const double cutoff = limit - margin;
    if (Tracing())
        Trace("*UpDn = " + Num(d) + " Timo = " + Num(timeoutMs) + " Vect = " + Num(s) +
              " Velo = " + Num(velocity) + " Targ = " + Num(target) + " MaxC = " + Num(cutoff) +
              " CutC = " + Num(-margin) + " MSta = " + Num(state));

    int code = 3;
    bool cancelled = false;
    // In state 1 the read-back position is polled; otherwise the measured one is.
    const int positionParam =
        state == 1 ? MotorParam::PositionReadBack : MotorParam::MeasuredPosition;
    r.position = position;
    while (true) {
        if (Aborted()) {
            cancelled = true;
            break;
        }
        int moveState = 0;
        // The module's own stall report (move state 2) ends a move as stalled.
        const int stalledCode = d < 0 ? -2 : 2;
        // In linear mode only the module's move state is polled, every 250 ms, with no position or
        // current checks.
        if (cal.LinearMode != 0) {
            r.access = m.ReadSDO(MotorParam::MoveState, moveState);
            if (r.access == 0 && moveState == 0) code = 4;
            if (r.access == 0 && moveState == 2) code = stalledCode;
            if (code != 3 || clock.Now() >= deadline) break;
            Wait(250);
            continue;
        }
        double current = 0;
        r.access = m.ReadSDO(MotorParam::DriveCurrent, current);
        r.access = m.ReadSDO(positionParam, r.position);
        if (Tracing()) Trace(" Posn = " + Num(r.position) + " Curr = " + Num(current));
        if (d > 0) {
            // The 0.1 mm tolerance: going up to 20, a position of 19.95 already counts as reached.
            if (r.position - target + 0.1 > 0)
                code = 1;
            else if (current > cutoff)
                code = 2;
        } else if (d < 0) {
            if (r.position - target - 0.1 < 0)
                code = -1;
            else if (current < -margin)
                code = -2;
        } else if (std::abs(r.position - target) < 0.1) {
            code = 1;  // nowhere to go: there already
        }
        if (code != 3) break;
        r.access = m.ReadSDO(MotorParam::MoveState, moveState);
        if (r.access == 0 && moveState == 0) code = 4;
        if (r.access == 0 && moveState == 2) code = stalledCode;
        if (code != 3 || clock.Now() >= deadline) break;
        Wait(5);
    }
    if (cancelled) {
        StopWhereItIs();
        r.access = 1;
        r.outcome = MoveOutcome::Cancelled;
        return r;
    }

    if (Tracing()) Trace(" Mode = " + std::to_string(code));
    int after = 0;
    // A motor that dropped to state 0 during the move is restarted before the result is built.
    if (m.ReadSDO(MotorParam::State, after) == 0 && after == 0) RestartMotor(after);
    // A stall leaves the target ahead of the rod, so the target is reset to the present position.
    if (code == 2 || code == -2) StopWhereItIs();
    Wait(200);

    r.code = code;
    if (code == 1 || code == -1) {
        r.outcome = MoveOutcome::Reached;
    } else if (code == 2 || code == -2) {
        r.outcome = MoveOutcome::Stalled;
    } else if (code == 4) {
        // The motor ended the move: it got there, or stopped short of it.
        m.ReadSDO(MotorParam::Position, r.position);
        r.outcome =
            std::abs(r.position - target) <= 0.1 ? MoveOutcome::Reached : MoveOutcome::Ended;
    } else {
        // A code still at 3 after the loop means the deadline passed with no other end.
        r.outcome = MoveOutcome::TimedOut;
    }
    return r;
}

void TPositioning::RestartMotor(int& state) {
    IPositioningMotor& m = in_.motor;
    double amplitude = 0;
    m.ReadSDO(MotorParam::Amplitude, amplitude);
    m.SendSDO(MotorParam::State, 1);
    // State 2 follows state 1 only when the amplitude read is nonzero. A failed amplitude read
    // leaves it 0. The state read afterwards tells the caller whether the restart took.
    if (amplitude != 0) m.SendSDO(MotorParam::State, 2);
    m.ReadSDO(MotorParam::State, state);
}

void TPositioning::StopWhereItIs() {
    double position = 0;
    // Nothing is sent when the position read fails.
    if (in_.motor.ReadSDO(MotorParam::Position, position) == 0)
        in_.motor.SendSDO(MotorParam::TargetPosition, position);
}

}  // namespace vsm
