/*
 * Adapts VsmRig to IMeasureModules and IMeasurementOutput for the measurement runner. RigModules
 * passes motor calls to FakeModules. After each motor write, oscillation or amplitude change, it
 * copies the fake's amplitude and frequency onto the emulated rod and into the rig's motor record,
 * whatever code the fake returned. Detection-module calls become TVsm SDO reads, writes and result
 * reads. ComputedOutput runs the real moment computation and line format. FormatDataLine must come
 * before AppendDataLine, because the append records the values that the format step captured.
 */
#pragma once

// The measurement thread's instrument over the emulated detection module: the
// fake's motor moving the emulated rod, the real TVsm on the virtual bus, and
// the real moment computation and data-line format.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "measure/CanMeasureModules.h"
#include "measure/ComputeResults.h"
#include "measure/DataFileFormat.h"
#include "tests/can/TVsmFixture.h"
#include "tests/measure-thread/FakeInstrument.h"

namespace vsm::test {

// Motor calls go to the fake, which the rod follows; detection-module calls
// go to the real TVsm on the bus.
class RigModules final : public IMeasureModules {
  public:
    RigModules(VsmRig& rig, FakeModules& motor) : rig_(rig), motor_(motor) {}

    int MotorRead(int p, double& v) override { return motor_.MotorRead(p, v); }
    int MotorWrite(int p, double v) override { return Follow(motor_.MotorWrite(p, v)); }
    int MotorReadResults(TMotorResults& r) override { return motor_.MotorReadResults(r); }
    int MotorSetOscillation(double a, double f) override {
        return Follow(motor_.MotorSetOscillation(a, f));
    }
    int MotorSetAmplitude(double a, double r) override {
        return Follow(motor_.MotorSetAmplitude(a, r));
    }
    int MotorMoveTo(double p) override { return motor_.MotorMoveTo(p); }
    // Stop and reset do nothing here, and MotorMoveTo is not followed, so the rod keeps its last
    // centring.
    void LowerAndStopMotor() override {}
    int MotorReset() override { return 0; }

    int VsmRead(int p, double& v) override { return rig_.vsm->ReadSDO(p, v); }
    int VsmWrite(int p, double v) override { return rig_.vsm->SendSDO(p, v); }
    int VsmSetGain(int g, bool& n) override { return rig_.vsm->SetGain(g, n); }
    int VsmSetOscillation(double f) override { return rig_.vsm->SetOscillation(f); }
    int VsmEnablePDOs(bool e) override { return rig_.vsm->EnablePDOs(e); }
    // The completion state is the NewBlock parameter read as a whole number, and the SDO read's
    // code is passed back as it is.
    int VsmCompletionState(int& state) override {
        double ready = 0;
        const int rc = rig_.vsm->ReadSDO(VsmParam::NewBlock, ready);
        state = int(ready);
        return rc;
    }
    // PDOs are reported as off, and raw-block reads return 1, a nonzero failure code.
    bool VsmPDOsEnabled() const override { return false; }
    int VsmReadPdoResults(TVsmResults& r) override { return rig_.vsm->ReadResults(r); }
    int VsmReadResultRecord(TVsmResults& r) override {
        return rig_.vsm->ReadSDO(VsmParam::ResultBlock, r);
    }
    int VsmReadRawBlock(std::vector<std::uint8_t>&) override { return 1; }
    int VsmReadAdcExtremes(TVsmAdcBuffer& b) override {
        return rig_.vsm->ReadSDO(VsmParam::AdcExtremes, b);
    }
    int VsmReset() override { return 0; }
    // Only counted. The emulated node stays silent until ConnectVsm un-silences it and
    // reinitialises, which succeeds only when Initialize returns 0.
    void DisconnectVsm() override { ++disconnects; }
    bool ConnectVsm() override {
        rig_.node->SetSilent(false);
        return rig_.vsm->Initialize(8) == 0;
    }
    double ResetDelayMs() const override { return 2000; }

    int disconnects = 0;

  private:
    // The rod and the module's idea of the motor follow every motor change.
    int Follow(int rc) {
        // Amplitude reads 0 unless the fake is oscillating, so a stopped motor centres the rod
        // with no vibration.
        const double a = motor_.Amplitude();
        double f = 0;
        motor_.MotorRead(MotorParam::FrequencyRead, f);
        rig_.CentreRod(a, f);
        rig_.motor.amplitude = a;
        rig_.motor.frequency = f;
        return rc;
    }

    VsmRig& rig_;
    FakeModules& motor_;
};

struct NoReadings final : IDataLineReadings {
    double MotorCurrent() override { return 0.5; }
    double MotorTemperature() override { return 30; }
    double MotorHeatsinkTemperature() override { return 30; }
    double MotorBoardTemperature() override { return 30; }
    void MapValues(bool, std::uint32_t, std::array<std::string, 30>&) override {}
};

// The real computation and format; each line's moment and range kept.
struct ComputedOutput final : IMeasurementOutput {
    // comments is declared before moment, so it already exists when moment is built with it.
    ComputedOutput(TSystemData& sd, TCalibrationRecords& cal)
        : moment{sd, cal, comments, 0, {}}, line{Platform::Cryx, sd, false} {}
    int ComputeResults(TVsmMeasurement& m) override { return vsm::ComputeResults(m, moment); }
    std::string FormatDataLine(TVsmMeasurement& m) override {
        // Captured here and pushed only by AppendDataLine, so each append must follow a format of
        // the same measurement.
        last = {m.fMeasureData.fField, m.fMeasureResults.fMoment, m.fMeasureData.fGain,
                m.fMeasureData.fFrequency};
        lastTemperature = m.fMeasureData.fTemperature;
        return vsm::FormatDataLine(m, line, readings);
    }
    int AppendDataLine(bool, const std::string& text) override {
        // onLine runs after all three vectors have grown, so the callback's count includes this
        // line.
        lines.push_back(last);
        temperatures.push_back(lastTemperature);
        texts.push_back(text);
        if (onLine) onLine(lines.size());
        return 0;
    }
    TMomentComments comments;
    TMomentContext moment;
    TDataLineContext line;
    NoReadings readings;
    FakeOutput::Line last{};
    double lastTemperature = 0;
    std::vector<double> temperatures;
    std::vector<FakeOutput::Line> lines;
    std::vector<std::string> texts;
    std::function<void(std::size_t)> onLine;
};

}  // namespace vsm::test
