/*
 * Checks TPositioning's moves, homing, touchdown, quick travel, locate modes, amplitude settling
 * and record building against a FakeRod, each test starting from PositioningTest's calibration.
 * Each test places a rod with MakeRod and calls one positioning method. It then reads the outcome
 * from the rod's write log, its height and origin, the calibration fields positioning changed, the
 * centring state and the recorded status lines. Because time passes only on the test's manual
 * clock, elapsed virtual time can be compared exactly, as the settling cases do.
 */
#include <gtest/gtest.h>

#include "controller/ControllerSeams.h"
#include "positioning/PositioningMotor.h"
#include "tests/positioning/PositioningFixture.h"

namespace vsm::test {
namespace {

// The expected values show that the sign of the distance does not matter, that a zero distance
// still allows 3000 ms, and that 66 mm at 2 mm/s is cut to the 30000 ms bound.
TEST(MoveTimeout, FromDistanceAndVelocityAtMostThirtySeconds) {
    EXPECT_DOUBLE_EQ(MoveTimeout(20, 2), 18000);
    EXPECT_DOUBLE_EQ(MoveTimeout(-20, 2), 18000);
    EXPECT_DOUBLE_EQ(MoveTimeout(66, 2), 30000);
    EXPECT_DOUBLE_EQ(MoveTimeout(0, 7.5), 3000);
}

struct TracedMove {
    double target;
    const char* firstLine;
};

class MoveTrace : public PositioningTest, public ::testing::WithParamInterface<TracedMove> {};

// The time-out comes from the velocity read back; a long move is limited to
// MaxTravel first.
TEST_P(MoveTrace, FirstLineShowsTheMoveAsPlanned) {
    MakeRod({0, 60}, 0);
    traceMode = kTraceTouchdown;
    // Written straight to the rod before the move, so positioning reads back 2 rather than the
    // calibration's MoveVelocity 50.
    rod->SendSDO(MotorParam::Velocity, 2.0);
    positioning->Move(0, GetParam().target);
    ASSERT_FALSE(traceLines.empty());
    EXPECT_EQ(traceLines.front(), GetParam().firstLine);
}

// Target 100 traces Vect = 66, the move cut to MaxTravel, and Timo = 30000, the bound. Target 20
// traces Timo = 18000, the same as MoveTimeout(20, 2).
INSTANTIATE_TEST_SUITE_P(
    Moves, MoveTrace,
    ::testing::Values(TracedMove{20,
                                 "*UpDn = 20 Timo = 18000 Vect = 20 Velo = 2 Targ = 20 "
                                 "MaxC = 0.45 CutC = -0.05 MSta = 1"},
                      TracedMove{100,
                                 "*UpDn = 100 Timo = 30000 Vect = 66 Velo = 2 Targ = 100 "
                                 "MaxC = 0.45 CutC = -0.05 MSta = 1"}),
    [](const auto& info) { return "To" + std::to_string(static_cast<int>(info.param.target)); });

TEST_F(PositioningTest, MoveTracesItsOutcomeWhenTracing) {
    MakeRod({0, 60}, 0);
    traceMode = kTraceTouchdown;
    const MoveResult r = positioning->Move(0, 10);
    EXPECT_EQ(r.outcome, MoveOutcome::Reached);
    // With tracing on, the last line carries the outcome. After traceMode is set to 0, a second
    // move must leave traceLines empty.
    EXPECT_EQ(traceLines.back(), " Mode = 1");
    traceLines.clear();
    traceMode = 0;
    positioning->Move(0, 5);
    EXPECT_TRUE(traceLines.empty());
}

TEST_F(PositioningTest, MoveAgainstAStopStallsAndStopsThere) {
    // The top stop is at height 10 and origin is 0, so an upward move to 30 stalls at 10. The last
    // target written must then be 10, so the motor holds where it stalled.
    MakeRod({0, 10}, 5);
    const MoveResult r = positioning->Move(+1, 30);
    EXPECT_EQ(r.outcome, MoveOutcome::Stalled);
    EXPECT_EQ(r.code, 2);
    EXPECT_FALSE(r.Meets(MoveExpect::Reach));
    EXPECT_TRUE(r.Meets(MoveExpect::Stall));
    EXPECT_DOUBLE_EQ(rod->Writes(MotorParam::TargetPosition).back(), 10)
        << "stopped where it stalled";
}

TEST_F(PositioningTest, MoveSwitchesAnOffMotorOnFirst) {
    MakeRod({0, 60}, 0);
    // The first 0 in the expected State writes is the test's own switch-off. The 1 and 2 that
    // follow must come from Move.
    rod->SendSDO(MotorParam::State, 0);
    rod->SendSDO(MotorParam::Amplitude, 0.1);
    EXPECT_EQ(positioning->Move(0, 10).outcome, MoveOutcome::Reached);
    EXPECT_EQ(rod->Writes(MotorParam::State), (std::vector<double>{0, 1, 2}));
}

TEST_F(PositioningTest, HomingFindsTheLimitsAndSetsTheReferenceAtTheTop) {
    // Rod at height 20 over origin 3. The top stop at height 60 gives MaxTravel 60. Referencing
    // makes the top read MaxPosition 65, so origin = 65 − 60 = 5 and MinPosition = 5. Parking at
    // 64 leaves height 59.
    MakeRod({0, 60}, 20, 3);
    ASSERT_EQ(positioning->HomeMotor(true), 0);
    EXPECT_DOUBLE_EQ(motorCal.MaxTravel, 60);
    EXPECT_DOUBLE_EQ(motorCal.MinPosition, 5) << "MaxPosition - MaxTravel in the new coordinates";
    EXPECT_DOUBLE_EQ(rod->Origin(), 5) << "the top stop reads MaxPosition";
    EXPECT_NEAR(rod->Height(), 59, 0.11) << "parked 1 mm below MaxPosition";
    EXPECT_DOUBLE_EQ(rod->Writes(MotorParam::CurrentLimit).back(), 4.5);
    EXPECT_FALSE(HasErrorLine());
}

TEST_F(PositioningTest, HomingWithoutReferenceKeepsTheCoordinates) {
    // Without referencing the origin stays 3. That is the motor coordinate of height 0, so it is
    // also the new MinPosition.
    MakeRod({0, 60}, 20, 3);
    ASSERT_EQ(positioning->HomeMotor(false), 0);
    EXPECT_DOUBLE_EQ(motorCal.MaxTravel, 60);
    EXPECT_DOUBLE_EQ(motorCal.MinPosition, 3);
    EXPECT_DOUBLE_EQ(rod->Origin(), 3);
}

TEST_F(PositioningTest, BlockedRodWarnsButKeepsTheShortTravel) {
    // A top stop at height 3 gives MaxTravel 3, below MinTravel 30, so a warning is expected. With
    // the top at 65, MinPosition becomes 65 − 3 = 62, and homing still returns 0.
    MakeRod({0, 3}, 0);
    ASSERT_EQ(positioning->HomeMotor(true), 0);
    EXPECT_DOUBLE_EQ(motorCal.MaxTravel, 3);
    EXPECT_DOUBLE_EQ(motorCal.MinPosition, 62);
    EXPECT_TRUE(HasStatus(StatusLevel::Warning,
                          "Motor travel is less then 30.00 mm. Motor may be blocked."));
}

TEST_F(PositioningTest, CancelledHomingStopsAtOnceAndKeepsTheLimits) {
    MakeRod({0, 60}, 20);
    Duration cancelledAt{};
    // Raises the cancel only once, from inside a rod access, as the upward homing move passes
    // height 30, and notes the time. The rod must stop within 50 ms of virtual time, and no
    // calibration value or origin may change.
    rod->onAccess = [&](const FakeRod& r) {
        if (!centering.LocateCancel && r.MovingUp() && r.Height() > 30) {
            centering.LocateCancel = true;
            cancelledAt = clock.Now();
        }
    };
    EXPECT_NE(positioning->HomeMotor(true), 0);
    ASSERT_NE(cancelledAt, Duration{});
    EXPECT_LT(ToMilliseconds(clock.Now() - cancelledAt), 50);
    EXPECT_FALSE(rod->Moving());
    EXPECT_NEAR(rod->Height(), 30, 0.1);
    EXPECT_DOUBLE_EQ(motorCal.MinPosition, 0);
    EXPECT_DOUBLE_EQ(motorCal.MaxTravel, 66);
    EXPECT_DOUBLE_EQ(rod->Origin(), 0);
    EXPECT_TRUE(HasStatus(StatusLevel::Warning, "Motor homing cancelled"));
}

TEST_F(PositioningTest, HomingFailsWhenTheRodNeverMeetsTheTopStop) {
    // A top at height 500 is never met during homing, so the call must fail and MaxTravel must
    // keep the example value 66.
    MakeRod({0, 500}, 0);
    EXPECT_EQ(positioning->HomeMotor(true), PositioningResult::Failed);
    EXPECT_DOUBLE_EQ(motorCal.MaxTravel, 66);
    EXPECT_TRUE(HasErrorLine());
}

// Bottom at motor coordinate 12: SampleOffset 35 and CoilCenter 30 put the
// sample centre at 7.
TEST_F(PositioningTest, TouchdownFindsTheBottomAndTheCenterFromTheOffsets) {
    // Height 10 over origin 12 starts the rod at motor coordinate 22, with its bottom at 12.
    // MinPosition is set to match.
    MakeRod({0, 60}, 10, 12);
    motorCal.MinPosition = 12;
    double center = NO_VALUE;
    ASSERT_EQ(positioning->Touchdown(center), 0);
    EXPECT_NEAR(center, 7, 1e-9);
    EXPECT_DOUBLE_EQ(rod->Writes(MotorParam::TargetPosition).front(), 14.5)
        << "first down to MinPosition + 2.5";
    // The pending touchdown position is the bottom's motor coordinate, 12.
    EXPECT_DOUBLE_EQ(centering.PendingTouchdownPosition.load(), 12);
    EXPECT_NEAR(rod->Height(), 5, 0.11) << "then 5 mm above the bottom";

    const auto record = centering.PendingLocateRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->fMeasureType, TransportAction::Touchdown);
    EXPECT_DOUBLE_EQ(record->fPosition, center);
    // Field 1000 comes from the fixture's controller reading (100, 300, 1000). The centring
    // reference below takes its 300 and 1000 from the same reading.
    EXPECT_DOUBLE_EQ(record->fField, 1000);
    EXPECT_EQ(record->fCryxFields2[2], NO_VALUE)
        << "a touchdown's record has the start reading only";

