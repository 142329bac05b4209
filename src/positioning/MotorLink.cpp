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
    motor.SetMoveFunction([&motor, &positioning](double margin, int direction, double target) {
        const MoveResult r = positioning.MoveMotor(margin, direction, target);
        // A simulated motor has no stops: its moves against one arrive instead.
        const bool arrived = r.outcome == MoveOutcome::Reached && motor.Simulated();
        return r.Meets(MoveExpect::Stall) || arrived ? 0 : 1;
    });
}

void PositioningFaultActions::RaisePositioningStop() {
    centering_.LocateCancel = true;
}

}  // namespace vsm
