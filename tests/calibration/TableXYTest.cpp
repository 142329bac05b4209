#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <locale>
#include <string>

#include "config/calibration/TableXY.h"
#include "platform/CommaText.h"
#include "platform/NumberFormat.h"

namespace vsm {
namespace {

using ::testing::HasSubstr;

constexpr double Untouched = -12345.5;

TTableXY Table(const std::string& list, std::int32_t xType = TableAxis::Linear,
               std::int32_t yType = TableAxis::Linear) {
    TTableXY t(xType, yType);
    EXPECT_EQ(t.Parse(list), 0) << list;
    return t;
}

struct Probe {
    double a;
    double value;
    int result;
};

void ExpectProbes(const std::string& list, const std::vector<Probe>& probes, double tolerance) {
    TTableXY t = Table(list);
    for (const Probe& p : probes) {
        double b = Untouched;
        EXPECT_EQ(t.Interpret(p.a, b), p.result) << list << " at " << p.a;
        EXPECT_NEAR(b, p.value, tolerance) << list << " at " << p.a;
    }
}

TEST(TableXY, Interpret_EmptyTable_AnswersMinusOneAndLeavesValue) {
    TTableXY t;
    double b = Untouched;
    EXPECT_EQ(t.Interpret(3, b), -1);
    EXPECT_EQ(b, Untouched);
}

TEST(TableXY, Interpret_OnePoint_GivesItsYEverywhere) {
    ExpectProbes("2,7", {{-1000, 7, 0}, {2, 7, 0}, {1e6, 7, 0}}, 0);
}

TEST(TableXY, Interpret_DefaultAmplitudeCalibration_IsOneEverywhere) {
    // Two points: straight line, and no margin test below three points.
    ExpectProbes("0,1,100,1", {{0, 1, 0}, {50, 1, 0}, {100, 1, 0}, {150, 1, 0}, {-80, 1, 0}}, 0);
}

TEST(TableXY, Interpret_TwoPoints_InterpolateAndExtrapolateLinearly) {
    // y = 2x between (0, 0) and (10, 20).
    ExpectProbes("10,20,0,0", {{2.5, 5, 0}, {-5, -10, 0}, {12, 24, 0}}, 1e-12);
}

// Points of y = x^2 at x = 0, 1, 3: unequal spacing d0 = 1, d1 = 2, so the
// curve is a true quadratic Bézier. By hand: f = x2 + x0 - 2 x1 = 1;
// t(x) = -1 + sqrt(1 + x); t1 = t(1) = sqrt(2) - 1;
// c = (1 - 9 t1^2) / (2 t1 (1 - t1)) = -1.1213203435596424;
// y(x) = 2 t (1 - t) c + 9 t^2.
//   x = 2:   t = sqrt(3) - 1        -> 4.383186059721294
//   x = 0.5: t = sqrt(1.5) - 1      -> 0.063846680098533
// Below x = -1 (where 1 + x < 0) the curve cannot reach x; its turning point
// t = -1 gives y = 9 - 4c = 13.485281374238570, held from there on.
// Margin: 0.1 * sqrt(3) * 3 = 0.5196.
TEST(TableXY, Interpret_UnevenTriple_HandComputedValues) {
    ExpectProbes("0,0,1,1,3,9",
                 {
                     {0, 0, 0},
                     {1, 1, 0},
                     {3, 9, 0},
                     {2, 4.383186059721294, 0},
                     {0.5, 0.063846680098533, 0},
                     {-0.5,
                      2 * (std::sqrt(0.5) - 1) * (2 - std::sqrt(0.5)) * -1.1213203435596424 +
                          9 * (std::sqrt(0.5) - 1) * (std::sqrt(0.5) - 1),
                      0},
                     {-1, 13.485281374238570, 1},
                     {-5, 13.485281374238570, 1},
                 },
                 1e-12);
}

// Evenly spaced points take the straight parameter t = (x - x0) / (x2 - x0);
// a Bézier over evenly spaced x reproduces the parabola through its points,
// also outside them. Points of y = x^2 at 0, 1, 2; margin 0.1 * sqrt(3) * 2.
TEST(TableXY, Interpret_EvenTriple_ReproducesTheParabola) {
    ExpectProbes("0,0,1,1,2,4",
                 {{0.5, 0.25, 0}, {1.5, 2.25, 0}, {2.3, 5.29, 0}, {2.4, 5.76, 1}, {-1, 1, 1}},
                 1e-12);
}

// Four points of y = x^2 at 0, 1, 2, 4. At 1.5 (pos = 3) the triples centred
// on points 2 and 3 are blended with h = 0.5:
//   left (0, 1, 2 even): 2.25;
//   right (1, 2, 4): f = 1, t = sqrt(1.5) - 1, t1 = sqrt(2) - 1,
//     c = (4 - (1 - t1)^2 - 16 t1^2) / (2 t1 (1 - t1)) = 1.8786796564403572,
//     y = 2 t (1 - t) c + (1 - t)^2 + 16 t^2 = 2.063846680098532;
//   value 2.156923340049266.
TEST(TableXY, Interpret_InsideFourPoints_BlendsTheTwoTriples) {
    ExpectProbes("0,0,1,1,2,4,4,16", {{1.5, 2.156923340049266, 0}, {2, 4, 0}}, 1e-12);
}

// f < 0 (spacing 2 then 1): the curve turns at x = x0 - d0^2 / f = 4, with
// t = -d0 / f = 2 and the value 28.485281374238564 beyond it.
TEST(TableXY, Interpret_FarBeyondTheReach_IsFiniteAndContinuous) {
    TTableXY t = Table("0,0,2,4,3,9");
    double atTurn = Untouched;
    double far = Untouched;
    EXPECT_EQ(t.Interpret(4, atTurn), 1);
    EXPECT_EQ(t.Interpret(1e9, far), 1);
    EXPECT_NEAR(atTurn, 28.485281374238564, 1e-9);
    EXPECT_DOUBLE_EQ(far, atTurn);
    double nearTurn = Untouched;
    // The parameter approaches the turning point like a square root.
    EXPECT_EQ(t.Interpret(4 - 1e-12, nearTurn), 1);
    EXPECT_NEAR(nearTurn, atTurn, 1e-4);
}

TEST(TableXY, Interpret_NonFiniteArgument_IsRefused) {
    TTableXY t = Table("0,0,1,1,3,9");
    double b = Untouched;
    EXPECT_EQ(t.Interpret(std::nan(""), b), -1);
    EXPECT_EQ(t.Interpret(INFINITY, b), -1);
    EXPECT_EQ(b, Untouched);
}

TEST(TableXY, Interpret_IsContinuousThroughEveryPoint) {
    TTableXY t = Table("0,1,0.7,1.3,1.1,0.4,2.5,2,2.9,2.2,4.4,-1,6,3");
    for (int i = 1; i <= t.n(); ++i) {
        const double x = t.P(i).x;
        double below = 0;
        double at = 0;
        double above = 0;
        t.Interpret(x - 1e-9, below);
        t.Interpret(x, at);
        t.Interpret(x + 1e-9, above);
        EXPECT_EQ(at, t.P(i).y) << "point " << i;
        EXPECT_NEAR(below, at, 1e-6) << "point " << i;
        EXPECT_NEAR(above, at, 1e-6) << "point " << i;
    }
}

// ln y = 2 ln x through x = 1, 10, 100 (evenly spaced logarithms): the curve
// is the straight line in the transformed space, y = x^2.
TEST(TableXY, Interpret_LogAxes_WorkInTheTransformedSpace) {
    TTableXY t = Table("1,1,10,100,100,10000", TableAxis::Log, TableAxis::Log);
    double b = 0;
    EXPECT_EQ(t.Interpret(std::sqrt(10.0), b), 0);
    EXPECT_NEAR(b, 10, 1e-9);
    EXPECT_EQ(t.Interpret(50, b), 0);
    EXPECT_NEAR(b, 2500, 1e-7);
    EXPECT_NEAR(t.TP(2).x, std::log(10.0), 1e-15);
}

// The reciprocal turns ascending x into descending transformed x: no triple
// can be evaluated. The failure must not reuse a parameter of an earlier call.
TEST(TableXY, Interpret_RuleFailure_AnswersMinusOneWithoutAValue) {
    TTableXY t = Table("1,1,2,2,4,3", TableAxis::Reciprocal);
    double b = Untouched;
    EXPECT_EQ(t.Interpret(2, b), 0);  // an exact point needs no parameter
    EXPECT_EQ(b, 2);
    b = Untouched;
    EXPECT_EQ(t.Interpret(3, b), -1);
    EXPECT_EQ(b, Untouched);
}

TEST(TableXY, BezierParameter_RefusesRunsThatDoNotIncrease) {
    using table_detail::BezierParameter;
    EXPECT_FALSE(BezierParameter(1, 1, 2, 1.5));
    EXPECT_FALSE(BezierParameter(0, 2, 2, 1));
    EXPECT_FALSE(BezierParameter(3, 2, 1, 2));
    EXPECT_DOUBLE_EQ(*BezierParameter(0, 1, 2, 1.5), 0.75);
    EXPECT_DOUBLE_EQ(*BezierParameter(0, 1, 3, 3), 1);
}

TEST(TableXY, BezierControl_GuardsTheEnds) {
    using table_detail::BezierControl;
    EXPECT_EQ(BezierControl(0, 1, 5, 9), 5);
    EXPECT_EQ(BezierControl(1, 1, 5, 9), 5);
    // t1 = 0.5: c = (y1 - y0/4 - y2/4) / 0.5.
    EXPECT_DOUBLE_EQ(BezierControl(0.5, 1, 5, 9), 5);
    EXPECT_DOUBLE_EQ(BezierControl(0.5, 0, 1, 4), 0);
    // A denominator so small that c overflows.
    EXPECT_EQ(BezierControl(1e-320, 0, 5, 9), 5);
}

TEST(TableXY, Add_SameX_IsRefusedAndLeavesTheTable) {
    TTableXY t;
    EXPECT_EQ(t.Add(1, 2), TableAdd::Added);
    EXPECT_EQ(t.Add(1, 3), TableAdd::SameX);
    EXPECT_EQ(t.n(), 1);
    EXPECT_EQ(t.P(1).y, 2);
    EXPECT_EQ(t.Add(NAN, 3), TableAdd::NotFinite);
    EXPECT_EQ(t.n(), 1);
}

TEST(TableXY, Add_KeepsExtremesAndValidateSorts) {
    TTableXY t;
    t.Add(5, -1);
    t.Add(-2, 4);
    t.Add(3, 7);
    EXPECT_FALSE(t.Sorted());
    EXPECT_EQ(t.XMin(), -2);
    EXPECT_EQ(t.XMax(), 5);
    EXPECT_EQ(t.YMin(), -1);
    EXPECT_EQ(t.YMax(), 7);
    EXPECT_EQ(t.Validate(), 0);
    EXPECT_TRUE(t.Sorted());
    EXPECT_EQ(t.P(1).x, -2);
    EXPECT_EQ(t.P(2).x, 3);
    EXPECT_EQ(t.P(3).y, -1);
    EXPECT_EQ(t.TP(3).x, 5);
}

TEST(TableXY, Add_The257thPoint_IsRefused) {
    TTableXY t;
    for (int i = 0; i < TTableXY::MaxPoints; ++i) ASSERT_EQ(t.Add(i, i), TableAdd::Added);
    EXPECT_EQ(t.Add(1000, 1), TableAdd::Full);
    EXPECT_EQ(t.n(), TTableXY::MaxPoints);
}

std::string PointList(int points) {
    std::string list;
    for (int i = 0; i < points; ++i) list += (i ? "," : "") + std::to_string(i) + ",1";
    return list;
}

TEST(TableXY, Parse_Results) {
    struct Case {
        std::string list;
        int result;
        int points;
        std::string why;
    };
    const Case cases[] = {
        {"", 0, 0, ""},
        {"1,2,3", 1, 0, "3 numbers"},
        {"1", 1, 0, "1 numbers"},
        {"1,x", 1, 0, "item 2 \"x\" is not a number"},
        {"1,2,1,3", 1, 1, "appears twice"},
        {"1,2,,3", 1, 1, "item 3 \"\" is not a number"},
        {"0.5, 1  2,\"3.25\"", 0, 2, ""},
        {"1e-3,2E2,-4,+5", 0, 2, ""},
        {"1,2,", 1, 0, "3 numbers"},
        {PointList(256), 0, 256, ""},
        {PointList(257), 1, 256, "more than 256 points"},
    };
    for (const Case& c : cases) {
        TTableXY t;
        std::string why;
        EXPECT_EQ(t.Parse(c.list, &why), c.result) << c.list.substr(0, 40);
        EXPECT_EQ(t.n(), c.points) << c.list.substr(0, 40);
        if (c.why.empty())
            EXPECT_EQ(why, "");
        else
            EXPECT_THAT(why, HasSubstr(c.why)) << c.list.substr(0, 40);
    }
}

TEST(TableXY, Parse_EmptiesTheTableFirst) {
    TTableXY t = Table("0,0,1,1,3,9");
    EXPECT_EQ(t.Parse("1,2,3"), 1);
    EXPECT_EQ(t.n(), 0);
    EXPECT_EQ(t.Parse("4,4,5,6"), 0);
    EXPECT_EQ(t.n(), 2);
    EXPECT_EQ(t.P(1).x, 4);
}

// A decimal comma in the process's locale changes nothing: tables use ".".
TEST(TableXY, Parse_IgnoresTheLocale) {
    struct CommaDecimal : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    const std::locale previous = std::locale::global(std::locale(std::locale(), new CommaDecimal));
    TTableXY t;
    const int result = t.Parse("0.5,1.25,2.5,3.75");
    std::locale::global(previous);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(t.P(1).x, 0.5);
    EXPECT_EQ(t.P(2).y, 3.75);
}

TEST(TableXY, MarkFitted_HasNoPointsAndCountMinusOne) {
    TTableXY t = Table("0,1,100,1");
    t.MarkFitted();
    EXPECT_TRUE(t.Fitted());
    EXPECT_EQ(t.n(), -1);
    double b = Untouched;
    EXPECT_EQ(t.Interpret(1, b), -1);
    EXPECT_EQ(b, Untouched);
    EXPECT_EQ(t.Parse("0,1,100,1"), 0);
    EXPECT_FALSE(t.Fitted());
}

TEST(CommaText, SplitsLikeTheFiles) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitCommaText(""), V{});
    EXPECT_EQ(SplitCommaText("  "), V{});
    EXPECT_EQ(SplitCommaText("a,b"), (V{"a", "b"}));
    EXPECT_EQ(SplitCommaText("a b\tc"), (V{"a", "b", "c"}));
    EXPECT_EQ(SplitCommaText("a , b"), (V{"a", "b"}));
    EXPECT_EQ(SplitCommaText("a,,b"), (V{"a", "", "b"}));
    EXPECT_EQ(SplitCommaText("a,"), (V{"a", ""}));
    EXPECT_EQ(SplitCommaText("\"a b\",c"), (V{"a b", "c"}));
    EXPECT_EQ(SplitCommaText("\"say \"\"hi\"\"\""), (V{"say \"hi\""}));
}

}  // namespace
}  // namespace vsm
