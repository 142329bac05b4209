#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "sim/CoilSensitivity.h"
#include "sim/MomentChainInverse.h"

namespace vsm::sim {
namespace {

constexpr double kPi = std::numbers::pi;

// With every factor 1 the chain is m = Im(S * MC / (A f)): the volts are
// j m A f / MC.
TEST(MomentChainInverse, WithUnitFactorsTheVoltsAreTheMomentTimesAmplitudeAndFrequency) {
    ChainCalibration cal;
    cal.momentCalFactor = 7346.8;
    ChainState s;
    s.amplitudeMm = {2, 0};
    s.frequencyHz = 40;
    // The stages without roll-off still turn the phase by f / 1e8 each.
    const double volts = 1e-3 * 2 * 40 / 7346.8;
    const Phasor v = CoilVoltsForMoment(1e-3, 0, cal, s);
    EXPECT_NEAR(v.real(), 0, 1e-5 * volts);
    EXPECT_NEAR(v.imag(), volts, 1e-5 * volts);
    // The quadrature moment is read as -Re.
    const Phasor q = CoilVoltsForMoment(0, 1e-3, cal, s);
    EXPECT_NEAR(q.real(), -volts, 1e-5 * volts);
}

// Each factor of the chain shows in the volts as the computation undoes it.
TEST(MomentChainInverse, EachFactorIsUndone) {
    struct Case {
        const char* what;
        void (*change)(ChainCalibration&, ChainState&);
        Phasor factor;  // volts relative to the unit chain
    };
    const double f = 40;
    const Case cases[] = {
        {"coil delay turns the volts forward",
         [](ChainCalibration& c, ChainState&) { c.coilDelay = 1e-4; },
         std::polar(1.0, 2 * kPi * 1e-4 * f)},
        {"preamplifier delay", [](ChainCalibration& c, ChainState&) { c.preampDelay = 2e-5; },
         std::polar(1.0, 2 * kPi * 2e-5 * f)},
        {"system gain", [](ChainCalibration& c, ChainState&) { c.systemGain = 2; }, {0.5, 0}},
        {"range gain of range int(2.95 + 0.1) = 3",
         [](ChainCalibration& c, ChainState& s) {
             c.rangeGain[3] = 4;
             s.gainRange = 2.95;
         },
         {0.25, 0}},
        {"range delay turns the volts backward",
         [](ChainCalibration& c, ChainState&) { c.rangeDelay[0] = 1e-4; },
         std::polar(1.0, -2 * kPi * 1e-4 * f)},
        {"a gain above the highest range uses the highest",
         [](ChainCalibration& c, ChainState& s) {
             c.maxGain = 1;
             c.rangeGain[1] = 2;
             s.gainRange = 4;
         },
         {0.5, 0}},
        {"the motor's phase turns the volts with it",
         [](ChainCalibration&, ChainState& s) { s.amplitudeMm = std::polar(2.0, 0.3); },
         std::polar(1.0, 0.3)},
        {"signal correction",
         [](ChainCalibration& c, ChainState&) { c.signalCorrection = [](double) { return 1.25; }; },
         {1.25, 0}},
        {"a roll-off pole", [](ChainCalibration& c, ChainState&) { c.preampRoll = 40; }, {1, 1}},
    };
    ChainCalibration unitCal;
    ChainState unitState;
    unitState.amplitudeMm = {2, 0};
    unitState.frequencyHz = f;
    const Phasor unit = CoilVoltsForMoment(1e-3, 0, unitCal, unitState);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChainCalibration cal;
        ChainState s = unitState;
        c.change(cal, s);
        const Phasor ratio = CoilVoltsForMoment(1e-3, 0, cal, s) / unit;
        EXPECT_NEAR(ratio.real(), c.factor.real(), 1e-5);
        EXPECT_NEAR(ratio.imag(), c.factor.imag(), 1e-5);
    }
}

TEST(MomentChainInverse, ASmallAmplitudeUsesTheNominalPhasor) {
    ChainCalibration cal;
    ChainState s;
    s.amplitudeMm = {0.01, 0};
    s.frequencyHz = 40;
    const Phasor v = CoilVoltsForMoment(1e-3, 0, cal, s);
    const Phasor expected = Phasor{0, 1e-3} * kNominalAmplitude * 40.0;
    EXPECT_NEAR(std::abs(v - expected), 0, 1e-5 * std::abs(expected));
}

// Near resonance the amplitude correction is limited; here far above it.
TEST(MomentChainInverse, AmplitudeAndShrinkageCorrections) {
    ChainCalibration cal;
    cal.resonance = 5.2;
    cal.massArmature = 28.4;
    cal.massMagnet = 8800;
    ChainState s;
    s.amplitudeMm = {2, 0};
    s.frequencyHz = 40;
    const double c = 5.2 / 40, m = 28.4 / 8828.4;
    const double ac = 1 - m / (1 - c * c);
    EXPECT_NEAR(std::abs(CoilVoltsForMoment(1e-3, 0, cal, s)), 1e-3 * 2 * 40 * ac, 1e-8);

    ChainCalibration shrink;
    shrink.shrinkage = 1;
    s.sampleTemperatureK = 10;
    const double alpha = (0.03933 * 10 + 11.32 - 7.306e-5 * 100) * 1e-6;
    const double sh = 1 / (1 + alpha / 0.35 * 290);
    // The computation multiplies by SH: the volts are divided by it.
    EXPECT_NEAR(std::abs(CoilVoltsForMoment(1e-3, 0, shrink, s)), 1e-3 * 80 / sh, 1e-8);
}

// Largest at the centre between the two opposed coils, even, with a lobe of
// the other sign beyond each coil, and nothing far away.
TEST(CoilSensitivity, IsOneAtTheCentreEvenAndFallsOff) {
    const CoilGeometry coil;
    EXPECT_DOUBLE_EQ(RelativeSensitivity(coil, 0), 1);
    double previous = 1;
    for (double x : {0.5, 1.0, 2.0, 3.0, 4.0}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(RelativeSensitivity(coil, x), RelativeSensitivity(coil, -x), 1e-12);
        EXPECT_LT(RelativeSensitivity(coil, x), previous);
        previous = RelativeSensitivity(coil, x);
    }
    EXPECT_LT(RelativeSensitivity(coil, 7), -0.3);
    for (double x : {-7.0, 7.0, 10.0, 20.0, 40.0})
        EXPECT_LT(std::abs(RelativeSensitivity(coil, x)), 1);
    EXPECT_LT(std::abs(RelativeSensitivity(coil, 40)), 0.01);
}

TEST(CoilSensitivity, TheFittedCorrectionIsOneForNoAmplitudeAndFallsWithIt) {
    const CoilGeometry coil;
    EXPECT_NEAR(FittedSignalCorrection(coil, 0), 1, 1e-12);
    EXPECT_LT(FittedSignalCorrection(coil, 3), FittedSignalCorrection(coil, 1));
}

}  // namespace
}  // namespace vsm::sim
