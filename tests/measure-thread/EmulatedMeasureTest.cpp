// Measurement runs against the emulated detection module on the virtual bus,
// through the real TVsm, the moment computation and the data-line format, on
// the virtual clock. The motor is the fake's, moving the emulated rod.

#include <gtest/gtest.h>

#include <cmath>

#include "measure/CanMeasureModules.h"
#include "measure/ComputeResults.h"
#include "measure/DataFileFormat.h"
#include "tests/can/TVsmFixture.h"
#include "tests/measure-thread/FakeInstrument.h"
#include "tests/support/TestSupport.h"

namespace vsm::test {
namespace {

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
    void LowerAndStopMotor() override {}
    int MotorReset() override { return 0; }

    int VsmRead(int p, double& v) override { return rig_.vsm->ReadSDO(p, v); }
    int VsmWrite(int p, double v) override { return rig_.vsm->SendSDO(p, v); }
    int VsmSetGain(int g, bool& n) override { return rig_.vsm->SetGain(g, n); }
    int VsmSetOscillation(double f) override { return rig_.vsm->SetOscillation(f); }
    int VsmEnablePDOs(bool e) override { return rig_.vsm->EnablePDOs(e); }
    int VsmCompletionState(int& state) override {
        double ready = 0;
        const int rc = rig_.vsm->ReadSDO(VsmParam::NewBlock, ready);
        state = int(ready);
        return rc;
    }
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
    ComputedOutput(TSystemData& sd, TCalibrationRecords& cal)
        : moment{sd, cal, comments, 0, {}}, line{Platform::Cryx, sd, false} {}
    int ComputeResults(TVsmMeasurement& m) override { return vsm::ComputeResults(m, moment); }
    std::string FormatDataLine(TVsmMeasurement& m) override {
        last = {m.fMeasureData.fField, m.fMeasureResults.fMoment, m.fMeasureData.fGain,
                m.fMeasureData.fFrequency};
        return vsm::FormatDataLine(m, line, readings);
    }
    int AppendDataLine(bool, const std::string& text) override {
        lines.push_back(last);
        texts.push_back(text);
        if (onLine) onLine(lines.size());
        return 0;
    }
    TMomentComments comments;
    TMomentContext moment;
    TDataLineContext line;
    NoReadings readings;
    FakeOutput::Line last{};
    std::vector<FakeOutput::Line> lines;
    std::vector<std::string> texts;
    std::function<void(std::size_t)> onLine;
};

class EmulatedMeasure : public ::testing::Test, public VsmRig {
  protected:
    // emu rms of a 1 s average
    static constexpr double kNoise = 1e-5;

    void Start(double chi, double noise = kNoise) {
        sim::SampleDescription sample = Linear(chi);
        sample.noise = noise;
        // An image ratio of 1 makes the image factor 1 at any conductivity.
        cal.Coil.ImageRatio = 1;
        cal.Coil.ImageMean = 1;
        cal.Coil.ImageRRR = 50;
        AddModule(ExampleConfig(), sample);
        CentreRod(0, 40);
        Open();
        ASSERT_EQ(vsm->Initialize(8), 0);
        sd.AutoReset = 1;
        controller.field = environment.FieldOe();
        parts.controller = &controller;
        parts.modules = &modules;
        parts.systemData = &sd;
        parts.calibration = &cal;
        parts.output = &output;
        runner.Attach(parts);
    }
    void Serve(const MeasureRequest& r) {
        runner.Request(r, false);
        runner.ServeStartRequests();
    }
    static MeasureRequest Continuous() {
        MeasureRequest r;
        r.MeasureType = 0;
        r.Duration = 1;
        r.Frequency = 40;
        r.Amplitude = 2;
        r.AutorangeMode = 2;
        return r;
    }
    bool Said(const std::string& text) const {
        const auto t = StatusTexts(recorder);
        return std::find(t.begin(), t.end(), text) != t.end();
    }

    FakeModules motor{clock};
    RigModules modules{*this, motor};
    FakeController controller{clock};
    ComputedOutput output{sd, cal};
    MeasureControl control;
    MeasureParts parts;
    MeasureRunner runner{clock, status, run, control, [] { return false; }};
};

TEST_F(EmulatedMeasure, AContinuousMeasurementOfALinearSampleGivesChiTimesField) {
    Start(2e-5);
    output.onLine = [&](std::size_t n) {
        if (n >= 5) control.CancelRequest = true;
    };
    Serve(Continuous());
    ASSERT_EQ(output.lines.size(), 5u) << ::testing::PrintToString(StatusTexts(recorder));
    const double expected = 2e-5 * environment.FieldOe();
    for (const auto& l : output.lines) {
        EXPECT_EQ(l.field, 1000);
        EXPECT_NEAR(l.moment, expected, 5 * kNoise);
        EXPECT_EQ(l.frequency, 40);
    }
    EXPECT_TRUE(Said("Measure cancelled by user"));
}

TEST_F(EmulatedMeasure, ASmallSignalMovesTheModuleToAMoreSensitiveRange) {
    Start(2e-9, 0);
    output.onLine = [&](std::size_t n) {
        if (n >= 3) control.CancelRequest = true;
    };
    Serve(Continuous());
    ASSERT_EQ(output.lines.size(), 3u);
    EXPECT_GT(output.lines.back().gain, 0);
    EXPECT_NEAR(output.lines.back().moment, 2e-6, 0.05 * 2e-6);
}

TEST_F(EmulatedMeasure, ASilentModuleIsResetAndMeasuringResumes) {
    Start(2e-5);
    output.onLine = [&](std::size_t n) {
        if (n == 2) node->SetSilent(true);
        if (n >= 4) control.CancelRequest = true;
    };
    Serve(Continuous());
    EXPECT_EQ(output.lines.size(), 4u) << ::testing::PrintToString(StatusTexts(recorder));
    EXPECT_EQ(modules.disconnects, 1);
    EXPECT_TRUE(Said("Modules Unable to Communicate, Resetting..."));
    EXPECT_TRUE(Said("VSM Ready"));
    EXPECT_TRUE(Said("Measuring resumed"));
    EXPECT_NEAR(output.lines.back().moment, 2e-2, 5 * kNoise);
}

}  // namespace
}  // namespace vsm::test
