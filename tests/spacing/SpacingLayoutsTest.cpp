#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "measure/SpacingKeepRatio.h"
#include "measure/SpacingLayouts.h"
#include "measure/SpacingTypes.h"

namespace vsm::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> Points(SpacingLayout layout, int n, double hi, double lo) {
    std::vector<double> points;
    for (int ix = 1; ix <= n; ++ix) points.push_back(FieldFromIx(layout, ix, n, hi, lo));
    return points;
}

void ExpectPoints(const std::vector<double>& actual, const std::vector<double>& expected,
                  double relTol) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], relTol * std::max(1.0, std::fabs(expected[i])))
            << "point " << i + 1;
}

TEST(RoundHalfEven, TiesGoToTheEvenNeighbour) {
    const struct {
        double x, rounded;
    } cases[] = {{0.5, 0},  {1.5, 2},  {2.5, 2},    {3.5, 4},          {4.5, 4},
                 {5.5, 6},  {-0.5, 0}, {-1.5, -2},  {-2.5, -2},        {2.49, 2},
                 {2.51, 3}, {7, 7},    {-2.51, -3}, {1e15 + 0.5, 1e15}};
    for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.x), c.rounded) << c.x;
}

TEST(LayoutOfMeasureType, IntegerPartChoosesTheLayout) {
    EXPECT_EQ(LayoutOfMeasureType(0), SpacingLayout::Linear);
    EXPECT_EQ(LayoutOfMeasureType(1), SpacingLayout::Linear);
    EXPECT_EQ(LayoutOfMeasureType(1.9), SpacingLayout::Linear);
    EXPECT_EQ(LayoutOfMeasureType(2), SpacingLayout::Square);
    EXPECT_EQ(LayoutOfMeasureType(3), SpacingLayout::Sqrt);
    EXPECT_EQ(LayoutOfMeasureType(4), SpacingLayout::Reciprocal);
    EXPECT_EQ(LayoutOfMeasureType(5.5), SpacingLayout::Log);
    for (double other : {6.0, -1.0, 1e300, -1e300, kNaN})
        EXPECT_EQ(LayoutOfMeasureType(other), std::nullopt) << other;
}

TEST(KeepRatio, ChoicesGiveTheirPercentages) {
    const double expected[] = {100, 50, 20, 10, 5, 2, 1};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(KeepRatioOfChoice(i), expected[i]) << i;
    EXPECT_EQ(KeepRatioOfChoice(-3), 100);  // a negative index is the first choice
    EXPECT_EQ(KeepRatioOfChoice(6.9), 1);
    EXPECT_EQ(KeepRatioOfChoice(7), std::nullopt);
    EXPECT_EQ(KeepRatioOfChoice(1e300), std::nullopt);
    EXPECT_EQ(KeepRatioOfChoice(kNaN), std::nullopt);
}

TEST(KeepRatio, TextWithoutAUsableNumberKeepsAll) {
    EXPECT_EQ(KeepRatioOfText("12.5% of measurements"), 12.5);
    EXPECT_EQ(KeepRatioOfText("100%"), 100);
    EXPECT_EQ(KeepRatioOfText("150% of measurements"), 100);
    EXPECT_EQ(KeepRatioOfText("0% of measurements"), 100);
    EXPECT_EQ(KeepRatioOfText("-5%"), 100);
    EXPECT_EQ(KeepRatioOfText("all measurements"), 100);
    EXPECT_EQ(KeepRatioOfText(""), 100);
}

TEST(RepetitionsPerPoint, ZeroOrLessCountsAsOne) {
    EXPECT_EQ(RepetitionsPerPoint(0), 1);
    EXPECT_EQ(RepetitionsPerPoint(-2), 1);
    EXPECT_EQ(RepetitionsPerPoint(0.9), 1);
    EXPECT_EQ(RepetitionsPerPoint(kNaN), 1);
    EXPECT_EQ(RepetitionsPerPoint(3.7), 3);
    EXPECT_EQ(RepetitionsPerPoint(1e12), std::numeric_limits<int>::max());
}