    const CenteringReference ref = centering.Reference();
    EXPECT_DOUBLE_EQ(ref.temperature, 300);
    EXPECT_DOUBLE_EQ(ref.field, 1000);
    EXPECT_GT(ref.time, 0);
}

TEST_F(PositioningTest, TouchdownWithoutSampleOffsetDoesNothing) {
    MakeRod({0, 60}, 10);
    // With no sample offset, touchdown must send nothing to the rod and must leave center at its
    // input value.
    coilCal.SampleOffset = NO_VALUE;
    double center = 1;
    EXPECT_EQ(positioning->Touchdown(center), PositioningResult::NoSampleOffset);
    EXPECT_EQ(rod->WriteCount(), 0u);
    EXPECT_DOUBLE_EQ(center, 1);
}

TEST_F(PositioningTest, TouchdownWhoseCreepNeverStallsFails) {
    // lowest −2000 lies beyond FakeRod's −1000 cut, and no downward target goes below it, so the
    // creep never stalls. The test expects all centring results left unset.
    MakeRod({-2000, 60}, 10);
    double center = 1;
    EXPECT_EQ(positioning->Touchdown(center), PositioningResult::Failed);
    EXPECT_DOUBLE_EQ(center, 1);
    EXPECT_EQ(centering.PendingTouchdownPosition.load(), NO_VALUE);
    EXPECT_FALSE(centering.PendingLocateRecord());
    EXPECT_DOUBLE_EQ(centering.Reference().time, 0);
    EXPECT_TRUE(HasErrorLine());
}

TEST_F(PositioningTest, QuickTravelAtTheBottomTakesThePresentPosition) {
    // The rod is already at height 0 over origin 12, so the present position 12 becomes
    // MinPosition. The top at 60 gives MaxTravel 60.
    MakeRod({0, 60}, 0, 12);
    double center = NO_VALUE;
    ASSERT_EQ(positioning->QuickTravel(center), 0);
    EXPECT_DOUBLE_EQ(motorCal.MinPosition, 12);
    EXPECT_DOUBLE_EQ(motorCal.MaxTravel, 60);
    EXPECT_NEAR(center, 7, 1e-9);
    EXPECT_DOUBLE_EQ(rod->Writes(MotorParam::CurrentLimit).back(), 4.5);
}

TEST_F(PositioningTest, QuickTravelAboveTheBottomHomesFully) {
    // The rod starts 20 mm above the bottom, so QuickTravel must home. Afterwards the bottom is
    // still at 12 and the centre is 7, as for touchdown.
    MakeRod({0, 60}, 20, 12);
    double center = NO_VALUE;
    ASSERT_EQ(positioning->QuickTravel(center), 0);
    EXPECT_DOUBLE_EQ(motorCal.MinPosition, 12) << "not the position it started from (32)";
    EXPECT_DOUBLE_EQ(motorCal.MaxTravel, 60);
    EXPECT_NEAR(center, 7, 1e-9);
    EXPECT_TRUE(
        HasStatus(StatusLevel::Info, "The sample rod is not at the bottom stop: homing the motor"));
}

TEST_F(PositioningTest, QuickTravelWithoutTravelReportsIt) {
    // A top at height 0.5 leaves too little travel. The call must report TravelTooShort and leave
    // MaxTravel at 66.
    MakeRod({0, 0.5}, 0);
    double center = NO_VALUE;
    EXPECT_EQ(positioning->QuickTravel(center), PositioningResult::TravelTooShort);
    EXPECT_DOUBLE_EQ(motorCal.MaxTravel, 66);
}

TEST_F(PositioningTest, QuickTravelWithoutSampleOffsetKeepsTheSampleCenter) {
    MakeRod({0, 60}, 0);
    // With no sample offset, the centre must come from run.SampleLocation, 33.
    coilCal.SampleOffset = NO_VALUE;
    run.SampleLocation = 33;
    double center = NO_VALUE;
    ASSERT_EQ(positioning->QuickTravel(center), 0);
    EXPECT_DOUBLE_EQ(center, 33);
}

TEST_F(PositioningTest, MoveToPositionStaysWithinTheLimits) {
    MakeRod({0, 60}, 20, 12);
    motorCal.MinPosition = 12;
    // 5 lies below MinPosition 12, so the target sent must be 12, which is height 0 over origin
    // 12.
    EXPECT_EQ(positioning->MoveToPosition(5), 0);
    EXPECT_DOUBLE_EQ(rod->Writes(MotorParam::TargetPosition).back(), 12);
    EXPECT_NEAR(rod->Height(), 0, 1e-9);
}

TEST_F(PositioningTest, MoveToPositionThatStallsFails) {
    // The top at height 10 over origin 12 is motor coordinate 22. A move to 40 stalls there, so
    // the call must fail and post an error line.
    MakeRod({0, 10}, 0, 12);
    motorCal.MinPosition = 12;
    EXPECT_EQ(positioning->MoveToPosition(40), PositioningResult::Failed);
    EXPECT_TRUE(HasErrorLine());
}

TEST_F(PositioningTest, LowerMotorSetsTheRodDownAndSwitchesOff) {
    MakeRod({0, 60}, 20);
    int lockInStops = 0;
    // Copies the inputs to add a stopLockIn hook and builds a second TPositioning over the same
    // rod. The hook must run exactly once.
    PositioningInputs in = positioning->Inputs();
    in.stopLockIn = [&] { return ++lockInStops, 0; };
    TPositioning p(in);
    EXPECT_EQ(p.LowerMotor(), 0);
    EXPECT_EQ(lockInStops, 1);
    EXPECT_DOUBLE_EQ(rod->Writes(MotorParam::State).back(), 0);
    // FakeRod drops to its lowest point when State 0 is written, so height 0 confirms the
    // switch-off.
    EXPECT_DOUBLE_EQ(rod->Height(), 0);
}

TEST_F(PositioningTest, FrictionScanRecordsBothDirections) {
    MakeRod({0, 66}, 10);
    std::vector<FrictionPoint> points;
    ASSERT_EQ(positioning->FrictionScan(&points), 0);
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.front().series, 0);
    EXPECT_EQ(points.back().series, 1);
    EXPECT_NEAR(points.back().position, 64, 0.2);
}

