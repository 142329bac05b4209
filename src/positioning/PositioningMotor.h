#pragma once

#include "can/MotorParameters.h"

namespace vsm {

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
