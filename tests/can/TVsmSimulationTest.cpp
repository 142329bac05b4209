// The detection module class with the module simulated: the cache is the
// module and blocks come from the formula through the inverse moment chain.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "can/VsmSimulation.h"
#include "core/SimBit.h"
#include "tests/can/TVsmFixture.h"

namespace vsm::test {
namespace {

using Phasor = std::complex<double>;

// Fixture for TVsm running with both the CAN bus and the detection module simulated. No emulated
// module is added to the bus, so every value comes from TVsm's own cache.
class TVsmSimulated : public TVsmOnVirtualBus {
  protected:
    void SetUp() override {
        // The flags must be set before Open, because Open passes run.SimulationFlags to TCAN and
        // to TVsm as it builds them.
        run.SimulationFlags = SimBit::CanBus | SimBit::VsmModule;
        Open();
        ASSERT_EQ(vsm->Initialize(8), 0);
    }
};

TEST_F(TVsmSimulated, Initialize_FillsTheCacheAndTouchesNoBus) {
    EXPECT_EQ(vsm->SoftwareVersion, "Simulating");
    EXPECT_EQ(sd.InUsePreamp, "Simulating");
    EXPECT_EQ(vsm->Cached(VsmParam::GainCh1), 1);
    EXPECT_EQ(vsm->Cached(VsmParam::SyncCounter), 128);
    // With the module simulated, the cached counter resolution comes from the StandInMotor, whose
    // default is 4096.
    EXPECT_EQ(vsm->Cached(VsmParam::CounterResolution), motor.resolution);
    EXPECT_EQ(vsm->Cached(VsmParam::CoilReading), -1);
    // A frame count of zero shows that Initialize in simulation sent nothing on the virtual bus.
    EXPECT_EQ(bus.FrameCount(), 0u);
}

TEST_F(TVsmSimulated, ABlockComputesToTheFormulasMoment) {
    struct Case {
        double field, temperature, gain, amplitude;
    };
    // The cases cover both field signs, a low temperature, gain codes 0, 2 and 4, and rod
    // amplitudes of 1 to 3 mm; the gain code is also passed to VoltsToMoment below.
    for (const Case c : {Case{1000, 300, 0, 2}, Case{-5000, 10, 2, 1}, Case{200, 100, 4, 3}}) {
        SCOPED_TRACE(c.field);
        // The rig's field and temperature lambdas call environment on each use, so replacing it
        // here changes the values the next block is computed from.
        environment = sim::FixedSampleEnvironment(c.field, c.temperature);
        motor.amplitude = c.amplitude;
        bool newGain = false;
        ASSERT_EQ(vsm->SetGain(static_cast<int>(c.gain), newGain), 0);
        // Reading NewBlock before Run shows that a stopped module reports no block even after
        // Cycles is set.
        ASSERT_EQ(vsm->SendSDO(VsmParam::Cycles, 40), 0);
        double flag = 0;
        ASSERT_EQ(vsm->ReadSDO(VsmParam::NewBlock, flag), 0);
        EXPECT_EQ(flag, 0);  // not running: no block
        // After Run is set to 1, a block is reported at once, with no Wait, because the cache
        // itself plays the module.
        ASSERT_EQ(vsm->SendSDO(VsmParam::Run, 1), 0);
        ASSERT_EQ(vsm->ReadSDO(VsmParam::NewBlock, flag), 0);
        EXPECT_EQ(flag, 1);
        TVsmResults r;
        ASSERT_EQ(vsm->ReadSDO(VsmParam::ResultBlock, r), 0);
        // Taking the result block clears the cached NewBlock flag, so the same block is not
        // reported twice.
        EXPECT_EQ(vsm->Cached(VsmParam::NewBlock), 0);

        const double expected = SimulatedSampleMoment(c.field, 0, c.temperature);
        // The imaginary part of the moment phasor is the in-phase moment and the negated real part
        // is the quadrature, which should be near zero for this sample.
        const Phasor m =
            VoltsToMoment(cal, {r.imotmean, r.qmotmean}, motor.frequency, c.gain, c.temperature) *
            Phasor{r.i1mean, r.q1mean};
        // Uniform noise of 1 % / gain factor on each of 40 cycles: 0.09 % rms at most.
        EXPECT_NEAR(m.imag(), expected, 0.005 * std::abs(expected));
        EXPECT_NEAR(-m.real(), 0, 0.005 * std::abs(expected));
        EXPECT_EQ(r.cycles, 40);
        EXPECT_NEAR(r.imotmean, c.amplitude, 1e-6);
        EXPECT_GT(r.q1sqr, 0);
        // AdcSignal is the coil magnitude times the preamp gain times 10^gain. For gain 2 that
        // factor is 100 × 40.12 = 4012.
        EXPECT_NEAR(r.AdcSignal,
                    std::hypot(r.i1mean, r.q1mean) * cal.Preamp.Gain * std::pow(10, c.gain),
                    1e-4 * r.AdcSignal);
        // Run goes back to 0 so the next case starts with no block pending, as its first NewBlock
        // check expects.
        ASSERT_EQ(vsm->SendSDO(VsmParam::Run, 0), 0);
    }
}

TEST_F(TVsmSimulated, AStillRodGivesNoSignalAndReadResultsSynthesizesToo) {
    // Zero rod amplitude means no vibration, so the synthesized lock-in values are exactly zero
    // rather than merely small.
    motor.amplitude = 0;
    ASSERT_EQ(vsm->SendSDO(VsmParam::Run, 1), 0);
    TVsmResults r;
    EXPECT_EQ(vsm->ReadResults(r), 0);
    EXPECT_EQ(r.i1mean, 0);
    EXPECT_EQ(r.q1mean, 0);
    ASSERT_EQ(vsm->SendSDO(VsmParam::Run, 0), 0);
    // Once Run is 0 there is no new block, and ReadResults returns 1 instead of 0.
    EXPECT_EQ(vsm->ReadResults(r), 1);
}

}  // namespace
}  // namespace vsm::test

