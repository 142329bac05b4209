// The emulated instrument's physics as the detection module class reads it:
// the lock-in values follow the sample model and the sample's place between
// the coils, and the moment chain gives the sample's true moment back.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "can/VsmSimulation.h"
#include "tests/can/TVsmFixture.h"

namespace vsm::test {
namespace {

using Phasor = std::complex<double>;

// One block of the rig's module after `setUp`, with the moment the option's
// chain computes from it.
struct Reading {
    Phasor volts;
    double moment = 0;
    double quadrature = 0;
    double trueMoment = 0;
};

Reading ReadOneBlock(VsmRig& rig) {
    rig.Open();
    EXPECT_EQ(rig.vsm->Initialize(8), 0);
    rig.Wait(1000);
    TVsmResults r;
    EXPECT_EQ(rig.vsm->ReadSDO(VsmParam::ResultBlock, r), 0);
    Reading out;
    out.volts = {r.i1mean, r.q1mean};
    const Phasor amplitude{r.imotmean, r.qmotmean};
    const Phasor m = VoltsToMoment(rig.cal, amplitude, 40, 0, 300) * out.volts;
    out.moment = m.imag();
    out.quadrature = -m.real();
    out.trueMoment = rig.node->LastBlock().moment * rig.node->LastBlock().sensitivity;
    return out;
}

Reading Measure(sim::SampleDescription sample, double holderOffsetMm = 0) {
    VsmRig rig;
    rig.AddModule(rig.ExampleConfig(), sample);
    rig.CentreRod();
    sim::RodState s = rig.rod.Rod();
    s.holderHeightMm += holderOffsetMm;
    rig.rod.Set(s);
    return ReadOneBlock(rig);
}

TEST(TVsmPhysics, TheMagnitudeIsLinearInChiAndTheCentredMomentIsExact) {
    struct Case {
        double chi;
    };
    const Reading unit = Measure(VsmRig::Linear(1e-6));
    ASSERT_GT(std::abs(unit.volts), 0);
    for (const Case c : {Case{2e-6}, Case{-3e-6}, Case{5e-5}}) {
        SCOPED_TRACE(c.chi);
        const Reading r = Measure(VsmRig::Linear(c.chi));
        EXPECT_NEAR(std::abs(r.volts) / std::abs(unit.volts), std::abs(c.chi) / 1e-6, 1e-5);
        // The field is 1000 Oe: the chain gives chi * H back (singles on the bus).
        EXPECT_NEAR(r.moment, c.chi * 1000, 1e-6 * std::abs(c.chi * 1000));
        EXPECT_NEAR(r.quadrature, 0, 1e-6 * std::abs(c.chi * 1000));
    }
}

TEST(TVsmPhysics, NoSampleGivesNoSignal) {
    sim::SampleDescription none;
    none.model = sim::SampleDescription::Model::None;
    none.noise = 0;
    const Reading r = Measure(none);
    EXPECT_EQ(r.volts, Phasor{});
}

TEST(TVsmPhysics, TheSignalFallsOffWithTheDistanceFromTheCoilCentre) {
    const sim::SampleDescription sample = VsmRig::Linear(1e-5);
    const double centre = std::abs(Measure(sample).volts);
    double previous = centre;
    for (double offset : {1.0, 2.0, 3.0, 4.0}) {
        SCOPED_TRACE(offset);
        const double above = std::abs(Measure(sample, offset).volts);
        const double below = std::abs(Measure(sample, -offset).volts);
        EXPECT_LT(above, previous);
        EXPECT_NEAR(above, below, 1e-6 * centre);  // the pair is symmetric
        previous = above;
    }
    EXPECT_LT(std::abs(Measure(sample, 40).volts), 0.01 * centre);
    // Beyond a coil the opposed one wins: the moment reads with the other sign.
    const Reading lobe = Measure(sample, 7);
    EXPECT_LT(lobe.moment, 0);
    EXPECT_NEAR(lobe.moment, lobe.trueMoment, 1e-6 * std::abs(lobe.trueMoment));
}

// The instrument's noise on a 1 s block: the sample's NOISE and the
// instrument's own, added in quadrature.
TEST(TVsmPhysics, NoiseOfABlockFollowsTheSampleAndTheInstrument) {
    VsmRig rig;
    sim::SampleDescription sample = VsmRig::Linear(1e-6);
    sample.noise = 2e-6;
    rig.AddModule(rig.ExampleConfig(), sample);
    rig.CentreRod();
    rig.Open();
    ASSERT_EQ(rig.vsm->Initialize(8), 0);
    std::vector<double> moments;
    for (int i = 0; i < 60; ++i) {
        rig.Wait(1000);
        TVsmResults r;
        ASSERT_EQ(rig.vsm->ReadSDO(VsmParam::ResultBlock, r), 0);
        const Phasor m = VoltsToMoment(rig.cal, {r.imotmean, r.qmotmean}, 40, 0, 300) *
                         Phasor{r.i1mean, r.q1mean};
        moments.push_back(m.imag());
    }
    double mean = 0, sq = 0;
    for (double m : moments) mean += m / moments.size();
    for (double m : moments) sq += (m - mean) * (m - mean) / (moments.size() - 1);
    const double expected = std::hypot(2e-6, 1e-6);
    EXPECT_NEAR(std::sqrt(sq), expected, 0.35 * expected);
    EXPECT_NEAR(mean, 1e-3, 4 * expected / std::sqrt(60.0));
}

}  // namespace
}  // namespace vsm::test
