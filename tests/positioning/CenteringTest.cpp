/*
 * Tests TCentering on the PositioningTest fixture's fake rod, controller, clock and run state. The
 * parameterized suite checks whether automatic re-centering is due. Each row sets the auto
 * settings, a reference of time, temperature and field, the simulation flags, the clock and a
 * controller reading, then compares CenteringDue with 0 or 1. The other tests call Recenter and
 * RunPendingLocate and check the sample location, measuring state, recorded locate calls and
 * reference afterwards.
 */
#include <gtest/gtest.h>

#include "core/SimBit.h"
#include "positioning/Centering.h"
#include "tests/positioning/PositioningFixture.h"

namespace vsm::test {
namespace {

// One row of the due table. simulation goes into the run's SimulationFlags, and due is the
// expected CenteringDue result.
struct DueCase {
    const char* name;
    AutoCentering settings;
    CenteringReference reference;
    double nowMs;
    double temperature;
    double field;
    int simulation;
    int due;
};

class CenteringDue : public PositioningTest, public ::testing::WithParamInterface<DueCase> {};

TEST_P(CenteringDue, ComparesTheReadingWithTheReference) {
    const DueCase c = GetParam();
    MakeRod({0, 60}, 0);
    TCentering centring(*positioning, centering, run);
    centering.SetAuto(c.settings);
    centering.SetReference(c.reference);
    run.SimulationFlags = c.simulation;
    // The clock is moved to the row's time, measured against the reference time.
    clock.AdvanceTo(Milliseconds(c.nowMs));
    controller.SetReading(100, c.temperature, c.field);
    EXPECT_EQ(centring.CenteringDue(), c.due);
}

const CenteringReference kAt300K{0, 300, 0};

// Ten minutes are 600000 ms, so 599999 is just short. From 300, a 5-degree threshold fires at 295
// but not 295.5. A field threshold of 100 fires at -100, so the size of the change counts. A
// missing reading, a zero mode or a simulated controller or motor never makes centering due.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, CenteringDue,
    ::testing::Values(
        DueCase{"TimeJustShort", {1, 10, 0, 0}, kAt300K, 599999, 300, 0, 0, 0},
        DueCase{"TimeReached", {1, 10, 0, 0}, kAt300K, 600000, 300, 0, 0, 1},
        DueCase{"TemperatureReached", {1, 0, 5, 0}, kAt300K, 1, 295, 0, 0, 1},
        DueCase{"TemperatureShort", {1, 0, 5, 0}, kAt300K, 1, 295.5, 0, 0, 0},
        DueCase{"NoTemperature", {1, 0, 5, 0}, kAt300K, 1, NO_VALUE, 0, 0, 0},
        DueCase{"FieldReached", {1, 0, 0, 100}, kAt300K, 1, 300, -100, 0, 1},
        DueCase{"FieldMissing", {1, 0, 0, 100}, kAt300K, 1, 300, NO_VALUE, 0, 0},
        DueCase{"FirstCycleFromZeroReference", {1, 0, 10, 0}, {}, 1, 300, 0, 0, 1},
        DueCase{"Off", {0, 10, 5, 100}, {}, 6e6, 200, 5000, 0, 0},
        DueCase{"ControllerSimulated", {1, 10, 5, 100}, {}, 6e6, 200, 5000, SimBit::Controller, 0},
        DueCase{"MotorSimulated", {1, 10, 5, 100}, {}, 6e6, 200, 5000, SimBit::MotorModule, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PositioningTest, FailedRecenteringMovesOnlyTheReference) {
    MakeRod({-2000, 60}, 10);  // no bottom: touchdown fails
    std::vector<std::pair<int, double>> records;
    // Records each locate call as (type, position); the comma operator returns 0 after storing.
    TCentering centring(*positioning, centering, run,
                        [&](int type, double x) { return records.emplace_back(type, x), 0; });
    centering.SetAuto({1, 10, 0, 0});
    run.SampleLocation = 42;
    run.MeasuringState = 1;
    clock.AdvanceTo(Milliseconds(700000));
    controller.SetReading(100, 250, 3000);
    // The touchdown fails. The sample location, measuring state and records stay as they were, but
    // the reference still moves to 700000 ms and the 250 and 3000 reading.
    EXPECT_NE(centring.Recenter(), 0);
    EXPECT_DOUBLE_EQ(run.SampleLocation.load(), 42);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(run.MeasuringState.load(), 1);
    const CenteringReference ref = centering.Reference();
    EXPECT_DOUBLE_EQ(ref.time, 700000);
    EXPECT_DOUBLE_EQ(ref.temperature, 250);
    EXPECT_DOUBLE_EQ(ref.field, 3000);
}

TEST_F(PositioningTest, RecenteringIsOffWithModeZero) {
    MakeRod({0, 60}, 10);
    TCentering centring(*positioning, centering, run);
    centering.SetAutoMode(0);
    // With mode 0, Recenter reports success without any rod access and leaves the reference time
    // at 0.
    EXPECT_EQ(centring.Recenter(), 0);
    EXPECT_EQ(rod->WriteCount(), 0u);
    EXPECT_DOUBLE_EQ(centering.Reference().time, 0);
}

TEST_F(PositioningTest, PendingLocateRunsOnceInMeasuringStateThreeAndLeavesTheReference) {
    MakeRod({0, 60}, 10);
    std::vector<std::pair<int, double>> records;
    int stateSeen = -1;
    rod->onAccess = [&](const FakeRod&) { stateSeen = run.MeasuringState.load(); };
    TCentering centring(*positioning, centering, run,
                        [&](int type, double x) { return records.emplace_back(type, x), 0; });
    // With nothing pending, RunPendingLocate returns 0 and records nothing.
    EXPECT_EQ(centring.RunPendingLocate(), 0) << "none pending";
    EXPECT_TRUE(records.empty());

    run.SampleLocation = 18;
    run.MeasuringState = 1;
    // A pending type 3 runs once, records (3, 18) from the sample location and clears the pending
    // flag.
    centring.SetPendingLocate(3);
    ASSERT_EQ(centring.LocatePending(), 1);
    EXPECT_EQ(centring.RunPendingLocate(), 0);
    EXPECT_EQ(centring.LocatePending(), 0);
    EXPECT_EQ(records, (std::vector<std::pair<int, double>>{{3, 18}}));

    // Type 1 re-centres the rod while MeasuringState is 3, then restores 1. It sets the sample
    // location to -5 and stores a touchdown position of 0.
    centring.SetPendingLocate(1);
    EXPECT_EQ(centring.RunPendingLocate(), 0);
    EXPECT_EQ(stateSeen, 3) << "re-centering while the rod moves";
    EXPECT_EQ(run.MeasuringState.load(), 1);
    EXPECT_NEAR(run.SampleLocation.load(), -5, 1e-9);
    EXPECT_EQ(records.back().first, 1);
    EXPECT_DOUBLE_EQ(centring.TakePendingTouchdownPosition(), 0);
    EXPECT_EQ(centring.TakePendingTouchdownPosition(), NO_VALUE) << "taken once";
}

}  // namespace
}  // namespace vsm::test
