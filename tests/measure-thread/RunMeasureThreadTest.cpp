// The measurement thread on its worker, driven from the test's thread on the
// virtual clock: requests, pause, cancel, a new request during a run, and the
// hold-off released once per sequence run.

#include <gtest/gtest.h>

#include "core/RunState.h"
#include "measure/RunMeasure.h"
#include "platform/StatusSink.h"
#include "platform/VirtualClock.h"
#include "tests/measure-thread/FakeInstrument.h"
#include "tests/support/TestSupport.h"

namespace vsm::test {
namespace {

// Runs a TRunMeasure worker against fake instrument parts on a shared VirtualClock, so the test
// thread moves time forward only by sleeping through its own ClockParticipant. The fixture wires
// the fake controller, modules, calibration and output into the thread before any request. On
// teardown it terminates the thread and joins it without a timeout. Each test posts requests or
// sets the PauseRequest and CancelRequest flags, waits in virtual seconds, then checks output
// lines, run.MeasuringState, status texts and the controller's hold-off count.
class MeasureThread : public ::testing::Test {
  protected:
    MeasureThread() {
        FillCalibration(cal, sd);
        modules.field = [this] { return controller.Field(); };
        MeasureParts parts;
        parts.controller = &controller;
        parts.modules = &modules;
        parts.systemData = &sd;
        parts.calibration = &cal;
        parts.output = &output;
        // Attach hands the thread pointers to fixture members, so it has to come before any
        // request, and those members must outlive the worker.
        thread.Attach(parts);
    }
    ~MeasureThread() override {
        thread.Terminate();
        // This runs in the destructor body, before any member is destroyed, so the worker stops
        // while everything it points at still exists.
        thread.Join(Event::kInfinite);
    }
    static MeasureRequest Continuous() {
        MeasureRequest r;
        r.MeasureType = 0;
        r.Duration = 1;
        r.Frequency = 40;
        r.Amplitude = 2;
        return r;
    }
    // Sleeping on the virtual clock is what lets the worker advance; Wait(60) sleeps 60000 ms of
    // virtual time.
    void Wait(double seconds) { clock.SleepFor(Milliseconds(seconds * 1000)); }
    // Waits (virtual time) until the thread is idle again.
    void WaitIdle() {
        // StartRequest is checked as well because a posted request can still be waiting while
        // MeasuringState reads 0; the loop gives up after 1000 virtual seconds.
        for (int k = 0; k < 1000 && (run.MeasuringState != 0 || thread.StartRequest); ++k) Wait(1);
    }

    VirtualClock clock;
    ClockParticipant self{clock, "test"};
    StatusSink status;
    StatusRecorder recorder{status};
    RunState run;
    TSystemData sd;
    TCalibrationRecords cal;
    FakeModules modules{clock};
    FakeController controller{clock};
    FakeOutput output;
    // Declared last because it takes clock, status and run at construction; being last, it is also
    // destroyed first.
    TRunMeasure thread{clock, status, run};
};

TEST_F(MeasureThread, PauseHoldsTheCyclesAndCancelEndsTheRunReleasingTheSequenceOnce) {
    auto r = Continuous();
    r.Interactive = 0;
    thread.RequestMeasurement(r, true);
    Wait(60);
    EXPECT_EQ(run.MeasuringState, 1);
    EXPECT_GT(output.Count(), 5u);

    thread.PauseRequest = true;
    // The extra five seconds let a cycle already under way finish before the paused count is
    // taken, so the count that follows must not grow.
    Wait(5);
    const std::size_t paused = output.Count();
    Wait(60);
    EXPECT_EQ(output.Count(), paused);
    thread.PauseRequest = false;
    Wait(30);
    EXPECT_GT(output.Count(), paused + 5);
    EXPECT_EQ(controller.Holdoffs(), 0);

    thread.CancelRequest = true;
    WaitIdle();
    EXPECT_EQ(run.MeasuringState, 0);
    EXPECT_EQ(controller.Holdoffs(), 1);
    const auto texts = StatusTexts(recorder);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Measure cancelled by user"), texts.end());
}

TEST_F(MeasureThread, ANewRequestReplacesTheRunningOneWithoutGoingIdle) {
    thread.RequestMeasurement(Continuous(), false);
    Wait(20);
    auto single = Continuous();
    single.MeasureType = 1;
    single.Frequency = 60;
    single.Interactive = 0;
    thread.RequestMeasurement(single, true);
    WaitIdle();
    ASSERT_FALSE(output.lines.empty());
    EXPECT_EQ(output.lines.back().frequency, 60);
    EXPECT_EQ(controller.Holdoffs(), 1);
    EXPECT_EQ(run.MeasuringState, 0);
}

TEST_F(MeasureThread, TerminationEndsARunningMeasurementAndReleasesItsSequence) {
    auto r = Continuous();
    r.Interactive = 0;
    thread.RequestMeasurement(r, true);
    Wait(10);
    thread.Terminate();
    ASSERT_TRUE(thread.Join(Event::kInfinite));
    EXPECT_EQ(controller.Holdoffs(), 1);
    EXPECT_EQ(run.MeasuringState, 0);
    const auto texts = StatusTexts(recorder);
    EXPECT_EQ(texts.back(), "Measurements completed, thread exiting");
}

}  // namespace
}  // namespace vsm::test