TEST(OneSideLayouts, EvenlySpacedInTheirScale) {
    // Square: the squares of the points rise evenly from Lo^2 to Hi^2.
    const auto sq = Points(SpacingLayout::Square, 5, 3000, 1000);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(sq[i] * sq[i], 1e6 + i * 2e6, 1e-3);
    // Square root, reciprocal, logarithm likewise in their scales.
    ExpectPoints(Points(SpacingLayout::Sqrt, 3, 100, 0), {0, 25, 100}, 1e-12);
    ExpectPoints(Points(SpacingLayout::Reciprocal, 3, 1000, 100), {100, 1 / 0.0055, 1000}, 1e-12);
    ExpectPoints(Points(SpacingLayout::Log, 5, 10000, 1), {1, 10, 100, 1000, 10000}, 1e-12);
    ExpectPoints(Points(SpacingLayout::Linear, 3, 10, 2), {2, 6, 10}, 1e-12);
}

TEST(OneSideLayouts, ReciprocalBelowZeroStaysNegativeAndRises) {
    const auto points = Points(SpacingLayout::Reciprocal, 5, -100, -5000);
    // Evenly spaced in 1/|H| from 1/5000 to 1/100.
    const double step = (0.01 - 0.0002) / 4;
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(points[i], -1 / (0.0002 + i * step), 1e-9) << i;
    EXPECT_DOUBLE_EQ(points.front(), -5000);
    EXPECT_DOUBLE_EQ(points.back(), -100);
}

TEST(OneSideLayouts, ZeroEndStandsForOneInReciprocalAndLog) {
    // Lo 0 counts as 1 (a log of 0 has no value): 1, 10, 100.
    ExpectPoints(Points(SpacingLayout::Log, 3, 100, 0), {1, 10, 100}, 1e-12);
    // Hi 0 of an upward range counts as -1.
    ExpectPoints(Points(SpacingLayout::Log, 3, 0, -100), {-100, -10, -1}, 1e-12);
    // A downward temperature run ending at 0 stays positive.
    ExpectPoints(Points(SpacingLayout::Log, 3, 0, 100), {100, 10, 1}, 1e-12);
    // The index of 0 is that of 1 on the range's side.
    EXPECT_NEAR(IxFromField(SpacingLayout::Log, 3, 100, 1, 0), 1, 1e-12);
    EXPECT_NEAR(IxFromField(SpacingLayout::Reciprocal, 3, -1, -100, 0), 3, 1e-12);
}

TEST(AcrossZeroLayouts, SquareEvenCountGivesOddNinths) {
    const double h = 5000;
    const auto points = Points(SpacingLayout::Square, 10, h, -h);
    const double ninths[] = {-9, -7, -5, -3, -1, 1, 3, 5, 7, 9};
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(std::copysign(points[i] * points[i], points[i]) / (h * h), ninths[i] / 9, 1e-12)
            << i;
}

TEST(AcrossZeroLayouts, SquareOddCountGivesFifthsAndZero) {
    const double h = 5000;
    const auto points = Points(SpacingLayout::Square, 11, h, -h);
    for (int i = 0; i < 11; ++i)
        EXPECT_NEAR(std::copysign(points[i] * points[i], points[i]) / (h * h), (i - 5) * 0.2, 1e-12)
            << i;
    EXPECT_EQ(points[5], 0);
}

TEST(AcrossZeroLayouts, SqrtSymmetricRangeIsEvenlySpacedInRoot) {
    const auto points = Points(SpacingLayout::Sqrt, 11, 10000, -10000);
    for (int i = 0; i < 11; ++i)
        EXPECT_NEAR(std::copysign(std::sqrt(std::fabs(points[i])), points[i]), (i - 5) * 20, 1e-9)
            << i;
}

