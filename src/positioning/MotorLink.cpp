/*
 * Adapters between the motor module and positioning. TMotorPositioning forwards each motor call
 * unchanged to the TMotor it wraps, and LinkLowerEndMove installs positioning's guarded move as
 * the motor's move function. The fault actions stop a running move by setting the locate cancel
 * that positioning polls.
 */
#include "positioning/MotorLink.h"

#include "can/TMotor.h"
#include "positioning/CenteringState.h"
#include "positioning/Positioning.h"

namespace vsm {

int TMotorPositioning::SendSDO(int param, double value) {
    return motor_.SendSDO(param, value);
}

int TMotorPositioning::SendSDO(int param, int value) {
    return motor_.SendSDO(param, value);
}

int TMotorPositioning::ReadSDO(int param, double& value) {
    return motor_.ReadSDO(param, value);
}

int TMotorPositioning::ReadSDO(int param, int& value) {
    return motor_.ReadSDO(param, value);
}

int TMotorPositioning::SetAmplitude(double amplitude, double rate) {
    return motor_.SetAmplitude(amplitude, rate);
}

bool TMotorPositioning::Simulated() const {
    return motor_.Simulated();
}

void LinkLowerEndMove(TMotor& motor, TPositioning& positioning) {
    // The lambda captures positioning by reference, so positioning must outlive any use of this
    // move function. It returns 0 when the move meets the Stall expectation, and 1 otherwise.
    motor.SetMoveFunction([&positioning](double margin, int direction, double target) {
        return positioning.MoveMotor(margin, direction, target).Meets(MoveExpect::Stall) ? 0 : 1;
    });
}

void PositioningFaultActions::RaisePositioningStop() {
    // Positioning's loops see this flag through Aborted and end their moves as cancelled.
    centering_.LocateCancel = true;
}

}  // namespace vsm
