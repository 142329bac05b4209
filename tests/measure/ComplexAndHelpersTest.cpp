/*
 * Tests the complex arithmetic and the moment helper functions by feeding chosen inputs and
 * comparing with values worked out from each formula. Most tests run a table of cases under
 * SCOPED_TRACE, so a failing row reports its inputs. NO_VALUE marks a missing reading, and N
 * abbreviates it in the tables. Each test builds its own inputs and calibration structs, so the
 * tests share no state and need no order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "measure/Complex.h"
#include "measure/FileCodePage.h"
#include "measure/MomentHelpers.h"

namespace vsm::test {
namespace {

// Short name so that missing readings fit into the case tables.
constexpr double N = NO_VALUE;

// Real and imaginary parts are compared separately within a tolerance because division and
// trigonometry round; exact EXPECT_EQ is used only where the arithmetic stays exact.
void ExpectComplex(TComplex actual, TComplex expected, double tol = 1e-12) {
    EXPECT_NEAR(actual.R, expected.R, tol);
    EXPECT_NEAR(actual.I, expected.I, tol);
}

TEST(ComplexTest, Arithmetic) {
    const TComplex a{3, 4};
    const TComplex b{1, -2};
    EXPECT_DOUBLE_EQ(a.Abs(), 5);
    EXPECT_EQ(a + b, (TComplex{4, 2}));
    EXPECT_EQ(a - b, (TComplex{2, 6}));
    // (3 + 4j)(1 - 2j) = 3 - 6j + 4j + 8 = 11 - 2j.
    EXPECT_EQ(a * b, (TComplex{11, -2}));
    // (3 + 4j)(1 + 2j) / 5 = (-5 + 10j) / 5 = -1 + 2j; the next line multiplies back to check the
    // round trip.
    ExpectComplex(a / b, {-1, 2});
    ExpectComplex((a / b) * b, a);
}

TEST(ComplexTest, DivisionByZeroGivesZero) {
    EXPECT_EQ((TComplex{3, 4} / TComplex{0, 0}), (TComplex{0, 0}));
    // A negative zero real part is also treated as a zero divisor.
    EXPECT_EQ((TComplex{3, 4} / TComplex{-0.0, 0}), (TComplex{0, 0}));
}

struct PairCase {
    double x, y, mean, min, max;
};

TEST(MomentHelpersTest, MeansAndRangesIgnoreMissingReadings) {
    // One missing value leaves the other as mean, min and max, and two missing give N; the {-3, 0}
    // row shows zero counts as a reading, not as missing.
    const PairCase cases[] = {
        {2, 4, 3, 2, 4}, {N, 4, 4, 4, 4}, {2, N, 2, 2, 2}, {N, N, N, N, N}, {-3, 0, -1.5, -3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(Mean2(c.x, c.y), c.mean);
        EXPECT_EQ(Min2(c.x, c.y), c.min);
        EXPECT_EQ(Max2(c.x, c.y), c.max);
    }
}

TEST(MomentHelpersTest, FirstOrderStage) {
    // The rows fit G / (1 + j f/fc)^n, with a negative n multiplying instead: 2 / (1 + j) = 2(1 -
    // j) / 2 = 1 - j, and 3 / (1 - j) = 1.5 + 1.5j at f = -100.
    struct Case {
        double G, fc;
        int n;
        double f;
        TComplex expected;
    } cases[] = {
        {2, 100, 0, 100, {2, 0}},      {2, 100, 1, 100, {1, -1}},  // 2 / (1 + j)
        {2, 100, -1, 100, {2, 2}},                                 // 2 (1 + j)
        {1, 100, 2, 100, {0, -0.5}},                               // 1 / (2j)
        {1, 50, 1, 0, {1, 0}},                                     // no frequency, no effect
        {1, 1e30, 1, 40, {1, -4e-29}},                             // a roll far above the frequency
        {3, 100, 1, -100, {1.5, 1.5}},                             // evaluated at -f
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.G << " " << c.fc << " " << c.n << " " << c.f);
        ExpectComplex(FirstOrderStage(c.G, c.fc, c.n, c.f), c.expected);
    }
}

TEST(MomentHelpersTest, DelayTurnsThePhaseBack) {
    // The factor is exp(-j 2 pi f t): a quarter period gives -j, a half period -1, and 1e-4 s at
    // 40 Hz gives an angle of -0.008 pi.
    ExpectComplex(DelayFactor(0, 40), {1, 0});
    ExpectComplex(DelayFactor(0.25 / 40, 40), {0, -1});
    ExpectComplex(DelayFactor(0.5 / 40, 40), {-1, 0});
    ExpectComplex(DelayFactor(1e-4, 40),
                  {std::cos(-0.008 * std::numbers::pi), std::sin(-0.008 * std::numbers::pi)});
}

TEST(MomentHelpersTest, PreampFactorTakesTheRollsSign) {
    // A negative roll multiplies by (1 + j f/|roll|) instead of dividing.
    ExpectComplex(PreampFactor(100, 0, 100), {0.5, -0.5});
    ExpectComplex(PreampFactor(-100, 0, 100), {1, 1});
    // With a roll this large only the delay remains, and a quarter period turns it to -j, the same
    // as DelayFactor.
    ExpectComplex(PreampFactor(1e30, 0.25 / 40, 40), {0, -1});
}

TEST(MomentHelpersTest, GainRangeIndex) {
    struct Case {
        double gain;
        int maxGain, expected;
    } cases[] = {
        {0, 4, 0}, {2.95, 4, 3}, {1.85, 4, 1},         {-0.05, 4, 0}, {-2, 4, 0},
        {7, 3, 3}, {N, 4, 0},    {std::nan(""), 4, 0}, {6, 9, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gain << " max " << c.maxGain);
        EXPECT_EQ(GainRangeIndex(c.gain, c.maxGain), c.expected);
    }
}

TEST(MomentHelpersTest, BoardFactorPerRangeAndSystem) {
    TVsmCalibration vsm;
    vsm.MaxGain = 4;
    vsm.Gain = {1, 2, 3, 4, 5};
    vsm.Roll.fill(1e30);
    vsm.Delay = {0, 0, 0.25 / 40, 0, 0};
    vsm.SystemGain = 0.5;
    vsm.SystemRoll = 1e30;
    vsm.SystemDelay = 0;
    // Range 2: gain 3, a quarter turn forward, system gain 0.5.
    ExpectComplex(BoardFactor(vsm, 1, 1.95, 40), {0, 1.5});
    // Channel 2 reads the _ch2 fields: gain 2 at range 0 and system gain 1, while the system delay
    // turns the phase opposite to the range delay above, giving 2 * -j = -2j.
    vsm.Gain_ch2 = {2, 2, 2, 2, 2};
    vsm.Roll_ch2.fill(1e30);
    vsm.SystemGain_ch2 = 1;
    vsm.SystemRoll_ch2 = 1e30;
    vsm.SystemDelay_ch2 = 0.25 / 40;  // a quarter turn back
    ExpectComplex(BoardFactor(vsm, 2, 0, 40), {0, -2});
}

TEST(MomentHelpersTest, CrossoverFactor) {
    TVsmCalibration vsm;
    vsm.XPhaseM = 0.5;
    vsm.XPhaseB = 10;
    // A zero in either argument gives no turn, although the linear formula would give 20 degrees
    // for both of these calls.
    ExpectComplex(CrossoverFactor(vsm, 0, 128), {1, 0});
    ExpectComplex(CrossoverFactor(vsm, 40, 0), {1, 0});
    // (0.5 * 40 + 10 * 128/64) degrees = 40 degrees.
    const double phi = 40 * std::numbers::pi / 180;
    ExpectComplex(CrossoverFactor(vsm, 40, 64), {std::cos(phi), std::sin(phi)});
}

TEST(MomentHelpersTest, AmplitudeCorrection) {
    TMotorCalibration motor;
    motor.MassArmature = 1;
    motor.MassMagnet = 99;
    struct Case {
        double resonance, f, expected;
    } cases[] = {
        {10, 40, 0.98933333333333329},  // e = -0.01 / (1 - 0.0625)
        {40, 40, 0.98},                 // near resonance c := 0.929: e limited
        {80, 40, 1.0033333333333334},   // above resonance: e = 0.01/3
        {0, 40, 0.99},
    };
    // The rows fit 1 + e with e = 0.01 / ((resonance/f)^2 - 1), using mass ratio 1/(1 + 99):
    // resonance 0 gives 1 - 0.01 = 0.99. e is held between -0.02 and +0.02, which decides the 40
    // Hz row and the last check.
    for (const auto& c : cases) {
        motor.Resonance = c.resonance;
        SCOPED_TRACE(c.resonance);
        ExpectComplex(AmplitudeCorrectionFactor(motor, c.f), {c.expected, 0}, 1e-15);
    }
    motor.MassArmature = 50;
    motor.MassMagnet = 50;
    motor.Resonance = 120;  // c = 3: e = +0.0625 limited to +0.02
    ExpectComplex(AmplitudeCorrectionFactor(motor, 40), {1.02, 0});
}

TEST(MomentHelpersTest, CoilPairSensitivity) {
    const TCoilGeometry coil{3.94, 6.99, 1.78, 8.89};
    EXPECT_NEAR(CoilPairSensitivity(0, coil), 0.12374630120200036, 1e-14);
    EXPECT_NEAR(CoilPairSensitivity(1, coil), 0.12290544970360995, 1e-14);
    // The sensitivity depends only on the size of the position, not on its sign.
    EXPECT_NEAR(CoilPairSensitivity(-1, coil), CoilPairSensitivity(1, coil), 1e-15);
}

TEST(MomentHelpersTest, FittedSignalCorrection) {
    const TCoilGeometry coil{3.94, 6.99, 1.78, 8.89};
    // The fitted correction is 1 at position 0 and falls as the position moves away.
    EXPECT_NEAR(FittedSignalCorrection(0, coil), 1, 1e-14);
    EXPECT_NEAR(FittedSignalCorrection(1, coil), 0.99870911403481399, 1e-13);
    EXPECT_NEAR(FittedSignalCorrection(2.5, coil), 0.97908257535435872, 1e-13);
}

TEST(MomentHelpersTest, SignalCorrectionFromTheTableOrOne) {
    TCoilCalibration coil;
    EXPECT_EQ(SignalCorrection(coil, 2), 1);  // empty table
    ASSERT_EQ(coil.AmplitudeCorrection.Parse("0,1,4,0.96"), 0);
    // Points (0, 1) and (4, 0.96) interpolate linearly to 0.98 at 2.
    EXPECT_NEAR(SignalCorrection(coil, 2), 0.98, 1e-15);
    coil.CoilID = 3.94;
    coil.CoilOD = 6.99;
    coil.CoilWidth = 1.78;
    coil.CoilCC = 8.89;
    // After MarkFitted, the result follows FittedSignalCorrection from the coil geometry (compare
    // its value at 1 above) rather than the table.
    coil.AmplitudeCorrection.MarkFitted();
    EXPECT_NEAR(SignalCorrection(coil, 1), 0.99870911403481399, 1e-13);
}

TEST(MomentHelpersTest, Conductivity) {
    const double p273 = ConductivityPolynomial(0.6825);
    EXPECT_NEAR(p273, 1.0003687683995184, 1e-14);
    EXPECT_NEAR(ConductivityPolynomial(0.25), 0.23006812500000262, 1e-14);
    struct Case {
        const char* what;
        double RRR, H, T, expected;
    } cases[] = {
        {"phonon region", 33, 0, 300, 1.1196421113705575},
        {"at 100 K", 33, 0, 100, 0.22998331442122757},
        {"Bezier region (Tx 17.39 K)", 50, 0, 50, 0.049674562969163734},
        {"residual plateau", 33, 0, 10, 0.030314205103015707},
        {"plateau is P273/RRR", 33, 0, 5, p273 / 33},
        {"magnetoresistance", 33, 50000, 10, 0.071992037420647914},
        {"field sign does not matter", 33, -50000, 10, 0.071992037420647914},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(Conductivity(c.RRR, c.H, c.T), c.expected, 1e-14);
    }
    // 500 K returns the same value as 400 K, so temperatures above that are capped.
    EXPECT_EQ(Conductivity(33, 0, 500), Conductivity(33, 0, 400));
    // The Bezier join meets the phonon curve at 100 K.
    EXPECT_NEAR(Conductivity(50, 0, 99.999999), Conductivity(50, 0, 100), 1e-7);
}

TEST(MomentHelpersTest, ShrinkageAndImage) {
    ExpectComplex(ShrinkageFactor(0, 10), {1, 0});
    // A zero or negative first argument gives no shrinkage, and so does 300 K in the last row.
    ExpectComplex(ShrinkageFactor(-1, 10), {1, 0});
    ExpectComplex(ShrinkageFactor(1, 10), {0.99039391962451229, 0}, 1e-15);
    ExpectComplex(ShrinkageFactor(1, 300), {1, 0});

    TCoilCalibration coil;
    coil.ImageMean = 600;
    coil.ImageRRR = 33;
    coil.ImageRatio = 1;
    // An image ratio of 1 gives no correction, and a zero frequency below also gives 1.
    ExpectComplex(ImageFactor(coil, 10000, 10.1, 40), {1, 0}, 1e-15);
    coil.ImageRatio = 1.5;
    ExpectComplex(ImageFactor(coil, 10000, 10.1, 40), {0.72181886848826016, 0.12386404606702738});
    ExpectComplex(ImageFactor(coil, 10000, 10.1, 0), {1, 0});
}

TEST(FileCodePageTest, MicroAndDegreeTakeOneByte) {
    // Each two-byte UTF-8 sequence collapses to one byte, and the ASCII around it passes through
    // unchanged.
    EXPECT_EQ(ToFileCodePage("(\xC2\xB5"
                             "A) 20\xC2\xB0"
                             "C"),
              "(\xB5"
              "A) 20\xB0"
              "C");
    EXPECT_EQ(ToFileCodePage("plain, text"), "plain, text");
    EXPECT_EQ(ToFileCodePage("\xE2\x82\xAC"), "\x80");  // euro sign
    EXPECT_EQ(ToFileCodePage("\xE4\xB8\xAD"), "?");     // not in the code page
    EXPECT_EQ(ToFileCodePage("\xB5"), "?");             // no UTF-8
    // FromFileCodePage expands each byte back to its UTF-8 sequence, reversing the mappings above.
    EXPECT_EQ(FromFileCodePage("\xB5\xB0\x80"), "\xC2\xB5\xC2\xB0\xE2\x82\xAC");
}

}  // namespace
}  // namespace vsm::test
