#pragma once

namespace vsm {

// The motor objects positioning uses, by their parameter numbers.
namespace MotorParam {
constexpr int State = 8;  // 0 off, 1 position control, 2 oscillating
constexpr int MoveState = 9;
constexpr int Amplitude = 12;
constexpr int Position = 13;
constexpr int Target = 15;  // writing it starts a move
constexpr int VelocityRead = 16;
constexpr int Velocity = 17;
constexpr int MeasuredAmplitude = 19;
constexpr int PositionOn = 22;  // position read-back while the state is 1
constexpr int CurrentLimit = 24;
constexpr int MeasuredPosition = 23;  // position read-back otherwise
constexpr int Current = 27;
}  // namespace MotorParam

// What positioning needs of the motor module: typed parameter access and the
// gentle amplitude change, in millimetres, amperes and hertz. Results are the
// module's: 0 success. Callable from the thread that runs the positioning
// operation; the module serializes its own transfers.
class IPositioningMotor {
  public:
    virtual ~IPositioningMotor() = default;
    virtual int SendSDO(int param, double value) = 0;
    virtual int SendSDO(int param, int value) = 0;
    virtual int ReadSDO(int param, double& value) = 0;
    virtual int ReadSDO(int param, int& value) = 0;
    virtual int SetAmplitude(double amplitude, double rate) = 0;
    // The option simulates the motor: some waits are skipped.
    virtual bool Simulated() const = 0;
};

}  // namespace vsm