struct LocateCase {
    int mode;
    int result;
    double center;   // expected sample center afterwards
    int recordType;  // 0: no record
};

class LocateModes : public PositioningTest, public ::testing::WithParamInterface<LocateCase> {};

// Each mode starts with SampleLocation 50 and a location argument of 20. Modes that keep the
// centre expect 50, mode 1's touchdown gives 7, and mode 3 takes the given 20.
TEST_P(LocateModes, RunTheirMethodAndRecordTheCenter) {
    MakeRod({0, 60}, 10, 12);
    motorCal.MinPosition = 12;
    run.SampleLocation = 50;
    const LocateCase c = GetParam();
    EXPECT_EQ(positioning->Locate(c.mode, 20), c.result);
    EXPECT_NEAR(run.SampleLocation.load(), c.center, 1e-9);
    const auto record = centering.PendingLocateRecord();
    ASSERT_EQ(record.has_value(), c.recordType != 0);
    if (record) {
        EXPECT_EQ(record->fMeasureType, c.recordType);
        EXPECT_NEAR(record->fPosition, c.center, 1e-9);
        EXPECT_EQ(shownCenters, std::vector<double>{c.center});
    }
}

// Modes 2 and 6 return 1. Only modes 1 and 3 leave a record, of types 2 and 4, and only then is a
// centre shown.
INSTANTIATE_TEST_SUITE_P(Modes, LocateModes,
                         ::testing::Values(LocateCase{0, 0, 50, 0}, LocateCase{1, 0, 7, 2},
                                           LocateCase{2, 1, 50, 0}, LocateCase{3, 0, 20, 4},
                                           LocateCase{4, 0, 50, 0}, LocateCase{5, 0, 50, 0},
                                           LocateCase{6, 1, 50, 0}),
                         [](const auto& info) { return "Mode" + std::to_string(info.param.mode); });

