#pragma once

#include "sim/InstrumentGeometry.h"
#include "sim/RodState.h"

namespace vsm::sim {

// The physical constants of the emulated rod and its drive.
struct RodMechanicsConfig {
    InstrumentGeometry geometry;
    double movingMassKg = 0.0284;   // armature and rod (motor file MASS_ARM, g)
    double forceCoeffNPerA = 6.38;  // motor file FORCE
    double gravity = 9.81;          // m/s^2
    double stiffnessAPerMm = 2.0;   // position loop: current per mm the rod cannot follow
    double amplitudeTimeConstantS = 0.1;
    double fallSpeedMmPerS = 40;  // an unpowered rod sinking to its lowest point
    double stallErrorMm = 0.05;   // a move whose rod lags more than this is stalled
    double ambientC = 25;
    double motorHeatingCPerA2 = 30, motorTimeConstantS = 120;
    double boardHeatingCPerA2 = 8, boardTimeConstantS = 300;
};

// The emulated rod and its drive, in the armature frame: millimetres above
// the bottom end stop (0) up to the travel. No clock of its own: the owner
// advances it.
//
// The drive follows a velocity- and acceleration-limited profile towards its
// target. The rod follows the profile exactly while nothing blocks it and the
// current limit holds the rod's weight; an end stop, the chamber bottom (the
// holder resting on it) or an injected block stops it, and the position loop
// then pushes with a current proportional to the part of the profile it cannot
// follow, up to the limit. The drive current reported is the mean current
// beyond the weight's share: about 0 in free motion (the vibration's current
// averages out), negative pushing down, positive pushing up. A current limit
// below the weight's share lets the rod sink to its lowest point, as does a
// motor switched off.
class RodMechanics {
  public:
    explicit RodMechanics(RodMechanicsConfig config = {});

    // Moves time on by `seconds` in steps of at most a millisecond.
    void Advance(double seconds);

    // --- Commands ---------------------------------------------------------------
    // 0 off, 1 position control, 2 oscillating, 255 set-up. Switching on
    // holds the present position.
    void SetState(int state);
    void SetTarget(double armatureMm);  // starts a move (ignored while off)
    void SetVelocityLimit(double mmPerS) { velocityLimit_ = mmPerS; }
    void SetAccelerationLimit(double mmPerS2) { accelerationLimit_ = mmPerS2; }
    void SetCurrentLimit(double amperes) { currentLimit_ = amperes < 0 ? 0 : amperes; }
    void SetFrequency(double hz) { frequency_ = hz; }
    void SetAmplitude(double mm) { setAmplitude_ = mm < 0 ? 0 : mm; }
    // Fault injection: the rod cannot pass below `low` or above `high`
    // (armature frame), e.g. a jammed rod. Clear with ClearBlock.
    void SetBlock(double lowMm, double highMm);
    void ClearBlock();
    // Switches off where it stands (a motor fault); the rod sinks.
    void ForceOff() { SetState(0); }

    // --- Observations -----------------------------------------------------------
    int State() const { return state_; }
    double ArmatureMm() const { return z_; }
    double CommandMm() const { return command_; }
    double TargetMm() const { return target_; }
    double VelocityLimit() const { return velocityLimit_; }
    double AccelerationLimit() const { return accelerationLimit_; }
    double CurrentLimit() const { return currentLimit_; }
    double Frequency() const { return frequency_; }
    double SetAmplitudeMm() const { return setAmplitude_; }
    // The vibration's peak amplitude as the rod performs it.
    double AmplitudeMm() const { return amplitude_; }
    double DriveCurrentA() const { return driveCurrent_; }
    // The root-mean-square current with the vibration's share.
    double RmsCurrentA() const { return rmsCurrent_; }
    // 0 no move in progress, 1 moving, 2 stalled (until the next target).
    int MoveState() const;
    // What the rod lags behind its command, in position and amplitude.
    double FollowErrorMm() const { return followError_; }
    double MotorTemperatureC() const { return motorTemperature_; }
    double BoardTemperatureC() const { return boardTemperature_; }
    // The weight's share of the current.
    double WeightCurrentA() const;
    const InstrumentGeometry& Geometry() const { return config_.geometry; }
    RodState Rod() const;

  private:
    void Step(double dt);
    void StepProfile(double dt);
    double LowestCentre() const;
    double HighestCentre() const;

    RodMechanicsConfig config_;
    int state_ = 0;
    double z_ = 0;
    double command_ = 0, commandVelocity_ = 0, target_ = 0;
    double velocityLimit_ = 10, accelerationLimit_ = 100, currentLimit_ = 0;
    double frequency_ = 0, setAmplitude_ = 0, amplitude_ = 0;
    double driveCurrent_ = 0, rmsCurrent_ = 0, followError_ = 0;
    bool stalled_ = false;
    double blockLow_ = -1e9, blockHigh_ = 1e9;
    double motorTemperature_, boardTemperature_;
};

}  // namespace vsm::sim
