// The locate thread serving the locate command's requests, on the virtual
// clock: the thread takes part, the test waits for the hold to be released.

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "platform/Event.h"
#include "platform/VirtualClock.h"
#include "positioning/Locate.h"
#include "tests/positioning/FakeController.h"
#include "tests/positioning/FakeRod.h"
#include "tests/positioning/PositioningFixture.h"

namespace vsm::test {
namespace {

// AutoCenterMode rounds to the nearest integer, with halves going to the even neighbour. 1.5 and
// 2.5 both give 2, 3.5 gives 4, and 0.4 gives 0.
TEST(AutoCenterMode, NearestIntegerHalvesToEven) {
    EXPECT_EQ(AutoCenterMode(1), 1);
    EXPECT_EQ(AutoCenterMode(1.5), 2);
    EXPECT_EQ(AutoCenterMode(2.5), 2);
    EXPECT_EQ(AutoCenterMode(0.4), 0);
    EXPECT_EQ(AutoCenterMode(3.5), 4);
}

class LocateThread : public ::testing::Test {
  protected:
    // A rod whose bottom is at motor coordinate 12, resting `height` above it;
    // `lowest` very low: nothing to touch down on.
    void Start(double height, double lowest = 0) {
        // The rod's height 0 sits at motor coordinate 12, matching MinPosition 12 below, so a
        // position read back is height + 12.
        rod = std::make_unique<FakeRod>(clock, FakeRod::Geometry{lowest, 60}, height, 12);
        PositioningInputs in{
            *rod, motorCal, coilCal, run, centering, status, DelayContext{clock, nullptr, {}}};
        in.controller = &controller;
        positioning = std::make_unique<TPositioning>(in);
        // The last thing the thread does for a request.
        subscription = status.Subscribe([this](int, const std::string& text) {
            if (text == "Idle") released.Set();
        });
        LocateLinks links;
        links.positioning = positioning.get();
        links.centering = &centering;
        links.controller = &controller;
        // These callbacks only record what the thread reports. updateDatafile logs the (type,
        // value) pair and returns 0.
        links.updateCenter = [this](double c) { shown.push_back(c); };
        links.autoCenterUpdate = [this](double dT, double dK, double dH) {
            ++autoCenterUpdates;
            autoCenterThresholds = {dT, dK, dH};
        };
        links.updateDatafile = [this](int type, double x) {
            return records.emplace_back(type, x), 0;
        };
        locate = std::make_unique<TLocate>(clock, status, run, links);
    }
    void TearDown() override {
        if (locate) {
            // Stops the thread before the fixture members it reads and writes are destroyed.
            locate->Terminate();
            locate.reset();
        }
        status.Unsubscribe(subscription);
    }
    // Hands the request over and waits until the thread is done with it.
    void RunRequest(const LocateRequest& r) {
        locate->Request(r);
        // 600000 ms is virtual time on the shared clock. A failure here means the thread never
        // posted "Idle".
        ASSERT_TRUE(released.Wait(Milliseconds(600000)));
    }
    bool HasStatus(const std::string& text) const {
        for (const auto& l : recorder.Lines())
            if (l.text == text) return true;
        return false;
    }

    VirtualClock clock;
    // The test drives the thread: time waits for it too.
    ClockParticipant self_{clock, "test"};
    StatusSink status;
    StatusRecorder recorder{status};
    TMotorCalibration motorCal = [] {
        TMotorCalibration m = ExampleMotorCalibration();
        m.MinPosition = 12;
        return m;
    }();
    TCoilCalibration coilCal = [] {
        TCoilCalibration c;
        c.SampleOffset = 35;
        c.CoilCenter = 30;
        return c;
    }();
    RunState run;
    CenteringState centering;
    FakeController controller;
    // With manual reset the event stays set once set, so a second request in the same test needs
    // ResetEvent first.
    Event released{clock, Event::Reset::Manual};
    int subscription = 0;
    std::vector<double> shown;
    int autoCenterUpdates = 0;
    std::array<double, 3> autoCenterThresholds{};
    std::vector<std::pair<int, double>> records;
    std::unique_ptr<FakeRod> rod;
    std::unique_ptr<TPositioning> positioning;
    std::unique_ptr<TLocate> locate;
};

TEST_F(LocateThread, TouchdownCentersRecordsAndReleasesTheHold) {
    Start(10);
    run.SampleLocation = NO_VALUE;
    RunRequest({.kind = 1, .autoCenter = 1, .deltaTime = 10});
    // A centre of 7 follows from the bottom at motor coordinate 12 with SampleOffset 35 and
    // CoilCenter 30.
    EXPECT_NEAR(run.SampleLocation.load(), 7, 1e-9);
    EXPECT_EQ(shown.size(), 1u);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].first, 1);
    EXPECT_NEAR(records[0].second, 7, 1e-9);
    EXPECT_EQ(autoCenterUpdates, 1);
    const AutoCentering a = centering.Auto();
    EXPECT_EQ(a.mode, 1);
    EXPECT_DOUBLE_EQ(a.timeThreshold, 10);
    EXPECT_TRUE(HasStatus("Locate operation complete"));
    EXPECT_TRUE(HasStatus("Idle"));
    EXPECT_FALSE(locate->RequestPending());
}

