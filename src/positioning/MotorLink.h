#pragma once

#include "can/EmergencyHandler.h"
#include "positioning/PositioningMotor.h"

namespace vsm {

class CenteringState;
class TMotor;
class TPositioning;

// The motor module as positioning drives it.
class TMotorPositioning final : public IPositioningMotor {
  public:
    explicit TMotorPositioning(TMotor& motor) : motor_(motor) {}

    int SendSDO(int param, double value) override;
    int SendSDO(int param, int value) override;
    int ReadSDO(int param, double& value) override;
    int ReadSDO(int param, int& value) override;
    int SetAmplitude(double amplitude, double rate) override;
    bool Simulated() const override;

  private:
    TMotor& motor_;
};

// Gives the motor module positioning's guarded move for the drive to the lower
// end at start-up, which must end against whatever holds the rod.
void LinkLowerEndMove(TMotor& motor, TPositioning& positioning);

// Positioning's part of the motor-fault reaction: a running move stops.
class PositioningFaultActions final : public IMotorFaultActions {
  public:
    explicit PositioningFaultActions(CenteringState& centering) : centering_(centering) {}
    void RaisePositioningStop() override;

  private:
    CenteringState& centering_;
};

}  // namespace vsm
