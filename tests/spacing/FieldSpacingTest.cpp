/*
 * Checks how a field command's spacing settings become a run of measurement fields. GetNumFields
 * validates a FieldSpacing, returns a SpacingCount and writes derived values back into the same
 * record: HysQuadCount, HysHoIx, KeepRatio, HysTimedContraint and the turning points in
 * HysEndFields. GetFieldFromIx and GetFieldList then read those values, so GetNumFields must run
 * first. A refused setting leaves the derived values as they were. Each run goes from its start
 * boundary through turning points to its end boundary, on a grid laid out according to
 * MeasureType.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "measure/FieldSpacing.h"
#include "measure/SpacingLayouts.h"

namespace vsm::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The default field command with linear spacing: boundaries 1 to 6, -5000 to 5000 Oe, Ho 0,
// 25 fields, a sweep at 10 Oe/s with 1 s averaging.
FieldSpacing DefaultLinear() {
    FieldSpacing s;
    // MeasureType 1 picks the linear layout; a default record has 0, which is a continuous run.
    s.MeasureType = 1;
    return s;
}

// Failures are reported through EXPECT, so the test goes on with whatever Count holds.
int Count(FieldSpacing& s) {
    const SpacingCount count = GetNumFields(s);
    EXPECT_TRUE(count.Ok()) << count.Error;
    return count.Count;
}

TEST(FieldSpacing, DefaultCommandRunsSixtyOnePoints) {
    FieldSpacing s = DefaultLinear();
    const int nh = Count(s);
    // 61 = 13 points from Ho up to 5000, plus 24 down to -5000, plus 24 back up.
    EXPECT_EQ(nh, 61);
    EXPECT_EQ(s.HysQuadCount, 25);
    // The 25-point grid from -5000 to 5000 has a step of 10000/24 ≈ 416.67 Oe, so Ho 0 is point
    // 13.
    EXPECT_EQ(s.HysHoIx, 13);
    EXPECT_EQ(s.KeepRatio, 100);
    EXPECT_FALSE(s.HysTimedContraint);
    ASSERT_EQ(s.HysEndFieldN, 4);
    EXPECT_THAT(std::vector<double>(s.HysEndFields.begin(), s.HysEndFields.begin() + 4),
                ElementsAre(0, 5000, -5000, 5000));

    EXPECT_EQ(GetFieldFromIx(s, 1, nh), 0);
    // Index 2 is one grid step above Ho: 0 + 10000/24 = 416.666...
    EXPECT_NEAR(GetFieldFromIx(s, 2, nh), 416.666666666667, 1e-9);
    EXPECT_EQ(GetFieldFromIx(s, 13, nh), 5000);
    EXPECT_NEAR(GetFieldFromIx(s, 14, nh), 4583.33333333333, 1e-9);
    // Index 37 = 13 + 24 is the bottom turning point.
    EXPECT_EQ(GetFieldFromIx(s, 37, nh), -5000);
    EXPECT_EQ(GetFieldFromIx(s, 61, nh), 5000);

    // The whole run: up the 25-point grid from its 13th point, down to its 1st, up to its 25th.
    const auto grid = [](int k) { return -5000 + (k - 1) * 10000.0 / 24; };
    std::vector<double> expected;
    for (int k = 13; k <= 25; ++k) expected.push_back(grid(k));
    for (int k = 24; k >= 1; --k) expected.push_back(grid(k));
    // Each leg starts one grid point past the previous turning point, so no turning point is
    // listed twice.
    for (int k = 2; k <= 25; ++k) expected.push_back(grid(k));
    const std::vector<double> run = GetFieldList(s, nh);
    ASSERT_EQ(run.size(), expected.size());
    for (std::size_t i = 0; i < run.size(); ++i) EXPECT_NEAR(run[i], expected[i], 1e-9) << i + 1;
}

TEST(FieldSpacing, SweepCapsPointsAtAveragingPeriods) {
    // 10000 Oe at 10 Oe/s with 1 s averaging: 1000 periods, 1001 points at most.
    FieldSpacing s = DefaultLinear();
    s.FieldCount = 2000;
    // The capped grid has 1001 points with Ho at point 501: 501 up, then 1000 down and 1000 up,
    // giving 2501 = 3 * 1001 - 501 - 1.
    EXPECT_EQ(Count(s), 3 * 1001 - 501 - 1);
    EXPECT_EQ(s.HysQuadCount, 1001);
    // Capping the count marks the run as time constrained.
    EXPECT_TRUE(s.HysTimedContraint);

    // Stepping at each field takes them all.
    FieldSpacing step = DefaultLinear();
    step.FieldCount = 2000;
    step.StepMode = 1;
    Count(step);
    // Stepping has no sweep-time cap, so the asked count stands.
    EXPECT_EQ(step.HysQuadCount, 2000);
    EXPECT_FALSE(step.HysTimedContraint);
}

TEST(FieldSpacing, TimedConstraintIsDerivedAfreshEachTime) {
    FieldSpacing s = DefaultLinear();
    s.FieldCount = 2000;
    Count(s);
    ASSERT_TRUE(s.HysTimedContraint);
    // Dropping the count below the cap must clear the flag, so the flag is recomputed on every
    // count.
    s.FieldCount = 25;
    Count(s);
    EXPECT_FALSE(s.HysTimedContraint);
    EXPECT_EQ(s.HysQuadCount, 25);
}

TEST(FieldSpacing, ContinuousRunKeepsAShareOfThePeriods) {
    FieldSpacing s;  // MeasureType 0
    Count(s);
    EXPECT_EQ(s.HysQuadCount, 1001);  // all measurements: Ceil(1001)
    EXPECT_EQ(s.KeepRatio, 100);
    EXPECT_FALSE(s.HysTimedContraint);

    s.KeepIndex = 4;  // "5% of measurements"
    Count(s);
    EXPECT_EQ(s.KeepRatio, 5);
    EXPECT_EQ(s.HysQuadCount, 51);  // Ceil(5 * 1001 / 100)

    s.KeepIndex = -2;  // counts as the first choice
    Count(s);
    EXPECT_EQ(s.KeepRatio, 100);
}

TEST(FieldSpacing, IncrementGivesTheCountWhenTheCountIsNotChecked) {
    FieldSpacing s = DefaultLinear();
    s.CountChecked = 0;
    // With the count unchecked, the grid comes from the increment: 10000 / 1000 = 10 steps, 11
    // points, with Ho 0 at point 6.
    s.FieldIncrement = 1000;
    Count(s);
    EXPECT_EQ(s.HysQuadCount, 11);
    EXPECT_EQ(s.HysHoIx, 6);
}

TEST(FieldSpacing, EqualBoundariesGiveOnePointAndKeepTheDerivedCounts) {
    FieldSpacing s = DefaultLinear();
    // Boundaries 2 to 2 start and end at HMax, giving one point; the derived values preset here
    // must stay untouched.
    s.HysStart = s.HysEnd = 2;
    s.HysQuadCount = 7;
    s.KeepRatio = 42;
    s.HysHoIx = 3.5;
    s.SweepRate = 0;  // not used by a one-point run
    EXPECT_EQ(Count(s), 1);
    EXPECT_EQ(GetFieldFromIx(s, 1, 1), 5000);
    EXPECT_EQ(s.HysEndFieldN, 1);
    EXPECT_EQ(s.HysEndFields[0], 5000);
    EXPECT_EQ(s.HysQuadCount, 7);
    EXPECT_EQ(s.KeepRatio, 42);
    EXPECT_EQ(s.HysHoIx, 3.5);
}

TEST(FieldSpacing, EndBeforeStartCountsOneButDerivesTheLayout) {
    FieldSpacing s = DefaultLinear();
    s.HysStart = 6;
    s.HysEnd = 2;
    // The count is 1, yet HysQuadCount is still derived from the 25 fields asked for.
    EXPECT_EQ(Count(s), 1);
    EXPECT_EQ(s.HysEndFieldN, 1);
    EXPECT_EQ(s.HysEndFields[0], 5000);
    EXPECT_EQ(s.HysQuadCount, 25);
}

TEST(FieldSpacing, ThreeOrTwoPointsAreTheEndsAndHoWhateverTheMode) {
    for (double mode : {1.0, 2.0, 3.0, 4.0, 5.0, 9.0}) {
        FieldSpacing three = DefaultLinear();
        three.MeasureType = mode;
        three.FieldCount = 3;
        const int n3 = Count(three);
        // Three fields make a grid of HMin, Ho and HMax in every layout, so the run passes 0
        // between the ends.
        EXPECT_THAT(GetFieldList(three, n3), ElementsAre(0, 5000, 0, -5000, 0, 5000)) << mode;

        FieldSpacing two = three;
        two.FieldCount = 2;
        const int n2 = Count(two);
        // Two fields leave only the ends on the grid; the run still starts at Ho.
        EXPECT_THAT(GetFieldList(two, n2), ElementsAre(0, 5000, -5000, 5000)) << mode;
    }
}

TEST(FieldSpacing, ModeOutsideTheLayoutsGivesHMaxInside) {
    FieldSpacing s = DefaultLinear();
    // 7 names no layout: every inner index reads as HMax, while index 1 stays at Ho.
    s.MeasureType = 7;
    const int nh = Count(s);
    EXPECT_EQ(GetFieldFromIx(s, 1, nh), 0);
    for (int ix = 2; ix < nh; ++ix) EXPECT_EQ(GetFieldFromIx(s, ix, nh), 5000) << ix;
}

TEST(FieldSpacing, SquareSpacingFromHMaxToHMin) {
    FieldSpacing s = DefaultLinear();
    s.MeasureType = 2;
    s.FieldCount = 10;
    s.HysStart = 2;  // HMax down to HMin
    s.HysEnd = 4;
    const int nh = Count(s);
    ASSERT_EQ(nh, 10);
    const double ninths[] = {9, 7, 5, 3, 1, -1, -3, -5, -7, -9};
    for (int ix = 1; ix <= nh; ++ix) {
        const double h = GetFieldFromIx(s, ix, nh);
        // Square spacing is even in signed H squared: copysign(h*h, h) / 5000^2 falls in steps of
        // 2/9 from 1 to -1 over 10 points.
        EXPECT_NEAR(std::copysign(h * h, h) / 25e6, ninths[ix - 1] / 9, 1e-12) << ix;
    }
}

TEST(FieldSpacing, HoIndexAcrossZeroRoundsHalfToEven) {
    // With an even count, 0 lies halfway between grid points, at 4.5 or 5.5, which round half to
    // even to 4 and 6.
    for (const auto& [count, index] : {std::pair{8, 4}, std::pair{10, 6}}) {
        for (double mode : {4.0, 5.0}) {
            FieldSpacing s = DefaultLinear();
            s.MeasureType = mode;
            s.StepMode = 1;
            s.HysHMin = -10000;
            s.HysHMax = 10000;
            s.FieldCount = count;
            Count(s);
            EXPECT_EQ(s.HysHoIx, index) << count << " mode " << mode;
        }
    }
}

// Walks a run through its turning points: every point moves toward the next turning point by
// at most one layout step, and each turning point is reached once, the last one at the end.
void ExpectRunFollowsTurningPoints(const FieldSpacing& s, int nh, const std::string& where) {
    const std::vector<double> run = GetFieldList(s, nh);
    ASSERT_EQ(static_cast<int>(run.size()), nh) << where;
    // One grid step plus 1e-9 for rounding is the longest move allowed; shorter moves occur at
    // turning points off the grid, such as an Ho of 100.
    const double step = (s.HysHMax - s.HysHMin) / (s.HysQuadCount - 1) + 1e-9;
    EXPECT_EQ(run.front(), s.HysEndFields[0]) << where;
    int target = 1;
    for (int i = 1; i < nh; ++i) {
        // target indexes the next turning point to reach; running past the last one means the run
        // has extra points.
        ASSERT_LT(target, s.HysEndFieldN) << where << " point " << i + 1 << " beyond the end";
        const double goal = s.HysEndFields[static_cast<std::size_t>(target)];
        const double before = run[static_cast<std::size_t>(i - 1)];
        const double now = run[static_cast<std::size_t>(i)];
        EXPECT_GT(std::fabs(now - before), 0) << where << " point " << i + 1 << " repeated";
        EXPECT_LE(std::fabs(now - before), step) << where << " point " << i + 1;
        // No point may be farther from the goal than the one before, so the run never overshoots
        // or turns early.
        EXPECT_LE(std::fabs(goal - now), std::fabs(goal - before)) << where << " point " << i + 1;
        // Reaching the goal within 1e-9 moves target on to the next turning point.
        if (std::fabs(now - goal) < 1e-9) ++target;
    }
    EXPECT_EQ(target, s.HysEndFieldN) << where << ": the run stops short of its end";
}

TEST(FieldSpacing, EveryBoundaryPairVisitsItsPointsOnce) {
    // The Ho values include some off the grid and one just under HMax, and every start is paired
    // with every later end from 1 to 8.
    for (double ho : {0.0, 100.0, -2500.0, 4999.0})
        for (double count : {4.0, 25.0})
            for (int b = 1; b <= 8; ++b)
                for (int c = b + 1; c <= 8; ++c) {
                    FieldSpacing s = DefaultLinear();
                    s.HysStart = b;
                    s.HysEnd = c;
                    s.HysHo = ho;
                    s.FieldCount = count;
                    const int nh = Count(s);
                    ExpectRunFollowsTurningPoints(
                        s, nh,
                        "boundaries " + std::to_string(b) + " to " + std::to_string(c) + ", Ho " +
                            std::to_string(ho) + ", N " + std::to_string(count));
                }
}

struct Refusal {
    const char* name;
    void (*change)(FieldSpacing&);
    const char* text;
};

TEST(FieldSpacing, SettingsWithoutARunAreRefusedAndLeaveTheRecord) {
    // Numbers in the messages are printed with upper-case exponents and NAN, as in 1E300.
    const Refusal refusals[] = {
        {"start 0", [](FieldSpacing& s) { s.HysStart = 0; },
         "Moment vs Field: start boundary 0 is outside 1 to 8"},
        {"start 9", [](FieldSpacing& s) { s.HysStart = 9; }, "start boundary 9 is outside 1 to 8"},
        {"end 9.5", [](FieldSpacing& s) { s.HysEnd = 9.5; }, "end boundary 9.5 is outside 1 to 8"},
        {"end -1", [](FieldSpacing& s) { s.HysEnd = -1; }, "end boundary -1 is outside 1 to 8"},
        {"start huge", [](FieldSpacing& s) { s.HysStart = 1e300; }, "start boundary 1E300"},
        {"start NaN", [](FieldSpacing& s) { s.HysStart = kNaN; }, "start boundary NAN"},
        {"HMax NaN", [](FieldSpacing& s) { s.HysHMax = kNaN; }, "maximum field NAN Oe is not"},
        {"rate 0", [](FieldSpacing& s) { s.SweepRate = 0; },
         "Moment vs Field: sweep rate 0 Oe/sec must be above 0"},
        {"rate < 0", [](FieldSpacing& s) { s.SweepRate = -10; }, "sweep rate -10 Oe/sec"},
        {"duration 0", [](FieldSpacing& s) { s.Duration = 0; },
         "averaging time 0 sec must be above 0"},
        {"continuous step, rate 0",
         [](FieldSpacing& s) {
             s.MeasureType = 0;
             s.StepMode = 1;
             s.SweepRate = 0;
         },
         "sweep rate 0"},
        {"count 0", [](FieldSpacing& s) { s.FieldCount = 0; },
         "number of fields 0 must be above 0"},
        {"count < 0", [](FieldSpacing& s) { s.FieldCount = -3; }, "number of fields -3"},
        {"increment 0",
         [](FieldSpacing& s) {
             s.CountChecked = 0;
             s.FieldIncrement = 0;
         },
         "field increment 0 Oe must be above 0"},
        {"increment < 0",
         [](FieldSpacing& s) {
             s.CountChecked = 0;
             s.FieldIncrement = -50;
         },
         "field increment -50 Oe"},
        {"keep 7",
         [](FieldSpacing& s) {
             s.MeasureType = 0;
             s.KeepIndex = 7;
         },
         "keep choice 7 is outside 0 to 6"},
        {"too many",
         [](FieldSpacing& s) {
             s.StepMode = 1;
             s.FieldCount = 2e6;
         },
         "2000000 fields asked for, at most 1000000"},
        {"tiny increment",
         [](FieldSpacing& s) {
             s.StepMode = 1;
             s.CountChecked = 0;
             // A tiny increment makes range divided by increment huge, so it hits the same limit
             // as an oversized count.
             s.FieldIncrement = 1e-300;
         },
         "fields asked for, at most 1000000"},
        {"Ho above HMax", [](FieldSpacing& s) { s.HysHo = 6000; },
         "Ho 6000 Oe lies outside the field range -5000 to 5000 Oe"},
    };
    for (const Refusal& r : refusals) {
        FieldSpacing s = DefaultLinear();
        // The derived values are preset to values this setup would not derive, so any overwrite
        // would show.
        s.HysQuadCount = 7;
        s.HysEndFieldN = 3;
        s.KeepRatio = 42;
        s.HysHoIx = 3.5;
        s.HysTimedContraint = true;
        r.change(s);
        const FieldSpacing before = s;
        const SpacingCount count = GetNumFields(s);
        EXPECT_FALSE(count.Ok()) << r.name;
        EXPECT_THAT(count.Error, HasSubstr(r.text)) << r.name;
        EXPECT_EQ(s.HysQuadCount, before.HysQuadCount) << r.name;
        EXPECT_EQ(s.HysEndFieldN, before.HysEndFieldN) << r.name;
        EXPECT_EQ(s.KeepRatio, before.KeepRatio) << r.name;
        EXPECT_EQ(s.HysHoIx, before.HysHoIx) << r.name;
        // The timed flag, preset true, must also survive the refusal.
        EXPECT_TRUE(s.HysTimedContraint) << r.name;
    }
}

TEST(FieldSpacing, ValuesTheCountDoesNotUseAreNotRefused) {
    const struct {
        const char* name;
        void (*change)(FieldSpacing&);
    } accepted[] = {
        {"increment 0 while the count is checked", [](FieldSpacing& s) { s.FieldIncrement = 0; }},
        {"rate 0 when stepping",
         [](FieldSpacing& s) {
             s.StepMode = 1;
             s.SweepRate = 0;
             s.Duration = 0;
         }},
        {"keep 9 outside continuous runs", [](FieldSpacing& s) { s.KeepIndex = 9; }},
        {"count 0 when the increment is given",
         [](FieldSpacing& s) {
             s.CountChecked = 0;
             s.FieldCount = 0;
         }},
        {"Ho outside when the run neither starts nor ends at Ho",
         [](FieldSpacing& s) {
             // Boundaries 2 to 4 run from HMax to HMin, so an Ho outside the range is never read.
             s.HysStart = 2;
             s.HysEnd = 4;
             s.HysHo = 6000;
         }},
    };
    // Each change touches only values the chosen settings do not read, so the count must succeed
    // with at least one point.
    for (const auto& a : accepted) {
        FieldSpacing s = DefaultLinear();
        a.change(s);
        const SpacingCount count = GetNumFields(s);
        EXPECT_TRUE(count.Ok()) << a.name << ": " << count.Error;
        EXPECT_GE(count.Count, 1) << a.name;
    }
}

TEST(FieldSpacing, PointFunctionsStayInRangeForAnyIndex) {
    FieldSpacing s = DefaultLinear();
    s.MeasureType = 4;
    const int nh = Count(s);
    // Indexes below 1 or past nh must still give fields within HMin to HMax.
    for (int ix : {-5, 0, 1, 2, nh - 1, nh, nh + 1, 100000}) {
        const double h = GetFieldFromIx(s, ix, nh);
        EXPECT_GE(h, -5000) << ix;
        EXPECT_LE(h, 5000) << ix;
    }
    FieldSpacing bare;  // never counted: HysQuadCount 0
    // A record never counted has HysQuadCount 0; the point and index functions are then expected
    // to give 0 and 1.
    EXPECT_EQ(GetFieldFromIx(bare, 5, 10), 0);
    EXPECT_EQ(GetIxFromField(bare, 1234), 1);
}

}  // namespace
}  // namespace vsm::test