TEST_F(PositioningTest, ScanLocateSaysItIsNotAvailable) {
    MakeRod({0, 60}, 10);
    EXPECT_EQ(positioning->Locate(2, 0), 1);
    EXPECT_TRUE(HasStatus(StatusLevel::Warning, "Scan locate is not available"));
}

TEST_F(PositioningTest, CenteringReadingIncludesTheCoilThermometersItem) {
    MakeRod({0, 60}, 10);
    // A coil thermometer on data item 25 adds bit 25 to the read mask, on top of 7.
    struct Coil : ICoilThermometerItem {
        int DataItem() const override { return 25; }
        double LatestTemperature() const override { return 0; }
    } coil;
    PositioningInputs in = positioning->Inputs();
    in.coilThermometer = &coil;
    TPositioning p(in);
    // Fields slot 26 carries the coil thermometer reading here. While it holds a value it is the
    // reading's temperature; once it is NO_VALUE, the system temperature 300 is used.
    controller.SetItem(26, 290);
    TFields fields{};
    ASSERT_EQ(p.ReadCenteringData(fields), 0);
    EXPECT_EQ(controller.Masks().back(), 7 | (1 << 25));
    EXPECT_DOUBLE_EQ(p.ReadingTemperature(fields), 290);
    controller.SetItem(26, NO_VALUE);
    p.ReadCenteringData(fields);
    EXPECT_DOUBLE_EQ(p.ReadingTemperature(fields), 300) << "falls back to the system temperature";
}

}  // namespace
}  // namespace vsm::test