namespace vsm::test {
namespace {

// The motor module class as the detection module's motor: its encoder
// resolution, its synchronization counter and the vibration it was given.
TEST_F(TVsmOnVirtualBus, TheMotorModuleFeedsTheSimulatedBlocks) {
    // The motor module is simulated as well, so TMotor answers from its own cache instead of the
    // bus.
    run.SimulationFlags = SimBit::CanBus | SimBit::VsmModule | SimBit::MotorModule;
    Open();
    TMotor tmotor(TMotorInputs{.can = *tcan,
                               .delay = DelayContext{clock, nullptr, [] { return false; }},
                               .status = status,
                               .systemData = sd,
                               .calibration = cal.Motor,
                               .simulationFlags = run.SimulationFlags});
    ASSERT_EQ(tmotor.Initialize(10), 0);
    // The link presents the TMotor through the IVsmMotorLink interface that TVsm takes as its
    // motor, in place of the StandInMotor.
    TMotorVsmLink link(tmotor);
    // 10000 differs from the StandInMotor's 4096, which shows the resolution really comes from
    // TMotor.
    EXPECT_EQ(link.CounterResolution(), 10000);
    double counter = 0;
    ASSERT_EQ(link.ReadSyncCounter(counter), 0);
    EXPECT_EQ(counter, 128);
    // After these three writes the link reports 30 Hz and 1.5 mm, as checked just below.
    ASSERT_EQ(tmotor.SendSDO(11, 30.0), 0);
    ASSERT_EQ(tmotor.SendSDO(12, 1.5), 0);
    ASSERT_EQ(tmotor.SendSDO(8, 2), 0);  // oscillate
    EXPECT_EQ(link.CachedAmplitudeMm(), 1.5);
    EXPECT_EQ(link.CachedFrequencyHz(), 30);

    // A second TVsm over the same TCAN uses the link as its motor and a fixed 2000 Oe field; its
    // other inputs stay at their defaults.
    TVsm withMotor(TVsmInputs{.can = *tcan,
                              .library = lib,
                              .delay = DelayContext{clock, nullptr, [] { return false; }},
                              .systemData = sd,
                              .calibration = cal,
                              .simulationFlags = run.SimulationFlags,
                              .motor = link,
                              .field = [] { return 2000.0; }});
    ASSERT_EQ(withMotor.Initialize(8), 0);
    EXPECT_EQ(withMotor.Cached(VsmParam::CounterResolution), 10000);
    ASSERT_EQ(withMotor.SendSDO(VsmParam::Run, 1), 0);
    TVsmResults r;
    ASSERT_EQ(withMotor.ReadResults(r), 0);
    // The block's motor amplitude is the 1.5 mm given to TMotor, not the StandInMotor's 2 mm.
    EXPECT_NEAR(r.imotmean, 1.5, 1e-6);
    EXPECT_GT(std::abs(r.q1mean) + std::abs(r.i1mean), 0);
}

}  // namespace
}  // namespace vsm::test
