#pragma once

#include <functional>

#include "measure/MeasureModules.h"

namespace vsm {

class TCAN;
class TMotor;
class TVsm;
struct TSystemData;

// What the module classes leave to others: positioning's moves and the
// bring-up's release and reconnection.
struct CanMeasureModulesInputs {
    TCAN& can;
    TMotor& motor;
    TVsm& vsm;
    TSystemData& systemData;
    // The positioning move to a position (mm); 0 success. None: a plain
    // target write.
    std::function<int(double position)> moveTo;
    std::function<void()> lowerAndStopMotor;
    // The bring-up's DisconnectVsm and ConnectVsm (true: "VSM Ready").
    std::function<void()> disconnect;
    std::function<bool()> connect;
    double resetDelayMs = 2000;
};

// The measurement thread's modules over the real module classes on the bus.
class CanMeasureModules final : public IMeasureModules {
  public:
    explicit CanMeasureModules(CanMeasureModulesInputs in) : in_(std::move(in)) {}

    int MotorRead(int param, double& value) override;
    int MotorWrite(int param, double value) override;
    int MotorReadResults(TMotorResults& results) override;
    int MotorSetOscillation(double amplitude, double frequency) override;
    int MotorSetAmplitude(double amplitude, double rate) override;
    int MotorMoveTo(double position) override;
    void LowerAndStopMotor() override;
    int MotorReset() override;

    int VsmRead(int param, double& value) override;
    int VsmWrite(int param, double value) override;
    int VsmSetGain(int gain, bool& newGain) override;
    int VsmSetOscillation(double frequency) override;
    int VsmEnablePDOs(bool enable) override;
    int VsmCompletionState(int& state) override;
    bool VsmPDOsEnabled() const override;
    int VsmReadPdoResults(TVsmResults& results) override;
    int VsmReadResultRecord(TVsmResults& results) override;
    int VsmReadRawBlock(std::vector<std::uint8_t>& block) override;
    int VsmReadAdcExtremes(TVsmAdcBuffer& buffer) override;
    int VsmReset() override;

    void DisconnectVsm() override;
    bool ConnectVsm() override;
    double ResetDelayMs() const override { return in_.resetDelayMs; }

  private:
    CanMeasureModulesInputs in_;
};

}  // namespace vsm