namespace vsm::test {
namespace {

struct SettleCase {
    double frequency;
    double elapsedMs;  // a steady amplitude: the minimum settling time, or the 2 s bound
};

class AmplitudeSettle : public PositioningTest, public ::testing::WithParamInterface<SettleCase> {};

TEST_P(AmplitudeSettle, SteadyAmplitudeEndsAfterTheMinimumOrTheBound) {
    // The motor is on (State 2) with a fixed amplitude, so MeasuredAmplitude reads 1.0 at every
    // poll and only time can end the wait.
    MakeRod({0, 60}, 10);
    rod->SendSDO(MotorParam::State, 2);
    rod->SendSDO(MotorParam::Amplitude, 1.0);
    const Duration start = clock.Now();
    EXPECT_EQ(positioning->WaitAmplitudeSettled(GetParam().frequency), 0);
    EXPECT_DOUBLE_EQ(ToMilliseconds(clock.Now() - start), GetParam().elapsedMs);
}

// 40 Hz waits 500 ms, 10 Hz waits 1050 ms and 1 Hz waits 2100 ms of virtual time.
INSTANTIATE_TEST_SUITE_P(Frequencies, AmplitudeSettle,
                         ::testing::Values(SettleCase{40, 500}, SettleCase{10, 1050},
                                           SettleCase{1, 2100}),
                         [](const auto& info) {
                             return std::to_string(static_cast<int>(info.param.frequency)) + "Hz";
                         });

TEST_F(PositioningTest, AmplitudeSettleEndsOnTheLocateCancel) {
    MakeRod({0, 60}, 10);
    // The cancel is already set, so the wait must return without the clock moving at all.
    centering.LocateCancel = true;
    const Duration start = clock.Now();
    positioning->WaitAmplitudeSettled(40);
    EXPECT_EQ(clock.Now(), start);
}

TEST_F(PositioningTest, LocateRecordHoldsOneReadingTwiceAndThePressure) {
    MakeRod({0, 60}, 10);
    // The reading holds temperature 280, yet fTemperature must stay NO_VALUE. The one reading
    // fills both field sets and the present, minimum and maximum field alike.
    controller.SetReading(123.5, 280, -2000);
    ASSERT_EQ(positioning->MakeLocateRecord(TransportAction::GivenCenter, 18), 0);
    const auto r = centering.PendingLocateRecord();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->fCryxFields1, r->fCryxFields2);
    EXPECT_DOUBLE_EQ(r->fTime, 123.5);
    EXPECT_EQ(r->fTemperature, NO_VALUE);
    EXPECT_DOUBLE_EQ(r->fField, -2000);
    EXPECT_DOUBLE_EQ(r->fMinField, -2000);
    EXPECT_DOUBLE_EQ(r->fMaxField, -2000);
    EXPECT_DOUBLE_EQ(r->fPosition, 18);
    // 0.5 is the fixed value FakeController::ReadPressure returns.
    EXPECT_DOUBLE_EQ(r->fPressure, 0.5);
    EXPECT_TRUE(r->fValid);
}

}  // namespace
}  // namespace vsm::test
