#pragma once

#include <cstdint>
#include <vector>

#include "can/MotorParameters.h"
#include "can/ResultBlock.h"
#include "can/TMotorResults.h"
#include "can/VsmAdcBuffer.h"
#include "can/VsmParameters.h"

namespace vsm {

// The motor and detection modules as the measurement thread drives them.
// Results are the modules' codes: 0 success, 6 no CAN card, 3 parameter not
// in the table, else the CAN library's code (10 a retryable time-out).
// Measurement thread only, but for the module reset, which the bring-up
// serializes with the host thread.
class IMeasureModules {
  public:
    virtual ~IMeasureModules() = default;

    virtual int MotorRead(int param, double& value) = 0;
    virtual int MotorWrite(int param, double value) = 0;
    virtual int MotorReadResults(TMotorResults& results) = 0;
    // Starts an oscillation (the motor module's SetOscillation, not at start-up).
    virtual int MotorSetOscillation(double amplitude, double frequency) = 0;
    virtual int MotorSetAmplitude(double amplitude, double rate) = 0;
    // The positioning move to `position` mm.
    virtual int MotorMoveTo(double position) = 0;
    virtual void LowerAndStopMotor() = 0;
    virtual int MotorReset() = 0;

    virtual int VsmRead(int param, double& value) = 0;
    virtual int VsmWrite(int param, double value) = 0;
    // Clamps to the calibrated ranges; `newGain` true when the module's gain
    // was written.
    virtual int VsmSetGain(int gain, bool& newGain) = 0;
    virtual int VsmSetOscillation(double frequency) = 0;
    virtual int VsmEnablePDOs(bool enable) = 0;
    // Whether the window is complete: VSM 10, or while result PDOs are on the
    // state delivered with them. 1 complete, 2 complete with incomplete data.
    virtual int VsmCompletionState(int& state) = 0;
    virtual bool VsmPDOsEnabled() const = 0;
    // The latest block delivered by PDO: 0, or 1 when no new one was waiting.
    virtual int VsmReadPdoResults(TVsmResults& results) = 0;
    // The result record by SDO (modules with crossover).
    virtual int VsmReadResultRecord(TVsmResults& results) = 0;
    // The raw result block of the detection module's node.
    virtual int VsmReadRawBlock(std::vector<std::uint8_t>& block) = 0;
    virtual int VsmReadAdcExtremes(TVsmAdcBuffer& buffer) = 0;
    virtual int VsmReset() = 0;

    // Module reset: releases the modules and brings them up again.
    virtual void DisconnectVsm() = 0;
    // True when the option is ready again ("VSM Ready").
    virtual bool ConnectVsm() = 0;
    // The calibration's wait between releasing and reconnecting, ms.
    virtual double ResetDelayMs() const = 0;
};

}  // namespace vsm