TEST(AcrossZeroLayouts, ReciprocalOddCountHasZeroBetweenPlusMinus100) {
    const auto points = Points(SpacingLayout::Reciprocal, 11, 10000, -10000);
    // Negative side: 1/|H| from 1/10000 to 1/100 in four equal steps; the middle is 0; the
    // positive side keeps the negative side's step from 1/100 on and ends at 10000.
    const double s = 0.0099 / 4;
    ExpectPoints(points,
                 {-10000, -1 / (0.0001 + s), -1 / (0.0001 + 2 * s), -1 / (0.0001 + 3 * s), -100, 0,
                  100, 1 / (0.01 - s), 1 / (0.01 - 2 * s), 1 / (0.01 - 3 * s), 10000},
                 1e-9);
}

TEST(AcrossZeroLayouts, LogOddCountHasZeroAndTenThousandToTheFifth) {
    const auto points = Points(SpacingLayout::Log, 11, 10000, -10000);
    const double next = std::pow(10000, 0.2);  // about 6.31 Oe; the inner values +-1 are no points
    EXPECT_NEAR(next, 6.30957, 1e-5);
    ExpectPoints(
        points,
        {-10000, -std::pow(10000, 0.8), -std::pow(10000, 0.6), -std::pow(10000, 0.4), -next, 0,
         next, std::pow(10000, 0.4), std::pow(10000, 0.6), std::pow(10000, 0.8), 10000},
        1e-9);
}

TEST(AcrossZeroLayouts, ReciprocalAndLogIndexOfZeroRoundsHalfToEven) {
    // Even counts put 0 halfway between the inner points p and p + 1: 4.5 -> 4, 5.5 -> 6.
    for (SpacingLayout layout : {SpacingLayout::Reciprocal, SpacingLayout::Log}) {
        EXPECT_EQ(IxFromField(layout, 8, 10000, -10000, 0), 4);
        EXPECT_EQ(IxFromField(layout, 10, 10000, -10000, 0), 6);
        EXPECT_EQ(IxFromField(layout, 11, 10000, -10000, 0), 6);
    }
    // The square layout does not round.
    EXPECT_NEAR(IxFromField(SpacingLayout::Square, 10, 10000, -10000, 0), 5.5, 1e-12);
}

struct Range {
    double lo, hi;
};

// The index function inverts the point function: on one side of zero and on symmetric ranges
// across it (the only ones the field dialog allows for these layouts).
TEST(Layouts, IndexOfEachPointIsItsNumber) {
    const SpacingLayout layouts[] = {SpacingLayout::Linear, SpacingLayout::Square,
                                     SpacingLayout::Sqrt, SpacingLayout::Reciprocal,
                                     SpacingLayout::Log};
    const Range ranges[] = {{-10000, 10000}, {-5000, 5000}, {100, 5000},
                            {-5000, -100},   {300, 1.9},    {-30000, 30000}};
    for (SpacingLayout layout : layouts)
        for (const Range& r : ranges)
            for (int n : {4, 5, 10, 11, 25, 1001})
                for (int ix = 1; ix <= n; ++ix) {
                    const double v = FieldFromIx(layout, ix, n, r.hi, r.lo);
                    ASSERT_NEAR(IxFromField(layout, n, r.hi, r.lo, v), ix, 1e-6)
                        << "layout " << static_cast<int>(layout) << " range " << r.lo << ".."
                        << r.hi << " n " << n << " value " << v;
                }
}

