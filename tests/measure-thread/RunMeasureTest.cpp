// Measurement runs on the manual clock, served on the test's thread, against
// the fake instrument: what a run writes, how it ends, how it recovers.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/RunState.h"
#include "measure/MeasureRunner.h"
#include "platform/Clock.h"
#include "platform/StatusSink.h"
#include "tests/measure-thread/FakeInstrument.h"
#include "tests/support/TestSupport.h"

namespace vsm::test {
namespace {

// Records each display call as text, so tests can check the first call, the last call, or whether
// a call came at all.
struct RecordingDisplay final : IMeasureDisplay {
    std::vector<std::string> calls;
    void ShowRunning() override { calls.push_back("running"); }
    void StopMeasuring(int mode) override { calls.push_back("stop " + std::to_string(mode)); }
    void DisplayResults(const TVsmMeasurement&) override { calls.push_back("results"); }
    void ModulesResetting() override { calls.push_back("resetting"); }
    void ResetFinished(bool ready) override { calls.push_back(ready ? "ready" : "failed"); }
};

class MeasureRun : public ::testing::Test {
  protected:
    MeasureRun() {
        // Auto-advance lets the fake's timed windows pass while a run is served on this thread.
        clock.SetAutoAdvance(true);
        FillCalibration(cal, sd);
        run.SystemReadyState = 0;
        // Reads through the controller's mutex, so setting controller.field changes the sample's
        // moment at the next block.
        modules.field = [this] { return controller.Field(); };
        parts.controller = &controller;
        parts.modules = &modules;
        parts.systemData = &sd;
        parts.calibration = &cal;
        parts.output = &output;
        parts.display = &display;
        runner.Attach(parts);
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
    static MeasureRequest Single() {
        auto r = Continuous();
        r.MeasureType = 1;
        return r;
    }
    // Cancels the run once `n` lines are written.
    void CancelAfterLines(std::size_t n) {
        output.onLine = [this, n](std::size_t count) {
            if (count >= n) control.CancelRequest = true;
        };
    }
    void Serve(const MeasureRequest& r, bool sequenceWaiting = false) {
        // Attaching again on every serve lets a test change parts between runs, as the refusal
        // test does by dropping the modules.
        runner.Attach(parts);
        runner.Request(r, sequenceWaiting);
        runner.ServeStartRequests();
    }
    std::vector<std::string> Texts() const { return StatusTexts(recorder); }
    bool Said(const std::string& text) const {
        const auto t = Texts();
        return std::find(t.begin(), t.end(), text) != t.end();
    }
    std::size_t IndexOf(const std::string& text) const {
        const auto t = Texts();
        // Returns the number of texts when the text is absent, so an order check needs the text to
        // be found first, as the reset test asserts.
        return std::size_t(std::find(t.begin(), t.end(), text) - t.begin());
    }

    ManualClock clock;
    StatusSink status;
    StatusRecorder recorder{status};
    RunState run;
    MeasureControl control;
    TSystemData sd;
    TCalibrationRecords cal;
    FakeModules modules{clock};
    FakeController controller{clock};
    FakeOutput output;
    RecordingDisplay display;
    MeasureParts parts;
    MeasureRunner runner{clock, status, run, control, [] { return false; }};
};

TEST_F(MeasureRun, ContinuousLinearSampleGivesChiTimesFieldUntilCancelled) {
    // 5000 Oe × 1e-4 = 0.5 emu, which is 2 V at the coil; the alternating ±0.2 % noise fits inside
    // the 0.3 % tolerance.
    modules.noise = 0.002;
    controller.field = 5000;
    CancelAfterLines(6);
    Serve(Continuous());
    ASSERT_EQ(output.lines.size(), 6u);
    for (const auto& line : output.lines) {
        EXPECT_EQ(line.field, 5000);
        EXPECT_NEAR(line.moment, modules.chi * 5000, 0.003 * modules.chi * 5000);
        EXPECT_EQ(line.frequency, 40);
    }
    EXPECT_TRUE(Said("Measuring"));
    EXPECT_TRUE(Said("Measure cancelled by user"));
    EXPECT_EQ(run.MeasuringState, 0);
    EXPECT_EQ(display.calls.front(), "running");
    EXPECT_EQ(display.calls.back(), "stop 2");
    // The run clears the cancel request it ended on.
    EXPECT_FALSE(control.CancelRequest);
    // Not a sequence's run: nothing to release.
    EXPECT_EQ(controller.Holdoffs(), 0);
    EXPECT_EQ(modules.motor[MotorParam::State], MotorState::Oscillating);
    // 40 cycles: one second at 40 Hz.
    EXPECT_EQ(modules.vsm[VsmParam::Cycles], 40);
}

TEST_F(MeasureRun, ContinuousCyclesKeepTheirInterval) {
    auto r = Continuous();
    // 10 s between cycles: the line times must be 10000 ms apart, within 100 ms.
    r.Interval = 10;
    std::vector<double> times;
    output.onLine = [&](std::size_t n) {
        times.push_back(ToMilliseconds(clock.Now()));
        if (n >= 3) control.CancelRequest = true;
    };
    Serve(r);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_NEAR(times[1] - times[0], 10000, 100);
    EXPECT_NEAR(times[2] - times[1], 10000, 100);
}

TEST_F(MeasureRun, SingleSequenceMeasurementWritesOneLineAndReleasesOnce) {
    auto r = Single();
    r.Interactive = 0;
    // Non-interactive and waited on by a sequence: one line, then exactly one release, with the
    // waiting flag cleared.
    Serve(r, true);
    EXPECT_EQ(output.lines.size(), 1u);
    EXPECT_EQ(controller.Holdoffs(), 1);
    EXPECT_FALSE(control.SequenceWaiting);
    EXPECT_FALSE(Said("Measure cancelled by user"));
}

TEST_F(MeasureRun, ARunThatEndsAtOnceStillReleasesTheSequenceOnce) {
    auto sweep = Single();
    sweep.Hysteresis = 1;
    sweep.HysteresisType = 3;
    // Lines and holdoffs accumulate across serves, so each refused run adds one holdoff while the
    // line count stays 0 until the plain request.
    Serve(sweep, true);
    EXPECT_TRUE(Said("FORC measurements are not available"));
    EXPECT_EQ(output.lines.size(), 0u);
    EXPECT_EQ(controller.Holdoffs(), 1);

    // A field sweep without its command is refused likewise.
    sweep.HysteresisType = 1;
    Serve(sweep, true);
    EXPECT_TRUE(Said("The sweep's command is missing"));
    EXPECT_EQ(output.lines.size(), 0u);
    EXPECT_EQ(controller.Holdoffs(), 2);

    // A plain request after it is no sweep.
    Serve(Single(), true);
    EXPECT_EQ(output.lines.size(), 1u);
    EXPECT_EQ(controller.Holdoffs(), 3);

    // Without hardware the run is refused, and the sequence released.
    parts.modules = nullptr;
    Serve(Single(), true);
    EXPECT_TRUE(Said("Unable to Setup Hardware for Measurement"));
    EXPECT_EQ(controller.Holdoffs(), 4);
}

TEST_F(MeasureRun, ASequenceMeasurementEndsWithItsSequenceButNotWhenUnknown) {
    auto r = Continuous();
    r.Interactive = 0;
    output.onLine = [&](std::size_t n) {
        // The sequence stopping after the third line ends the run, which is reported with the
        // user-cancel text.
        if (n == 3) controller.sequenceRunning = false;
    };
    Serve(r, true);
    EXPECT_EQ(output.lines.size(), 3u);
    EXPECT_TRUE(Said("Measure cancelled by user"));
    EXPECT_EQ(controller.Holdoffs(), 1);
}

TEST_F(MeasureRun, AutorangeMovesUpOnASmallSignalAndDownOnALargeOne) {
    modules.chi = 1e-7;  // 0.016 % of full scale at range 0
    controller.field = 1000;
    output.onLine = [&](std::size_t n) {
        if (n == 3) modules.chi = 1e-4;  // a thousand times more: railed at range 3
        if (n == 6) control.CancelRequest = true;
    };
    Serve(Continuous());
    ASSERT_EQ(output.lines.size(), 6u);
    // Up to the most sensitive range in two steps, and back down once railed.
    EXPECT_EQ(output.lines[2].gain, 3);
    EXPECT_EQ(output.lines[5].gain, 0);
    // 1e-7 × 1000 Oe = 1e-4 emu before the change; 1e-4 × 1000 Oe = 0.1 emu after it.
    EXPECT_NEAR(output.lines[0].moment, 1e-4, 1e-9);
    EXPECT_NEAR(output.lines[5].moment, 0.1, 1e-6);
    // From 0.016 %, below 0.2 %, the range jumps two at once, then one more. Afterwards it steps
    // down one per railed window: 0.4 V × 10^range is over 2.5 V at ranges 3, 2 and 1, and only
    // 0.4 V at range 0.
    EXPECT_EQ(modules.gainsSet, (std::vector<int>{2, 3, 2, 1, 0}));
    EXPECT_TRUE(Said("Changing to 2.5mV Range"));
    EXPECT_TRUE(Said("Signal exceeded maximum value at 250\xC2\xB5V Range"));
    EXPECT_TRUE(Said("Changing to 250mV Range"));
}

TEST_F(MeasureRun, AlwaysAutorangeReacquiresAtTheNewRangeWithinTheCycle) {
    modules.chi = 1e-7;
    auto r = Single();
    // Unlike the sticky run's jump straight to 2, this mode goes 0 → 1 → 2 → 3.
    r.AutorangeMode = 1;
    Serve(r);
    // One range per window, every window within one cycle, until it stays.
    ASSERT_EQ(output.lines.size(), 1u);
    EXPECT_EQ(output.lines[0].gain, 3);
    EXPECT_EQ(modules.gainsSet, (std::vector<int>{1, 2, 3}));
}

TEST_F(MeasureRun, ARangeTheModuleDidNotTakeIsNotRecorded) {
    modules.chi = 1e-7;
    // Every gain change fails with 5, so the line and runner.fGain both stay at range 0, and the
    // failure is reported.
    modules.refuseGain = true;
    Serve(Single());
    ASSERT_EQ(output.lines.size(), 1u);
    EXPECT_EQ(output.lines[0].gain, 0);
    EXPECT_EQ(runner.fGain, 0);
    EXPECT_TRUE(Said("Unable to change the gain range"));
}

TEST_F(MeasureRun, ARailedSignalInFixedRangeEndsTheRun) {
    auto r = Continuous();
    r.AutorangeMode = 0;
    // Range 3 with the default chi 1e-4 at 1000 Oe puts 400 V on a 2.5 V scale. Fixed range cannot
    // step down, so the run ends after 10 overloaded blocks with no line.
    r.FixedGain = 3;
    Serve(r);
    EXPECT_EQ(output.lines.size(), 0u);
    EXPECT_TRUE(Said("Signal exceeded maximum value at 250\xC2\xB5V Range"));
    EXPECT_TRUE(Said("Error, Unable to Complete Measurement"));
    EXPECT_EQ(modules.blocksTaken, 10);
    EXPECT_EQ(run.MeasuringState, 0);
}

TEST_F(MeasureRun, AModuleThatStopsAnsweringIsResetAndMeasuringResumes) {
    // The third block is still returned; the reset reconnects once, and the run goes on to six
    // lines.
    modules.dieAfterBlocks = 3;
    CancelAfterLines(6);
    Serve(Continuous());
    EXPECT_EQ(output.lines.size(), 6u);
    EXPECT_EQ(modules.connects, 1);
    const std::size_t error = IndexOf("Error, Unable to Complete Measurement");
    const std::size_t resetting = IndexOf("Modules Unable to Communicate, Resetting...");
    const std::size_t ready = IndexOf("VSM Ready");
    const std::size_t resumed = IndexOf("Measuring resumed");
    ASSERT_LT(resumed, Texts().size());
    EXPECT_LT(error, resetting);
    EXPECT_LT(resetting, ready);
    EXPECT_LT(ready, resumed);
    EXPECT_NE(std::find(display.calls.begin(), display.calls.end(), "resetting"),
              display.calls.end());
    // The failure flag is clear again after the successful reset.
    EXPECT_FALSE(control.VsmFailure);
}

TEST_F(MeasureRun, TheFrequencyScanVisitsEveryFrequencyAndEnds) {
    auto r = Continuous();
    // The expected frequencies show what the fields do: 20 to 40 Hz in 10 Hz steps with three
    // lines at each, after which the scan ends the run by itself.
    r.TestModeData = "SCANF,20,40,10,3";
    Serve(r);
    std::vector<double> frequencies;
    for (const auto& l : output.lines) frequencies.push_back(l.frequency);
    EXPECT_EQ(frequencies, (std::vector<double>{20, 20, 20, 30, 30, 30, 40, 40, 40}));
    EXPECT_TRUE(Said("Scanning Frequency 20 Hz to 40 Hz"));
    EXPECT_TRUE(Said("Changing Frequency to 40 Hz"));
    EXPECT_FALSE(Said("Measure cancelled by user"));
}

TEST_F(MeasureRun, AScanWithoutAStepIsRefusedAndTheMeasurementRunsPlain) {
    auto r = Single();
    // A step of 0 is refused, and the request runs as a plain single measurement.
    r.TestModeData = "SCANF,20,40,0,3";
    Serve(r);
    EXPECT_TRUE(Said("Frequency scan ignored: the step must be above 0 Hz"));
    EXPECT_TRUE(Said("Measuring"));
    EXPECT_EQ(output.lines.size(), 1u);
}

TEST_F(MeasureRun, AHotMotorHeatsinkStopsTheRunAfterItsDelay) {
    cal.Motor.SinkShutdownTemperature = 60;
    cal.Motor.ShutdownTemperatureDelay = 10000;
    // 75 is above the 60 limit from the start, so only the 10000 ms delay holds the stop back.
    // Afterwards the amplitude is 0, and the display gets stop 1.
    modules.motor[MotorParam::MotorTemperature] = 75;
    Serve(Continuous());
    EXPECT_TRUE(
        Said("Motor module heatsink temperature exceeds maximum 60\xC2\xB0"
             "C, stopping measuring"));
    // One-second windows: the stop comes with the cycle that passes 10 s.
    EXPECT_GE(output.lines.size(), 5u);
    EXPECT_LE(output.lines.size(), 12u);
    EXPECT_EQ(modules.motor[MotorParam::Amplitude], 0);
    EXPECT_NE(std::find(display.calls.begin(), display.calls.end(), "stop 1"), display.calls.end());
}

TEST_F(MeasureRun, TheMotorIdlesAfterTheTimeOutButNotWhileALocateWaits) {
    Serve(Single());
    ASSERT_EQ(modules.motor[MotorParam::Amplitude], 2);
    bool locateWaits = true;
    // A pending locate blocks idling; this function is read again on each IdleMotor call.
    parts.centering.locatePending = [&] { return locateWaits; };
    runner.Attach(parts);
    runner.ServeStartRequests();  // takes the parts
    // One second past the 60000 ms idle timeout.
    clock.Advance(Milliseconds(sd.MotorIdleTimeout + 1000));
    runner.IdleMotor();
    EXPECT_EQ(modules.motor[MotorParam::Amplitude], 2);
    locateWaits = false;
    runner.IdleMotor();
    EXPECT_EQ(modules.motor[MotorParam::Amplitude], 0);
    // Once per run.
    modules.motor[MotorParam::Amplitude] = 2;
    runner.IdleMotor();
    EXPECT_EQ(modules.motor[MotorParam::Amplitude], 2);
}

TEST_F(MeasureRun, DueCenteringRunsBetweenCyclesAndSetsTheHardwareUpAgain) {
    int recentered = 0;
    // Due only until the first recentering, so recenter runs once.
    parts.centering.due = [&] { return recentered == 0; };
    parts.centering.recenter = [&] {
        ++recentered;
        modules.motor[MotorParam::State] = MotorState::On;  // a locate stops the vibration
        return 0;
    };
    CancelAfterLines(2);
    Serve(Continuous());
    EXPECT_EQ(recentered, 1);
    EXPECT_EQ(output.lines.size(), 2u);
    // Oscillating again after the run, so the hardware was set up again after the locate stopped
    // it. With State On, the fake would report amplitude 0.
    EXPECT_EQ(modules.motor[MotorParam::State], MotorState::Oscillating);
    EXPECT_FALSE(Said("Error, Unable to Complete Measurement"));
}

TEST_F(MeasureRun, AFailedLocateIsReportedAndTheRunGoesOn) {
    bool pending = true;
    parts.centering.locatePending = [&] { return pending; };
    // Returning 1 makes the locate fail; pending turns false, so the locate is tried only once.
    parts.centering.runPendingLocate = [&] {
        pending = false;
        return 1;
    };
    CancelAfterLines(2);
    Serve(Continuous());
    EXPECT_EQ(output.lines.size(), 2u);
    // The error text comes first, then measuring resumes, and the run still reaches its two lines.
    EXPECT_LT(IndexOf("Error, Unable to Complete Measurement"), IndexOf("Measuring resumed"));
}

}  // namespace
}  // namespace vsm::test