TEST_F(LocateThread, FailedTouchdownStillReleasesTheHoldAndTakesTheSettings) {
    // lowest −2000 lies beyond FakeRod's −1000 cut, so the downward creep never stalls and the
    // touchdown fails.
    Start(10, -2000);
    run.SampleLocation = 33;
    RunRequest(
        {.kind = 1, .autoCenter = 2.5, .deltaTime = 10, .deltaTemperature = 3, .deltaField = 50});
    // The failed touchdown keeps the old centre and writes no record or shown centre. The
    // auto-centre settings are still taken, with 2.5 rounding to mode 2.
    EXPECT_DOUBLE_EQ(run.SampleLocation.load(), 33);
    EXPECT_EQ(autoCenterThresholds, (std::array<double, 3>{10, 3, 50}));
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(shown.empty());
    const AutoCentering a = centering.Auto();
    EXPECT_EQ(a.mode, 2);
    EXPECT_DOUBLE_EQ(a.timeThreshold, 10);
    EXPECT_DOUBLE_EQ(a.temperatureThreshold, 3);
    EXPECT_DOUBLE_EQ(a.fieldThreshold, 50);
    EXPECT_EQ(controller.Commands(), std::vector<std::string>{"HOLDOFF -1"});
}

TEST_F(LocateThread, HomeLeavesTheSampleCenter) {
    Start(0);
    run.SampleLocation = 33;
    // Kind 5 homes the motor. Starting at height 0 with the top stop at 60 gives MaxTravel 60, and
    // the sample centre is left alone.
    RunRequest({.kind = 5});
    EXPECT_DOUBLE_EQ(run.SampleLocation.load(), 33);
    EXPECT_DOUBLE_EQ(motorCal.MaxTravel, 60);
    EXPECT_TRUE(records.empty());
}

// The host's cancel reaches the move running on the locate thread.
TEST_F(LocateThread, CancelledHomeStopsAndStillReleasesTheHold) {
    Start(20);
    // Raises the cancel from inside a rod access once the rod passes height 30 going up, so it
    // lands during the homing move. MaxTravel must keep the example value 66.
    rod->onAccess = [this](const FakeRod& r) {
        if (r.MovingUp() && r.Height() > 30) centering.LocateCancel = true;
    };
    RunRequest({.kind = 5});
    EXPECT_DOUBLE_EQ(motorCal.MaxTravel, 66);
    EXPECT_FALSE(rod->Moving());
    EXPECT_TRUE(HasStatus("Motor homing cancelled"));
    EXPECT_EQ(controller.Commands(), std::vector<std::string>{"HOLDOFF -1"});
}

TEST_F(LocateThread, GivenCenterAndMove) {
    Start(10);
    RunRequest({.kind = 3, .location = 21});
    EXPECT_DOUBLE_EQ(run.SampleLocation.load(), 21);
    EXPECT_EQ(records, (std::vector<std::pair<int, double>>{{3, 21}}));
    // The event is still set from the first request, so it must be cleared before the next wait.
    released.ResetEvent();
    RunRequest({.kind = 4, .location = 30});
    // The move targets motor coordinate 30, and 30 − origin 12 leaves height 18.
    EXPECT_NEAR(rod->Height(), 18, 1e-9);
    EXPECT_EQ(records.size(), 1u) << "a move writes no record";
}

}  // namespace
}  // namespace vsm::test
