// The autoranging rules and the range decision, as tables of windows.

#include <gtest/gtest.h>

#include "measure/ChooseRange.h"

namespace vsm::test {
namespace {

// Full scale 2.5 V and 32768 counts; a signal given as a fraction of both.
RangeInputs Inputs(AutorangeMode mode, double gain) {
    // MaxGain 3 is the top range a proposal can reach. Cycles and count both start at 40, so only
    // rows that override cycles can be short of cycles.
    RangeInputs in;
    in.mode = mode;
    in.gain = gain;
    in.maxGain = 3;
    in.maxAdcVoltage = 2.5;
    in.midAdcCounts = 32768;
    in.cycles = 40;
    in.count = 40;
    return in;
}

// One row of the window table: the inputs given to ChooseRange, then the result code and proposed
// gain it must return.
struct RangeCase {
    const char* name;
    AutorangeMode mode;
    double gain;
    double fraction;  // of full scale
    int vsmStatus, railStatus, cycles;
    int result;
    double proposed;
};

class ChooseRangeTable : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ChooseRangeTable, ProposesTheRange) {
    const auto& c = GetParam();
    auto in = Inputs(c.mode, c.gain);
    in.vsmStatus = c.vsmStatus;
    in.railStatus = c.railStatus;
    in.cycles = c.cycles;
    // The fraction scales both full-scale values, so 0.001 gives 0.0025 V and 32.768 counts.
    const auto p = ChooseRange(in, c.fraction * 2.5, c.fraction * 32768);
    EXPECT_EQ(p.result, c.result);
    // Compared exactly as doubles; every proposed gain in the table is a whole number.
    EXPECT_EQ(p.gain, c.proposed);
}

// Worked rows: at range 1, 0.60 of full scale is above 0.45 (half of 90 %) and drops to range 0,
// while 0.30 stays at 1. Against a count of 40, the rail bit with 20 cycles is railed (result 3),
// but with 21 cycles it is not.
INSTANTIATE_TEST_SUITE_P(
    Windows, ChooseRangeTable,
    ::testing::Values(
        // Sticky: a signal that is not tiny stays; above half of 90 % it steps down.
        RangeCase{"Sticky30Percent", AutorangeMode::Sticky, 1, 0.30, 0, 0, 40, 0, 1},
        RangeCase{"Sticky60Percent", AutorangeMode::Sticky, 1, 0.60, 0, 0, 40, 0, 0},
        RangeCase{"Sticky60PercentAtRange0", AutorangeMode::Sticky, 0, 0.60, 0, 0, 40, 0, 0},
        RangeCase{"StickyTinyStepsByItsHeadroom", AutorangeMode::Sticky, 0, 0.015, 0, 0, 40, 0, 1},
        RangeCase{"StickyOneTwentiethStays", AutorangeMode::Sticky, 0, 0.05, 0, 0, 40, 0, 0},
        // Small signals: one range below 1 %, two below 0.2 %, one in "always" mode.
        RangeCase{"SmallSticky", AutorangeMode::Sticky, 0, 0.005, 0, 0, 40, 1, 1},
        RangeCase{"VerySmallSticky", AutorangeMode::Sticky, 0, 0.001, 0, 0, 40, 2, 2},
        RangeCase{"VerySmallAlways", AutorangeMode::Always, 0, 0.001, 0, 0, 40, 2, 1},
        RangeCase{"VerySmallAtMaxGain", AutorangeMode::Sticky, 3, 0.001, 0, 0, 40, 2, 3},
        RangeCase{"VerySmallFixed", AutorangeMode::Fixed, 1, 0.001, 0, 0, 40, 2, 1},
        RangeCase{"NoSignal", AutorangeMode::Always, 0, 0, 0, 0, 40, 2, 1},
        // Headroom: the whole decades to 90 % of full scale, capped at MaxGain.
        RangeCase{"AlwaysStepsOne", AutorangeMode::Always, 0, 0.02, 0, 0, 40, 0, 1},
        RangeCase{"AlwaysNearFullScaleStays", AutorangeMode::Always, 1, 0.6, 0, 0, 40, 0, 1},
        // Railed: overload bit, or the rail bit with too few cycles.
        RangeCase{"OverloadStepsDown", AutorangeMode::Sticky, 2, 0.5, 1, 0, 40, 3, 1},
        RangeCase{"OverloadAtRange0Stays", AutorangeMode::Always, 0, 1.2, 1, 0, 40, 3, 0},
        RangeCase{"OverloadFixedStays", AutorangeMode::Fixed, 2, 1.2, 1, 0, 40, 3, 2},
        RangeCase{"RailWithFewCycles", AutorangeMode::Sticky, 2, 0.5, 0, 4, 20, 3, 1},
        RangeCase{"RailWithMostCyclesIsNoRail", AutorangeMode::Sticky, 2, 0.3, 0, 4, 21, 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Uses the same inputs as the VerySmallSticky row, so the last log line carries that row's
// proposal and result, 2 and 2.
TEST(ChooseRange, WritesEachDecisionToTheDebugLog) {
    std::vector<std::string> lines;
    ChooseRange(Inputs(AutorangeMode::Sticky, 0), 0.001 * 2.5, 0.001 * 32768,
                [&](const std::string& l) { lines.push_back(l); });
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "Range V=0.0025 ADC=32.768");
    EXPECT_EQ(lines.back(), "Range Exit nG=2 Result=2");
}

// One DecideRange row: the proposed and current gain, the incoming flags and the ms since the last
// increase, then the expected flags and gain, and whether the increase time was set to now.
struct DecisionCase {
    const char* name;
    double proposed, current;
    int flagsIn;
    double sinceIncreaseMs;
    int flags;
    double gain;
    bool increaseRecorded;
};

class DecideRangeTable : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(DecideRangeTable, AppliesOrBlocks) {
    const auto& c = GetParam();
    // With a 10000 ms timeout, 20000 ms since the last increase lets UpAllowed reach gain 2, while
    // 2000 ms keeps UpWithinRerangeTime at 1.
    const double now = 100000, timeout = 10000;
    const auto d =
        DecideRange(c.proposed, c.current, c.flagsIn, now, now - c.sinceIncreaseMs, timeout);
    EXPECT_EQ(d.flags, c.flags);
    EXPECT_EQ(d.gain, c.gain);
    // An increase counts as recorded only when the returned time equals now exactly.
    EXPECT_EQ(d.lastIncreaseMs == now, c.increaseRecorded);
}

// UpAfterDownInTheCycle expects the gain to stay 0 and the flags to clear, yet the increase time
// to be set to now.
INSTANTIATE_TEST_SUITE_P(
    Decisions, DecideRangeTable,
    ::testing::Values(DecisionCase{"Same", 1, 1, 1, 20000, 0, 1, false},
                      DecisionCase{"Down", 0, 1, 0, 20000, 2, 0, false},
                      DecisionCase{"UpAllowed", 2, 1, 0, 20000, 1, 2, true},
                      DecisionCase{"UpWithinRerangeTime", 2, 1, 0, 2000, 0, 1, false},
                      // A second increase within the re-range time in the same cycle.
                      DecisionCase{"SecondUpBlocked", 2, 1, 1, 2000, 0, 1, false},
                      DecisionCase{"UpAfterDownInTheCycle", 1, 0, 2, 20000, 0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// 2.95 + 0.1 = 3.05 truncates to 3, and 1.89 + 0.1 = 1.99 truncates to 1; -1 and 7 lie outside
// 0..4 and are clamped.
TEST(RangeIndex, TruncatesAfterAddingATenthAndClamps) {
    EXPECT_EQ(RangeIndex(2.95, 4), 3);
    EXPECT_EQ(RangeIndex(-1, 4), 0);
    EXPECT_EQ(RangeIndex(7, 4), 4);
    EXPECT_EQ(RangeIndex(1.89, 4), 1);
}

}  // namespace
}  // namespace vsm::test