// Ranges across zero that are not symmetric: point 1 is Lo, point N is Hi, the values rise.
// The square-root and logarithmic index functions invert the points (the index of every point
// lies between its neighbours' numbers); the square and reciprocal ones split such ranges by
// their own inner values and ratio, as their callers have always had them.
TEST(Layouts, AsymmetricRangesAcrossZeroRiseFromLoToHi) {
    const SpacingLayout layouts[] = {SpacingLayout::Square, SpacingLayout::Sqrt,
                                     SpacingLayout::Reciprocal, SpacingLayout::Log};
    const Range ranges[] = {{-3000, 10000}, {-10000, 2000}, {-100, 10000}, {-9000, 10000}};
    for (SpacingLayout layout : layouts)
        for (const Range& r : ranges)
            for (int n : {4, 5, 6, 7, 10, 11, 25}) {
                const auto points = Points(layout, n, r.hi, r.lo);
                const std::string where = "layout " + std::to_string(static_cast<int>(layout)) +
                                          " range " + std::to_string(r.lo) + ".." +
                                          std::to_string(r.hi) + " n " + std::to_string(n);
                EXPECT_NEAR(points.front(), r.lo, 1e-9 * std::fabs(r.lo)) << where;
                EXPECT_NEAR(points.back(), r.hi, 1e-9 * std::fabs(r.hi)) << where;
                for (int i = 1; i < n; ++i)
                    EXPECT_LE(points[i - 1], points[i]) << where << " ix " << i;
                if (layout == SpacingLayout::Square || layout == SpacingLayout::Reciprocal)
                    continue;
                for (int i = 0; i < n; ++i) {
                    const double ix = IxFromField(layout, n, r.hi, r.lo, points[i]);
                    EXPECT_GT(ix, i + 1 - 1.0 - 1e-9) << where << " ix " << i + 1;
                    EXPECT_LT(ix, i + 1 + 1.0 + 1e-9) << where << " ix " << i + 1;
                }
            }
}

// A downward run across zero (a temperature command may ask for one) mirrors the upward one.
TEST(Layouts, DownwardRangeAcrossZeroMirrorsTheUpwardOne) {
    for (SpacingLayout layout : {SpacingLayout::Square, SpacingLayout::Sqrt,
                                 SpacingLayout::Reciprocal, SpacingLayout::Log})
        for (int n : {4, 10, 11}) {
            const auto up = Points(layout, n, 10000, -3000);
            const auto down = Points(layout, n, -10000, 3000);
            for (int i = 0; i < n; ++i)
                EXPECT_DOUBLE_EQ(down[static_cast<std::size_t>(i)],
                                 -up[static_cast<std::size_t>(i)])
                    << static_cast<int>(layout) << " n " << n << " ix " << i + 1;
            EXPECT_DOUBLE_EQ(IxFromField(layout, n, -10000, 3000, -up[1]),
                             IxFromField(layout, n, 10000, -3000, up[1]));
        }
}

// Degenerate ranges and counts still give numbers: no division by zero reaches a caller.
TEST(Layouts, DegenerateRangesGiveFiniteValues) {
    const Range ranges[] = {{0, 0}, {-1, 1},     {1, -1},         {0, 1},         {-1, 0},
                            {5, 5}, {-0.5, 0.5}, {1e-300, 1e300}, {-1e300, 1e300}};
    const SpacingLayout layouts[] = {SpacingLayout::Linear, SpacingLayout::Square,
                                     SpacingLayout::Sqrt, SpacingLayout::Reciprocal,
                                     SpacingLayout::Log};
    for (SpacingLayout layout : layouts)
        for (const Range& r : ranges)
            for (int n : {-1, 0, 1, 2, 3, 4, 5}) {
                for (int ix = 0; ix <= n + 1; ++ix)
                    EXPECT_TRUE(std::isfinite(FieldFromIx(layout, ix, n, r.hi, r.lo)))
                        << static_cast<int>(layout) << " " << r.lo << ".." << r.hi << " " << n;
                for (double x : {r.lo, r.hi, 0.0, 1.0, -1.0})
                    EXPECT_TRUE(std::isfinite(IxFromField(layout, n, r.hi, r.lo, x)))
                        << static_cast<int>(layout) << " " << r.lo << ".." << r.hi << " " << n;
            }
    EXPECT_EQ(FieldFromIx(SpacingLayout::Square, 1, 1, 7, 3), 3);  // one point: Lo
    EXPECT_EQ(IxFromField(SpacingLayout::Log, 10, 5, 5, 5), 1);    // Lo = Hi: index 1
}

}  // namespace
}  // namespace vsm::test
