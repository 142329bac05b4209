// The emulated rod's mechanics on their own: moves, stops, the chamber
// bottom, the drive current, the vibration and the heating.

#include <gtest/gtest.h>

#include "sim/RodMechanics.h"

namespace vsm::sim {
namespace {

// The test band for a free rod's drive current is ±0.01 A. Falling below -0.01 A is taken as
// touching down.
constexpr double kTouchdownMargin = 0.01;  // A: the option's downward stall margin

class RodMechanicsTest : public ::testing::Test {
  protected:
    // Switched on, able to carry the rod, at a travel speed that ends moves soon.
    void SwitchOn(double currentLimit = 0.5) {
        rod.SetCurrentLimit(currentLimit);
        rod.SetVelocityLimit(20);
        rod.SetAccelerationLimit(200);
        // State 1 is switched on and holding position. The vibration test uses state 2 for
        // oscillating and 0 for off.
        rod.SetState(1);
    }
    // At 20 mm/s, 10 s is long enough to finish any move in these tests.
    void MoveTo(double mm, double seconds = 10) {
        rod.SetTarget(mm);
        rod.Advance(seconds);
    }

    InstrumentGeometry geometry;
    // `geometry` is declared before `rod`, so it is initialised first, which matters because `rod`
    // is built from it.
    RodMechanics rod{RodMechanicsConfig{.geometry = geometry}};
};

TEST_F(RodMechanicsTest, Off_TheRodRestsWithItsHolderOnTheChamberBottom) {
    EXPECT_DOUBLE_EQ(rod.ArmatureMm(), geometry.LowestArmatureMm());
    EXPECT_DOUBLE_EQ(rod.Rod().holderHeightMm, 0);
    // The rod starts switched off. Its armature then rests at `LowestArmatureMm` with the holder
    // at height 0.
    EXPECT_GT(geometry.LowestArmatureMm(), 0) << "the holder reaches the bottom before the stop";

    // Without a holder the rod rests on the bottom stop.
    InstrumentGeometry bare;
    bare.holderLengthMm = 0;
    RodMechanics rodOnly({.geometry = bare});
    EXPECT_DOUBLE_EQ(rodOnly.ArmatureMm(), 0);
    EXPECT_GT(rodOnly.Rod().holderHeightMm, 0);
}

// With 200 mm/s² of acceleration the ramp to 20 mm/s takes 0.1 s, so 0.5 s covers more than 5 mm
// but under 10 mm. The 20 mm move ends within 2 s, and `MoveState` goes from 1 (moving) to 0
// (done).
TEST_F(RodMechanicsTest, Move_FollowsTheVelocityLimitAndEnds) {
    SwitchOn();
    const double start = rod.ArmatureMm();
    rod.SetTarget(start + 20);
    rod.Advance(0.5);
    EXPECT_EQ(rod.MoveState(), 1);
    EXPECT_LT(rod.ArmatureMm(), start + 20 * 0.5 + 0.01) << "no faster than 20 mm/s";
    EXPECT_GT(rod.ArmatureMm(), start + 5);
    rod.Advance(1.5);
    EXPECT_EQ(rod.MoveState(), 0);
    EXPECT_NEAR(rod.ArmatureMm(), start + 20, 1e-6);
}

// Against a stop, the drive current is the current limit minus the weight current. For example,
// pushing down gives -0.5 - weight. The cases run in order, and the last one leaves the rod
// stalled at the top stop.
TEST_F(RodMechanicsTest, DriveCurrent_ByWhatStopsTheRod) {
    SwitchOn(0.5);
    MoveTo(30);
    const double weight = rod.WeightCurrentA();
    struct Case {
        const char* what;
        double target;
        double low, high;  // bounds of the drive current
    };
    const Case cases[] = {
        {"free, at rest", 30, -kTouchdownMargin, kTouchdownMargin},
        {"pushing down on the chamber bottom", -10, -0.5 - weight - 1e-6, -0.5 - weight + 1e-6},
        {"pushing up against the top stop", 100, 0.5 - weight - 1e-6, 0.5 - weight + 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MoveTo(c.target);
        EXPECT_GE(rod.DriveCurrentA(), c.low);
        EXPECT_LE(rod.DriveCurrentA(), c.high);
    }
    EXPECT_NEAR(rod.ArmatureMm(), geometry.travelMm, 1e-9) << "held by the top stop";
    EXPECT_EQ(rod.MoveState(), 2) << "a stalled move stays stalled";
    rod.Advance(5);
    EXPECT_EQ(rod.MoveState(), 2);
    rod.SetTarget(40);
    EXPECT_EQ(rod.MoveState(), 1) << "until the next target";
}

// The rod oscillates at 40 Hz with 0.1 mm while moving down, and the drive current is checked at
// every 10 ms step.
TEST_F(RodMechanicsTest, DriveCurrent_FreeMotionAndTheSmallVibrationStayBelowTheStallMargin) {
    SwitchOn(0.5);
    MoveTo(30);
    rod.SetFrequency(40);
    rod.SetAmplitude(0.1);
    rod.SetState(2);
    rod.SetTarget(10);
    for (int i = 0; i < 100; ++i) {
        rod.Advance(0.01);
        ASSERT_GT(rod.DriveCurrentA(), -kTouchdownMargin) << "step " << i;
        ASSERT_LT(rod.DriveCurrentA(), kTouchdownMargin) << "step " << i;
    }
    EXPECT_NEAR(rod.AmplitudeMm(), 0.1, 1e-3);
}

// Stepping in 1 ms increments at 1.25 mm/s puts the first current below the margin at
// `LowestArmatureMm`, to within 1e-9.
TEST_F(RodMechanicsTest, CreepingDown_TheCurrentPassesTheMarginAsSoonAsTheHolderTouches) {
    SwitchOn(0.5);
    MoveTo(geometry.LowestArmatureMm() + 2);
    rod.SetVelocityLimit(1.25);
    rod.SetTarget(geometry.LowestArmatureMm() - 5);
    double touched = -1;
    for (int ms = 0; ms < 5000 && touched < 0; ++ms) {
        rod.Advance(0.001);
        if (rod.DriveCurrentA() < -kTouchdownMargin) touched = rod.ArmatureMm();
    }
    EXPECT_NEAR(touched, geometry.LowestArmatureMm(), 1e-9);
}

// A zero limit cannot carry the weight, so the rod sinks. Switching off and on again sets the
// command to where the rod is.
TEST_F(RodMechanicsTest, CurrentLimitBelowTheWeight_TheRodSinksToItsLowestPoint) {
    SwitchOn(0.5);
    MoveTo(40);
    rod.SetCurrentLimit(0);
    rod.Advance(3);
    EXPECT_DOUBLE_EQ(rod.ArmatureMm(), geometry.LowestArmatureMm());
    rod.SetState(0);
    rod.SetState(1);
    EXPECT_DOUBLE_EQ(rod.CommandMm(), rod.ArmatureMm()) << "switched on, it holds where it is";
}

// The amplitude is bounded by the current: 0.5 A gives between 1.5 and 1.7 mm, and 4.5 A reaches
// the full 2 mm. Back in state 1, the amplitude and frequency drop to 0 within 2 s.
TEST_F(RodMechanicsTest, Vibration_OnlyWhileOscillatingAndWithinTheCurrent) {
    SwitchOn(0.5);
    MoveTo(30);
    rod.SetFrequency(40);
    rod.SetAmplitude(2);
    rod.Advance(1);
    EXPECT_DOUBLE_EQ(rod.AmplitudeMm(), 0) << "position control does not vibrate";
    rod.SetState(2);
    rod.Advance(1);
    // 0.5 A less the weight's share drives about 1.6 mm at 40 Hz.
    EXPECT_LT(rod.AmplitudeMm(), 1.7);
    EXPECT_GT(rod.AmplitudeMm(), 1.5);
    rod.SetCurrentLimit(4.5);
    rod.Advance(1);
    EXPECT_NEAR(rod.AmplitudeMm(), 2, 1e-3);
    EXPECT_EQ(rod.Rod().frequencyHz, 40);
    rod.SetState(1);
    rod.Advance(2);
    EXPECT_EQ(rod.Rod().amplitudeMm, 0);
    EXPECT_EQ(rod.Rod().frequencyHz, 0);
}

// The idle reading is taken after 600 s at rest. Another 600 s at 60 Hz and 3 mm must raise the
// motor temperature by more than 5.
TEST_F(RodMechanicsTest, Temperatures_RiseWithTheCurrent) {
    SwitchOn(4.5);
    MoveTo(30);
    rod.Advance(600);
    const double idle = rod.MotorTemperatureC();
    rod.SetFrequency(60);
    rod.SetAmplitude(3);
    rod.SetState(2);
    rod.Advance(600);
    EXPECT_GT(rod.MotorTemperatureC(), idle + 5);
    EXPECT_GT(rod.BoardTemperatureC(), 25);
}

// The block holds the rod at 20 mm and stalls the move. The drive current, pushing up against the
// block, stays above 0.4 A.
TEST_F(RodMechanicsTest, Block_StopsTheRodShortOfItsTravel) {
    SwitchOn(0.5);
    rod.SetBlock(0, 20);
    MoveTo(60);
    EXPECT_DOUBLE_EQ(rod.ArmatureMm(), 20);
    EXPECT_EQ(rod.MoveState(), 2);
    EXPECT_GT(rod.DriveCurrentA(), 0.4);
}

}  // namespace
}  // namespace vsm::sim
