// Positioning through the motor module class against the emulated motor: the
// emulated instrument's geometry is the ground truth.

#include <gtest/gtest.h>

#include "tests/positioning/EmulatedRig.h"

namespace vsm::test {
namespace {

TEST(EmulatedMotor, TouchdownThenMoveToTheCenterPutsTheSampleAtTheCoilCentre) {
    EmulatedRig rig;
    ASSERT_EQ(rig.BringUp(), 0);
    double center = NO_VALUE;
    ASSERT_EQ(rig.positioning->Touchdown(center), 0) << [&] {
        std::string t;
        for (const auto& l : rig.recorder.Lines()) t += l.text + "\n";
        return t;
    }();
    ASSERT_EQ(rig.positioning->MoveToPosition(center), 0);
    EXPECT_NEAR(rig.SampleFromCoilCentre(), 0, 0.1);
}

}  // namespace
}  // namespace vsm::test

namespace vsm::test {
namespace {

// The holder rests on the chamber bottom before the armature meets its bottom
// stop, so the travel homing finds runs from there to the top stop.
TEST(EmulatedMotor, HomingFindsTheTravelAndPutsTheTopAtMaxPosition) {
    EmulatedRig rig;
    ASSERT_EQ(rig.BringUp(), 0);
    ASSERT_EQ(rig.positioning->HomeMotor(true), 0);
    const sim::InstrumentGeometry& g = rig.emulated.Geometry();
    const double travel = g.travelMm - g.LowestArmatureMm();
    EXPECT_NEAR(rig.motorCal.MaxTravel, travel, 0.2);
    EXPECT_DOUBLE_EQ(rig.motorCal.MinPosition, rig.motorCal.MaxPosition - rig.motorCal.MaxTravel);
    EXPECT_NEAR(rig.emulated.MotorPositionMm(), rig.motorCal.MaxPosition - 1, 0.1);
    EXPECT_NEAR(rig.emulated.ArmatureMm(), g.travelMm - 1, 0.2);

    // The new coordinates still centre the sample.
    double center = NO_VALUE;
    ASSERT_EQ(rig.positioning->Touchdown(center), 0);
    ASSERT_EQ(rig.positioning->MoveToPosition(center), 0);
    EXPECT_NEAR(rig.SampleFromCoilCentre(), 0, 0.1);
}

TEST(EmulatedMotor, JammedRodFailsTheMoveInsteadOfGettingThere) {
    EmulatedRig rig;
    ASSERT_EQ(rig.BringUp(), 0);
    rig.emulated.JamRod();
    EXPECT_EQ(rig.positioning->MoveToPosition(30), PositioningResult::Failed);
}

struct Threshold {
    const char* name;
    AutoCentering settings;
    double minutesLater;
    double temperature;
    double field;
};

class AutomaticCentering : public ::testing::TestWithParam<Threshold> {};

// A touchdown sets the reference; once time, temperature or field has moved
// past its threshold the measurement thread's check finds a centering due and
// the re-centering touches down again.
TEST_P(AutomaticCentering, ByTouchdownFiresPastItsThreshold) {
    EmulatedRig rig;
    ASSERT_EQ(rig.BringUp(), 0);
    rig.centering.SetAuto(GetParam().settings);
    ASSERT_EQ(rig.positioning->Locate(1, 0), 0);
    const CenteringReference first = rig.centering.Reference();
    EXPECT_EQ(rig.centringFor->CenteringDue(), 0) << "nothing has moved yet";

    rig.clock.SleepFor(Milliseconds(GetParam().minutesLater * 60000));
    rig.controller.SetReading(200, GetParam().temperature, GetParam().field);
    ASSERT_EQ(rig.centringFor->CenteringDue(), 1);

    rig.run.SampleLocation = NO_VALUE;
    rig.centering.PendingTouchdownPosition = NO_VALUE;
    rig.run.MeasuringState = 1;
    ASSERT_EQ(rig.centringFor->Recenter(), 0);
    EXPECT_EQ(rig.run.MeasuringState.load(), 1);
    EXPECT_NE(rig.centering.PendingTouchdownPosition.load(), NO_VALUE) << "touched down again";
    EXPECT_NEAR(rig.run.SampleLocation.load(), rig.centering.PendingTouchdownPosition.load() + 5.35,
                1e-6);
    const CenteringReference now = rig.centering.Reference();
    EXPECT_GT(now.time, first.time);
    EXPECT_DOUBLE_EQ(now.temperature, GetParam().temperature);
    EXPECT_DOUBLE_EQ(now.field, GetParam().field);
    EXPECT_EQ(rig.centringFor->CenteringDue(), 0) << "measured from the new reference";
}

INSTANTIATE_TEST_SUITE_P(Thresholds, AutomaticCentering,
                         ::testing::Values(Threshold{"Time", {1, 10, 0, 0}, 10, 300, 1000},
                                           Threshold{"Temperature", {1, 0, 5, 0}, 0.1, 295, 1000},
                                           Threshold{"Field", {1, 0, 0, 500}, 0.1, 300, 1500}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vsm::test
