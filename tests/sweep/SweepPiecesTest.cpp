// The sweep's decisions on their own: the controller's states, the outcome of
// a measurement, the sweep mode, and the scan rule of a recording sweep.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/InstrumentLimits.h"
#include "core/NoValue.h"
#include "measure/ScanFieldRule.h"
#include "measure/SweepPlan.h"
#include "measure/SweepStatus.h"
#include "sequence/HysteresisFieldCmd.h"
#include "sequence/HysteresisTemprCmd.h"

namespace vsm::test {
namespace {

// DecodeSweepStatus splits the word into temperature and field states: four bits each on Cryx,
// eight each on Benchex and Glacient. A word of 0 or NO_VALUE gives 16 for both states.
TEST(SweepStatus, TheStatusWordSplitsByPlatform) {
    struct Case {
        double word;
        Platform platform;
        int temperature, field;
    };
    const Case cases[] = {
        {0x1041, Platform::Cryx, 1, 4},                                   // four bits each
        {0x0401, Platform::Benchex, 1, 4},                                // eight bits each
        {0x0602, Platform::Glacient, 2, 6}, {0, Platform::Cryx, 16, 16},  // no status
        {NO_VALUE, Platform::Cryx, 16, 16},
    };
    for (const auto& c : cases) {
        const SweepStates s = DecodeSweepStatus(c.word, c.platform);
        EXPECT_EQ(s.temperature, c.temperature) << c.word;
        EXPECT_EQ(s.field, c.field) << c.word;
    }
    // Stable holds for 0x1011, but not when the third nibble reads 3 or the temperature state
    // reads 5.
    EXPECT_TRUE(DecodeSweepStatus(0x1011, Platform::Cryx).Stable());
    EXPECT_FALSE(DecodeSweepStatus(0x1031, Platform::Cryx).Stable());  // switch cooling
    EXPECT_FALSE(DecodeSweepStatus(0x1045, Platform::Cryx).Stable());  // temperature near
    // The second value wins when present; otherwise the first is used, and 0 when both are
    // missing.
    EXPECT_EQ(MeasurementStatus(17, NO_VALUE), 17);
    EXPECT_EQ(MeasurementStatus(NO_VALUE, NO_VALUE), 0);
    EXPECT_EQ(MeasurementStatus(17, 18), 18);
}

// FieldOutcome takes the state, two flags and the previous outcome.
TEST(SweepStatus, FieldStatesGiveTheirOutcomes) {
    using O = SweepOutcome;
    for (int s : {0, 2, 3, 5, 8, 16})
        EXPECT_EQ(FieldOutcome(s, true, true, O::Sweeping), O::KeepMeasuring) << s;
    // States 1 and 4 count as Reached when either flag is set, and keep measuring when neither is.
    for (int s : {1, 4}) {
        EXPECT_EQ(FieldOutcome(s, true, false, O::Sweeping), O::Reached) << s;
        EXPECT_EQ(FieldOutcome(s, false, true, O::Sweeping), O::Reached) << s;
        EXPECT_EQ(FieldOutcome(s, false, false, O::Sweeping), O::KeepMeasuring) << s;
    }
    // States 6 and 7 turn a Reached outcome back into Sweeping, and states 9 to 15 are errors.
    for (int s : {6, 7}) EXPECT_EQ(FieldOutcome(s, false, false, O::Reached), O::Sweeping) << s;
    for (int s = 9; s <= 15; ++s) EXPECT_EQ(FieldOutcome(s, true, true, O::Reached), O::Error);
    EXPECT_EQ(FieldOutcome(17, false, false, O::Sweeping), O::Sweeping);
    // 50 gives a tolerance of 5, and a negative value still gives 1.
    EXPECT_EQ(NearTargetTolerance(50), 5);
    EXPECT_EQ(NearTargetTolerance(-3), 1);
}

// State 1 counts as Reached only with its flag set. States 2, 5 and 6 go back to sweeping, 13 to
// 15 are errors, and the others listed keep measuring.
TEST(SweepStatus, AStableTemperatureCountsOnlyWhenReached) {
    using O = SweepOutcome;
    EXPECT_EQ(TemperatureOutcome(1, true, O::Sweeping), O::Reached);
    EXPECT_EQ(TemperatureOutcome(1, false, O::Sweeping), O::KeepMeasuring);
    for (int s : {2, 5, 6}) EXPECT_EQ(TemperatureOutcome(s, true, O::Reached), O::Sweeping);
    for (int s : {13, 14, 15}) EXPECT_EQ(TemperatureOutcome(s, true, O::Reached), O::Error);
    for (int s : {0, 3, 4, 7, 10, 12, 16})
        EXPECT_EQ(TemperatureOutcome(s, true, O::Reached), O::KeepMeasuring) << s;
    EXPECT_EQ(TemperatureOutcome(20, true, O::Sweeping), O::Sweeping);
}

// Step modes 0 and 1 give mode 3. Step mode 2 gives 1 when timed or when MeasureType is 0, and 2
// otherwise. 2.7 is handled as step mode 2.
TEST(SweepPlan, TheModeFollowsStepModeTimingAndMeasureType) {
    struct Case {
        double stepMode;
        bool timed;
        double measureType;
        int mode;
    };
    const Case cases[] = {{0, false, 1, 3}, {1, true, 0, 3},  {2, false, 1, 2},
                          {2, true, 1, 1},  {2, false, 0, 1}, {2.7, false, 3, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(SweepModeFor(c.stepMode, c.timed, c.measureType), c.mode)
            << c.stepMode << " " << c.timed << " " << c.measureType;
}

// A swept loop from HysStart 1 to HysEnd 6 between −5000 and 5000 Oe, with 25 linear points, three
// repetitions, at a rate of 10.
THysteresisFieldCmd FieldLoop() {
    THysteresisFieldCmd cmd(SequenceDefaults{});
    cmd.HysStart = 1;
    cmd.HysEnd = 6;
    cmd.HysHMin = -5000;
    cmd.HysHMax = 5000;
    cmd.MeasureType = 1;
    cmd.SweepRate = 10;
    cmd.Duration = 1;
    cmd.CountChecked = 1;
    cmd.FieldCount = 25;
    cmd.StepMode = 2;
    cmd.Repetitions = 3;
    return cmd;
}

TEST(SweepPlan, TheModeIsDecidedByThisRunsSpacing) {
    auto cmd = FieldLoop();
    auto plan = PlanFieldSweep(cmd);
    ASSERT_TRUE(plan.Error.empty()) << plan.Error;
    EXPECT_EQ(plan.Plan.Mode, 2);
    // The targets are the loop's turning points; the 61 scan fields are where a recording sweep
    // writes data.
    EXPECT_EQ(plan.Plan.Targets, (std::vector<double>{0, 5000, -5000, 5000}));
    EXPECT_EQ(plan.Plan.Scan.size(), 61u);
    EXPECT_EQ(plan.Plan.RepsMax, 3);
    // More points than one sweep can take: timed, one measurement each.
    cmd.FieldCount = 2000;
    plan = PlanFieldSweep(cmd);
    EXPECT_EQ(plan.Plan.Mode, 1);
    EXPECT_EQ(plan.Plan.RepsMax, 1);
    EXPECT_TRUE(plan.Plan.Scan.empty());
    // The constraint is derived afresh by each run: fewer points sweep again.
    cmd.FieldCount = 25;
    // A flag left set on the command is ignored, because the plan derives the constraint from the
    // spacing again.
    cmd.HysTimedContraint = true;
    EXPECT_EQ(PlanFieldSweep(cmd).Plan.Mode, 2);
    // Stepping visits every point.
    cmd.StepMode = 1;
    plan = PlanFieldSweep(cmd);
    EXPECT_EQ(plan.Plan.Mode, 3);
    // In stepped mode every scan field becomes a target.
    EXPECT_EQ(plan.Plan.Targets.size(), 61u);
    // The parameter traces open with the mode and end with the last derived end field.
    EXPECT_EQ(plan.Plan.ParameterTraces.front(), "fHysteresis = 3");
    EXPECT_EQ(plan.Plan.ParameterTraces.back(), "  HysEndFields[4] = 5000");
}

// Each setting is tried on a fresh command, so only one refusal reason applies at a time.
TEST(SweepPlan, SettingsThatGiveNoRunAreRefused) {
    auto cmd = FieldLoop();
    cmd.HysEnd = 9;
    EXPECT_FALSE(PlanFieldSweep(cmd).Error.empty());
    cmd = FieldLoop();
    cmd.SweepRate = 0;
    EXPECT_FALSE(PlanFieldSweep(cmd).Error.empty());
    THysteresisTemprCmd t(SequenceDefaults{});
    t.Duration = 0;
    EXPECT_FALSE(PlanTemperatureSweep(t, InstrumentLimits{}).Error.empty());
}

// The limits clamp the start to 400 K, the end to 2 K and the rate to 20 before spacing, so three
// points give 400, 201 and 2. Repetitions of 0 count as 1.
TEST(SweepPlan, TemperaturesAndRateAreKeptWithinTheLimitsFirst) {
    THysteresisTemprCmd cmd(SequenceDefaults{});
    cmd.StartTempr = 500;
    cmd.EndTempr = 1;
    cmd.SweepRate = 50;
    cmd.Duration = 1;
    cmd.MeasureType = 1;
    cmd.CountChecked = 1;
    cmd.TemprCount = 3;
    cmd.StepMode = 0;
    cmd.Repetitions = 0;  // counts as 1
    InstrumentLimits limits;
    limits.LowestTemperature = 2;
    limits.HighestTemperature = 400;
    limits.HighestTemperatureRate = 20;
    const auto plan = PlanTemperatureSweep(cmd, limits);
    ASSERT_TRUE(plan.Error.empty()) << plan.Error;
    EXPECT_EQ(plan.Plan.Targets, (std::vector<double>{400, 201, 2}));
    EXPECT_EQ(plan.Plan.SweepRate, 20);
    EXPECT_EQ(plan.Plan.RepsMax, 1);
    EXPECT_EQ(plan.Plan.Mode, 3);
}

// A loop 0 -> 3000 -> 0 recorded at every 1000 Oe.
class ScanRule : public ::testing::Test {
  protected:
    // Applies the rule to each field in turn with one target, change and repetition count, and
    // returns the fields it chose to write. `count` carries over between calls.
    std::vector<double> Feed(const std::vector<double>& fields, double target, double change,
                             int reps = 1) {
        std::vector<double> written;
        for (double h : fields)
            if (rule.Apply({h, target, change, 0.01, reps}, count, 2).write) written.push_back(h);
        return written;
    }
    std::vector<std::string> traces;
    ScanFieldRule rule{{0, 1000, 2000, 3000, 2000, 1000, 0},
                       [this](const std::string& t) { traces.push_back(t); }};
    int count = 0;
};

TEST_F(ScanRule, EachScanFieldIsWrittenOnceAndTheTurningPointByTheArrivalOnly) {
    // The start is passed as a target, so the feed below never writes 0.
    rule.PassTarget(0, 0.01);  // the start, written at homing
    // Going up, 400 is below the next scan field and is skipped. The first 1000 is written but its
    // repeat is not. 2100 is the first reading past 2000. 3000 is left to its arrival.
    EXPECT_EQ(Feed({400, 1000, 1000, 1600, 2100, 2900, 3000}, 3000, 3000),
              (std::vector<double>{1000, 2100}));
    rule.PassTarget(3000, 0.01);  // the turning point, written at its arrival
    // Coming down, 2000 and 700 are the first readings at or past 2000 and 1000. The final 0 is
    // not written by the feed.
    EXPECT_EQ(Feed({3000, 2500, 2000, 1200, 700, 0}, 0, -3000), (std::vector<double>{2000, 700}));
    EXPECT_NE(std::find(traces.begin(), traces.end(), "Passed field plus side, writing data"),
              traces.end());
    EXPECT_NE(std::find(traces.begin(), traces.end(), "skipping data"), traces.end());
}

TEST_F(ScanRule, RepetitionsAreTakenBeforeTheIndexMoves) {
    rule.PassTarget(0, 0.01);
    // With two repetitions, two readings are written at each scan field, 1000 and 1100, then 2000
    // and 2050, before the index moves on; 1200 and 1900 lie between and are skipped.
    EXPECT_EQ(Feed({1000, 1100, 1200, 1900, 2000, 2050}, 3000, 3000, 2),
              (std::vector<double>{1000, 1100, 2000, 2050}));
}

// With no change, no direction can be told, so every reading is written, even without a passed
// target.
TEST_F(ScanRule, NoChangeWritesEveryMeasurement) {
    EXPECT_EQ(Feed({5, 6, 7}, 7, 0), (std::vector<double>{5, 6, 7}));
}

}  // namespace
}  // namespace vsm::test
