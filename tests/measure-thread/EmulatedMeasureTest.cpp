// Measurement runs against the emulated detection module on the virtual bus,
// through the real TVsm, the moment computation and the data-line format, on
// the virtual clock. The motor is the fake's, moving the emulated rod.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/measure-thread/EmulatedRig.h"
#include "tests/support/TestSupport.h"

namespace vsm::test {
namespace {

// Combines gtest with VsmRig, which supplies vsm, node, cal, sd, clock, status, run, recorder and
// environment; the runner drives the real TVsm on the virtual bus.
class EmulatedMeasure : public ::testing::Test, public VsmRig {
  protected:
    // emu rms of a 1 s average
    static constexpr double kNoise = 1e-5;

    // The module is added and the rod centred before Open and Initialize(8), and the runner is
    // attached only after every part points at a member.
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
        // The controller reports the emulation's own field, so each line carries it and the moment
        // is chi times it: at 1000 Oe, 2e-5 gives 2e-2 emu.
        controller.field = environment.FieldOe();
        parts.controller = &controller;
        parts.modules = &modules;
        parts.systemData = &sd;
        parts.calibration = &cal;
        parts.output = &output;
        runner.Attach(parts);
    }
    void Serve(const MeasureRequest& r) {
        // false marks the run as not a sequence's; ServeStartRequests serves it on this thread,
        // and the assertions after Serve rely on the run having ended.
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
    // Declared after motor, which it refers to, because members are built in declaration order.
    RigModules modules{*this, motor};
    FakeController controller{clock};
    // Built from the sd and cal of VsmRig, which as a base exists before this member.
    ComputedOutput output{sd, cal};
    MeasureControl control;
    MeasureParts parts;
    MeasureRunner runner{clock, status, run, control, [] { return false; }};
};

TEST_F(EmulatedMeasure, AContinuousMeasurementOfALinearSampleGivesChiTimesField) {
    Start(2e-5);
    output.onLine = [&](std::size_t n) {
        // Cancel is set in the fifth line's callback, and the run writes no sixth line.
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
    // Zero noise: at 2e-9 the signal is so small that autoranging must raise the gain before the
    // third line, and the moment, 2e-6 emu, must still agree within 5 %.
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
        // Silencing the node at the second line stops the bus from answering; RigModules counts
        // the disconnect, and its ConnectVsm un-silences the node.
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
