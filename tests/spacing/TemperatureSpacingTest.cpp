/*
 * Exercises the temperature spacing of a moment-versus-temperature run. GetNumFields checks the
 * settings and derives a point count, and on success it also writes the end fields, keep ratio and
 * timing flag into the record. GetFieldList, GetFieldFromIx and GetIxFromField then map between
 * point indices and temperatures using that count. Defaults give 25 points from 300 K down to 1.9
 * K. Each test changes a fresh record and checks the count, the list or the index. The refusals
 * also check the error text and that the derived fields are left as they were.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "measure/TemperatureSpacing.h"

namespace vsm::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Used both as a start temperature that must be refused and as a count whose index must still come
// out finite.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The default record with MeasureType 1, which the tests treat as evenly spaced temperatures.
TemperatureSpacing Linear() {
    TemperatureSpacing s;
    s.MeasureType = 1;
    return s;
}

// Takes a non-const reference because a successful GetNumFields writes derived fields back into
// the record. A failure is reported with its error text, but Count is still returned.
int Count(TemperatureSpacing& s) {
    const SpacingCount count = GetNumFields(s);
    EXPECT_TRUE(count.Ok()) << count.Error;
    return count.Count;
}

TEST(TemperatureSpacing, LinearRunFromStartToEnd) {
    TemperatureSpacing s = Linear();
    s.EndTempr = 100;
    // With CountChecked 0 the increment decides the count: (300 − 100) / 50 = 4 steps, so 5
    // points.
    s.CountChecked = 0;
    s.TemprIncrement = 50;
    const int nk = Count(s);
    EXPECT_THAT(GetFieldList(s, nk), ElementsAre(300, 250, 200, 150, 100));
    EXPECT_EQ(s.HysEndFieldN, 2);
    EXPECT_EQ(s.HysEndFields[0], 300);
    EXPECT_EQ(s.HysEndFields[1], 100);
    EXPECT_EQ(s.KeepRatio, 100);
    EXPECT_FALSE(s.HysTimedContraint);
}

// MeasureType 2 spaces the points evenly in the square of the temperature, so point i squared is
// 90000 + i·(1.9² − 90000)/24, checked to 1e-6.
TEST(TemperatureSpacing, SquareRunDownTo1Point9) {
    TemperatureSpacing s = Linear();
    s.MeasureType = 2;
    const int nk = Count(s);
    ASSERT_EQ(nk, 25);
    const std::vector<double> run = GetFieldList(s, nk);
    EXPECT_EQ(run.front(), 300);
    EXPECT_EQ(run.back(), 1.9);
    for (int i = 0; i < nk; ++i)
        EXPECT_NEAR(run[i] * run[i], 90000 + i * (1.9 * 1.9 - 90000) / 24, 1e-6) << i;
}

TEST(TemperatureSpacing, EveryRunIsCappedAtTheSweepsPeriods) {
    // 298.1 K at 60 K/min with 1 s averaging: 298.1 periods, 299.1 points at most.
    TemperatureSpacing s = Linear();
    s.SweepRate = 60;
    // 1000 points exceed the 300 the sweep's periods allow, so the count is capped and the timing
    // flag is set.
    s.TemprCount = 1000;
    EXPECT_EQ(Count(s), 300);
    EXPECT_TRUE(s.HysTimedContraint);
    s.TemprCount = 25;  // derived afresh
    // Below the cap the asked count stands and the flag is cleared rather than kept from the
    // previous call.
    EXPECT_EQ(Count(s), 25);
    EXPECT_FALSE(s.HysTimedContraint);
}

TEST(TemperatureSpacing, ContinuousRunKeepsAShareOfThePeriods) {
    TemperatureSpacing s;  // MeasureType 0
    s.SweepRate = 60;
    s.KeepIndex = 1;           // 50%
    EXPECT_EQ(Count(s), 150);  // Ceil(50 * 299.1 / 100)
    EXPECT_EQ(s.KeepRatio, 50);
}

TEST(TemperatureSpacing, ModeOutsideTheLayoutsGivesTheStartInside) {
    TemperatureSpacing s = Linear();
    // A type outside the known layouts puts every inner index at the start temperature and only
    // the last index at the end. Any field maps back to index 1.
    s.MeasureType = 6;
    const int nk = Count(s);
    EXPECT_EQ(GetFieldFromIx(s, 1, nk), 300);
    for (int ix = 2; ix < nk; ++ix) EXPECT_EQ(GetFieldFromIx(s, ix, nk), 300) << ix;
    EXPECT_EQ(GetFieldFromIx(s, nk, nk), 1.9);
    EXPECT_EQ(GetIxFromField(s, 150), 1);
}

TEST(TemperatureSpacing, IndexUsesTheWholeCount) {
    TemperatureSpacing s = Linear();
    // A fractional count still maps the two ends to indices 1 and 25.
    s.TemprCount = 25.7;
    EXPECT_NEAR(GetIxFromField(s, 300), 1, 1e-12);
    EXPECT_NEAR(GetIxFromField(s, 1.9), 25, 1e-12);
    s.TemprCount = kNaN;
    EXPECT_TRUE(std::isfinite(GetIxFromField(s, 100)));
}

TEST(TemperatureSpacing, SettingsWithoutARunAreRefusedAndLeaveTheRecord) {
    // Each entry holds a change that must be refused and a substring of the expected error.
    const struct {
        const char* name;
        void (*change)(TemperatureSpacing&);
        const char* text;
    } refusals[] = {
        {"rate 0", [](TemperatureSpacing& s) { s.SweepRate = 0; },
         "Moment vs Temperature: sweep rate 0 K/min must be above 0"},
        {"rate < 0", [](TemperatureSpacing& s) { s.SweepRate = -1; }, "sweep rate -1 K/min"},
        {"duration 0", [](TemperatureSpacing& s) { s.Duration = 0; }, "averaging time 0 sec"},
        {"count 0", [](TemperatureSpacing& s) { s.TemprCount = 0; },
         "number of temperatures 0 must be above 0"},
        {"increment 0",
         [](TemperatureSpacing& s) {
             // The increment only counts while CountChecked is 0; the last test shows a zero
             // increment passing otherwise.
             s.CountChecked = 0;
             s.TemprIncrement = 0;
         },
         "temperature increment 0 K must be above 0"},
        {"keep 7",
         [](TemperatureSpacing& s) {
             // The keep choice is tested with the continuous type, where it sets the share kept.
             s.MeasureType = 0;
             s.KeepIndex = 7;
         },
         "keep choice 7 is outside 0 to 6"},
        {"start NaN", [](TemperatureSpacing& s) { s.StartTempr = kNaN; },
         "start temperature NAN K"},
        {"too many",
         [](TemperatureSpacing& s) {
             // A tiny rate lifts the period cap out of the way, so only the 1,000,000 point limit
             // refuses the 5e6 count.
             s.SweepRate = 1e-9;
             s.TemprCount = 5e6;
         },
         "5000000 temperatures asked for, at most 1000000"},
    };
    for (const auto& r : refusals) {
        TemperatureSpacing s = Linear();
        // These markers must survive a refusal, which shows that derived fields are written only
        // on success.
        s.KeepRatio = 42;
        s.HysTimedContraint = true;
        s.HysEndFields = {1, 2, 3};
        r.change(s);
        const SpacingCount count = GetNumFields(s);
        EXPECT_FALSE(count.Ok()) << r.name;
        EXPECT_THAT(count.Error, HasSubstr(r.text)) << r.name;
        EXPECT_EQ(s.KeepRatio, 42) << r.name;
        EXPECT_TRUE(s.HysTimedContraint) << r.name;
        EXPECT_EQ(s.HysEndFields[2], 3) << r.name;
    }
}

TEST(TemperatureSpacing, IncrementIsNotRefusedWhileTheCountIsChecked) {
    TemperatureSpacing s = Linear();
    s.TemprIncrement = 0;
    EXPECT_EQ(Count(s), 25);
}

}  // namespace
}  // namespace vsm::test
