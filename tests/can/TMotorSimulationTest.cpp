// The motor module's own simulation (the parameter cache is the motor), its
// parameter table, and the emulated instrument's geometry against the example
// calibration.

#include <gtest/gtest.h>

#include <thread>

#include "can/MotorVersion.h"
#include "can/TMotor.h"
#include "config/SettingsFile.h"
#include "core/SimBit.h"
#include "platform/MessageBoxes.h"
#include "platform/StatusSink.h"
#include "tests/can/MotorOnVirtualBus.h"

namespace vsm::test {
namespace {

class TMotorSimulation : public MotorOnVirtualBus {
  protected:
    void SetUp() override {
        run.SimulationFlags = SimBit::MotorModule | SimBit::CanBus;
        Start();
        ASSERT_EQ(module->Initialize(10), 0);
    }
};

TEST_F(TMotorSimulation, Initialize_NamesItselfAndPresetsTheReadings) {
    EXPECT_EQ(module->DeviceName, "Simulating");
    EXPECT_EQ(module->HardwareVersion, "Simulating");
    EXPECT_EQ(module->SoftwareVersion, "Simulating");
    EXPECT_TRUE(sd.MotorCrossover);
    const std::pair<int, double> presets[] = {
        {MotorParam::MeasureCurrent, 0.5}, {MotorParam::DriveCurrent, 0.043},
        {MotorParam::SyncCounter, 128},    {MotorParam::CounterResolution, 10000},
        {MotorParam::Position, 0},         {MotorParam::MeasuredAmplitude, 0},
    };
    for (auto [param, value] : presets) {
        double v = -1;
        EXPECT_EQ(module->ReadSDO(param, v), 0);
        EXPECT_EQ(v, value) << "parameter " << param;
    }
    std::lock_guard lock(traceMutex);
    EXPECT_TRUE(trace.empty()) << "nothing goes on the bus";
}

TEST_F(TMotorSimulation, TheCacheIsTheMotor) {
    // Every parameter gives back what was written last.
    for (int param : {MotorParam::Velocity, MotorParam::CurrentLimit, MotorParam::Kp}) {
        ASSERT_EQ(module->SendSDO(param, 1.25), 0);
        double v = 0;
        ASSERT_EQ(module->ReadSDO(param, v), 0);
        EXPECT_EQ(v, 1.25);
    }
    // Oscillating copies the set frequency and amplitude to their readings.
    ASSERT_EQ(module->SendSDO(MotorParam::Frequency, 40.0), 0);
    ASSERT_EQ(module->SendSDO(MotorParam::Amplitude, 1.5), 0);
    ASSERT_EQ(module->SendSDO(MotorParam::State, MotorState::Oscillating), 0);
    double f = 0, a = 0;
    module->ReadSDO(MotorParam::FrequencyRead, f);
    module->ReadSDO(MotorParam::MeasuredAmplitude, a);
    EXPECT_EQ(f, 40);
    EXPECT_EQ(a, 1.5);
    // A target moves the motor there at once, within the calibrated positions.
    ASSERT_EQ(module->SendSDO(MotorParam::TargetPosition, 80.0), 0);
    double p = 0, readBack = 0;
    module->ReadSDO(MotorParam::Position, p);
    module->ReadSDO(MotorParam::PositionReadBack, readBack);
    EXPECT_EQ(p, cal.MaxPosition);
    EXPECT_EQ(readBack, 80);
    // Off: no vibration; a target no longer moves it.
    ASSERT_EQ(module->SendSDO(MotorParam::State, MotorState::Off), 0);
    module->ReadSDO(MotorParam::FrequencyRead, f);
    module->ReadSDO(MotorParam::MeasuredAmplitude, a);
    EXPECT_EQ(f, 0);
    EXPECT_EQ(a, 0);
    ASSERT_EQ(module->SendSDO(MotorParam::TargetPosition, 10.0), 0);
    module->ReadSDO(MotorParam::Position, p);
    EXPECT_EQ(p, cal.MaxPosition);

    TMotorResults results;
    results.Cycles = 7;
    EXPECT_EQ(module->ReadSDO(MotorParam::ResultBlock, results), 0);
    EXPECT_EQ(results.Cycles, 0) << "an all-zero block";
    EXPECT_EQ(module->Finalize(false), 0);
}

// The host, measurement and locate threads share the module: each transfer
// with its cache entries is one step (a race here is what the thread
// sanitizer run reports).
TEST_F(TMotorSimulation, ThreadsShareTheCacheOneTransferAtATime) {
    auto oscillate = [this](double amplitude) {
        for (int i = 0; i < 2000; ++i) {
            module->SendSDO(MotorParam::Amplitude, amplitude);
            module->SendSDO(MotorParam::State, MotorState::Oscillating);
            double measured = 0;
            module->ReadSDO(MotorParam::MeasuredAmplitude, measured);
            ASSERT_TRUE(measured == 1 || measured == 2) << measured;
        }
    };
    std::thread other(oscillate, 2.0);
    oscillate(1.0);
    other.join();
}

TEST(TMotorParameters, TableAndUnits) {
    // The velocity is written as 17 and read back as 16, from one object.
    const auto written = MotorParameter(17), read = MotorParameter(16);
    ASSERT_TRUE(written && read);
    EXPECT_EQ(written->index, read->index);
    EXPECT_EQ(written->subindex, read->subindex);
    EXPECT_DOUBLE_EQ(ToModuleUnits(*written, 7.5), 0.0075);
    EXPECT_DOUBLE_EQ(FromModuleUnits(*MotorParameter(19), 0.002), 2);
    EXPECT_DOUBLE_EQ(ToModuleUnits(*MotorParameter(24), 0.5), 0.5) << "amperes unscaled";
    EXPECT_FALSE(MotorParameter(7));
    EXPECT_FALSE(MotorParameter(21));
    EXPECT_EQ(MotorParameter(30)->type, SdoType::Domain);
}

TEST(TMotorVersion, ParsesTheTwoDigitNumbersAroundTheDots) {
    struct Case {
        const char* text;
        MotorVersion v;
    };
    const Case cases[] = {
        {"Motor V01.01.10", {1, 1, 10, true}}, {"02.03.04", {2, 3, 4, true}},
        {"1.01.10", {0, 0, 0, false}},  // one character before the first "."
        {"V2.3.4", {0, 0, 0, false}},          {"Motor 020304", {0, 0, 0, false}},
        {"Motor V02.03", {0, 0, 0, false}},  // no second "."
        {"Motor Va2.03.04", {0, 0, 0, false}},
    };
    for (const Case& c : cases) {
        const MotorVersion v = ParseMotorVersion(c.text);
        EXPECT_EQ(v.major, c.v.major) << c.text;
        EXPECT_EQ(v.minor, c.v.minor) << c.text;
        EXPECT_EQ(v.patch, c.v.patch) << c.text;
        EXPECT_EQ(v.parsed, c.v.parsed) << c.text;
    }
}

// The emulated instrument agrees with the example calibration: after a
// touchdown (the holder resting on the chamber bottom) the computed centre
// puts the sample at the coil centre.
class InstrumentGeometryTest : public MotorOnVirtualBus {};

TEST_F(InstrumentGeometryTest, TouchdownThenTheComputedCentrePutsTheSampleAtTheCoilCentre) {
    StatusSink sink;
    HeadlessMessageBoxes boxes;
    SettingsList coil;
    ASSERT_EQ(LoadSettingsFile(std::string(VSM_EXAMPLE_CALIBRATION) + "/VSMCOIL-7781.CFG", coil,
                               {sink, boxes}),
              0);
    double coilCenter = 0, sampleOffset = 0;
    ReadSettingReal(coil, "PROPERTIES:CENTER", coilCenter);
    ReadSettingReal(coil, "PROPERTIES:SAMPLE_OFFSET", sampleOffset);
    const sim::InstrumentGeometry geometry;
    EXPECT_EQ(geometry.coilCentreMm, coilCenter);
    EXPECT_EQ(geometry.sampleOffsetMm, sampleOffset);
    EXPECT_GE(geometry.travelMm, cal.MaxPosition - cal.MinPosition);

    Start();
    ASSERT_EQ(module->Initialize(10), 0);
    // Down onto the chamber bottom, then without current the holder rests on it.
    ASSERT_EQ(module->SendSDO(MotorParam::TargetPosition, 20.0), 0);
    Wait(3000);
    ASSERT_EQ(module->SendSDO(MotorParam::Velocity, cal.TouchdownSlowVelocity), 0);
    ASSERT_EQ(module->SendSDO(MotorParam::TargetPosition, -5.0), 0);
    Wait(20000);
    double current = 0;
    ASSERT_EQ(module->ReadSDO(MotorParam::DriveCurrent, current), 0);
    EXPECT_LT(current, -0.01) << "pushing on the bottom";
    ASSERT_EQ(module->SendSDO(MotorParam::CurrentLimit, 0.0), 0);
    Wait(3500);
    double bottom = 0;
    ASSERT_EQ(module->ReadSDO(MotorParam::Position, bottom), 0);
    ASSERT_EQ(module->SendSDO(MotorParam::TargetPosition, bottom), 0);
    ASSERT_EQ(module->SendSDO(MotorParam::CurrentLimit, cal.TouchdownCurrentLimit), 0);

    const double centre = bottom - (sampleOffset - coilCenter);
    ASSERT_EQ(module->SendSDO(MotorParam::Velocity, cal.TouchdownVelocity), 0);
    ASSERT_EQ(module->SendSDO(MotorParam::TargetPosition, centre), 0);
    Wait(3000);
    const sim::RodState rod = motor->Rod();
    EXPECT_LT(std::abs(geometry.SampleAboveCoilCentreMm(rod.holderHeightMm)), 0.1);
}

}  // namespace
}  // namespace vsm::test
