// The detection module class against the emulated module over the virtual bus.

#include <gtest/gtest.h>

#include <cmath>

#include "can/TVsm.h"
#include "canlib/VxResult.h"
#include "sim/Faults.h"
#include "tests/can/TVsmFixture.h"

namespace vsm::test {
namespace {

using sim::SdoFault;

// This fixture adds nothing. Each test adds and configures its module itself before calling Open.
class TVsmTest : public TVsmOnVirtualBus {};

TEST_F(TVsmTest, Initialize_BringsTheModuleUpInStepWithTheMotor) {
    // AddModule comes before Open so the module and the SDO log are attached to the bus before the
    // master sends anything.
    AddModule(ExampleConfig(), Linear(1e-6));
    Open();
    ASSERT_EQ(vsm->Initialize(8), 0);

    EXPECT_EQ(vsm->DeviceName, "VSM Module");
    EXPECT_EQ(vsm->SoftwareVersion, "VSM 2.02.00");
    EXPECT_TRUE(sd.VsmCrossover);
    EXPECT_EQ(sd.FluxJumps, 1);
    EXPECT_EQ(sd.PDOsEnabled, 0);
    // InOrder lets other requests come between, so only the relative order of these requests is
    // pinned; 6007/1 is written three times along the way.
    EXPECT_TRUE(
        InOrder(log.Requests(),
                {"R 2000/0", "W 6007/1", "R 1008/0", "R 1009/0", "R 100A/0", "R 6011/1", "W 6010/1",
                 "W 6001/1", "W 6002/1", "R 6000/2", "R 2004/0", "W 2050/2", "W 6020/0", "W 6021/1",
                 "W 6021/2", "W 6021/3", "W 6020/0", "R 6020/0", "W 6007/1", "W 1800/2", "W 1809/2",
                 "W 6007/1", "R 6000/3", "W 6000/4", "W 6000/1", "R 6000/1", "R 6000/3"}));
    node->WithDictionary([&](sim::ObjectDictionary& od) {
        // The motor's counter resolution, 4096 from the StandInMotor, has been written into
        // 6010/1.
        EXPECT_EQ(od.Get<double>(0x6010, 1), motor.resolution);
        EXPECT_EQ(od.Get<int>(0x6000, 3), 128);  // the motor's count after the preset
        EXPECT_EQ(od.Get<int>(0x6000, 1), 1);
        // Each of the ten entries from 0x1800 to 0x1809 has subindex 2 set to 255.
        for (std::uint16_t n = 0; n < 10; ++n) EXPECT_EQ(od.Get<int>(0x1800 + n, 2), 255);
        EXPECT_EQ(od.Get<int>(0x6020, 0), 1);  // coil thermometer excited
    });
    EXPECT_EQ(vsm->SromDataModule.size(), 0u);  // the module carries no tables here
}

TEST_F(TVsmTest, Initialize_ModuleWithoutCrossoverCountsHalfAndGetsItsReference) {
    sim::EmulatedDetectionConfig c = ExampleConfig();
    c.crossover = false;
    // This module reports a version without crossover; the counter preset and the reference object
    // 6008 are checked below.
    c.rawBlockVersion = 3;
    AddModule(c, Linear(1e-6));
    Open();
    ASSERT_EQ(vsm->Initialize(8), 0);
    EXPECT_EQ(vsm->SoftwareVersion, "VSM NO X 2.02.00");
    EXPECT_FALSE(sd.VsmCrossover);
    EXPECT_EQ(sd.AdcFirmware, 1);
    node->WithDictionary([&](sim::ObjectDictionary& od) {
        EXPECT_EQ(od.Get<int>(0x6000, 3), 64);  // read back doubled: equal to the motor's
        EXPECT_EQ(od.Get<int>(0x6008, 4), 1);
    });

    // Without the crossover every SetOscillation sets the reference frequency.
    log.Clear();
    // Asking for 20 Hz ends with the reference frequency 20.0 stored in 6008/1.
    EXPECT_EQ(vsm->SetOscillation(20), 0);
    EXPECT_TRUE(InOrder(log.Requests(), {"R 6000/1", "W 6000/1", "W 6008/1", "W 6008/4"}));
    node->WithDictionary(
        [&](sim::ObjectDictionary& od) { EXPECT_EQ(od.Get<double>(0x6008, 1), 20.0); });
}

TEST_F(TVsmTest, SetOscillation_WithCrossoverNeverWritesTheReference) {
    AddModule(ExampleConfig(), Linear(1e-6));
    Open();
    ASSERT_EQ(vsm->Initialize(8), 0);
    log.Clear();
    EXPECT_EQ(vsm->SetOscillation(20), 0);
    // No request may touch index 6008 when the module has the crossover.
    for (const std::string& r : log.Requests()) EXPECT_EQ(r.find("6008"), std::string::npos) << r;
}

// The flux-jump object is optional: without it the counter resolution and the
// gains are written all the same.
TEST_F(TVsmTest, Initialize_WithoutFluxJumpObjectStillWritesResolutionAndGains) {
    sim::EmulatedDetectionConfig c = ExampleConfig();
    c.fluxJumpObject = false;
    AddModule(c, Linear(1e-6));
    Open();
    // The gain object is preset to 100, so reading 1 afterwards proves Initialize rewrote it even
    // without the flux-jump object.
    node->WithDictionary([](sim::ObjectDictionary& od) { od.Set<std::uint16_t>(0x6001, 1, 100); });
    ASSERT_EQ(vsm->Initialize(8), 0);
    EXPECT_EQ(sd.FluxJumps, 0);
    node->WithDictionary([&](sim::ObjectDictionary& od) {
        EXPECT_EQ(od.Get<double>(0x6010, 1), motor.resolution);
        EXPECT_EQ(od.Get<int>(0x6001, 1), 1);
    });
}

TEST_F(TVsmTest, Initialize_FailsWhenTheSyncCountersDisagree) {
    // A module that counts half the cycles but says it has the crossover.
    sim::EmulatedDetectionConfig c = ExampleConfig();
    // The counter counts half the cycles, but the version string below claims crossover, so the
    // counts read back cannot agree and Initialize returns 1.
    c.crossover = false;
    c.module.identity.softwareVersion = "VSM 2.02.00";
    AddModule(c, Linear(1e-6));
    Open();
    EXPECT_EQ(vsm->Initialize(8), 1);
}

TEST_F(TVsmTest, Initialize_ReportsAModuleThatDoesNotAnswer) {
    AddModule(ExampleConfig(), Linear(1e-6));
    // A silent module never answers. Initialize returns NoAnswer and posts an error line, which
    // the recorder collects from the status sink.
    node->SetSilent(true);
    Open();
    EXPECT_EQ(vsm->Initialize(8), can::VxResult::NoAnswer);
    bool reported = false;
    for (const auto& l : recorder.Lines())
        reported = reported || (l.level == StatusLevel::Error &&
                                l.text.find("Unable to initialize VSM module (SearchNode)") !=
                                    std::string::npos);
    EXPECT_TRUE(reported);
}

// A block as the module formed it, read by SDO and by PDOs, scaled to volts at
// the coil and millimetres.
class TVsmBlocks : public TVsmTest {
  protected:
    // Every block test runs a linear sample of chi 2e-6 with the rod centred, initialized through
    // the full bus path.
    void SetUp() override {
        AddModule(ExampleConfig(), Linear(2e-6));
        CentreRod();
        Open();
        ASSERT_EQ(vsm->Initialize(8), 0);
    }
    // Compares what TVsm read with the block the emulated module says it formed.
    void ExpectBlock(const TVsmResults& r, const sim::EmulatedBlock& b) {
        const double g = cal.Preamp.Gain;
        // The module sends singles: compare at their precision.
        EXPECT_NEAR(r.i1mean, b.coilVolts.real(), 1e-6 * std::abs(b.coilVolts));
        EXPECT_NEAR(r.q1mean, b.coilVolts.imag(), 1e-6 * std::abs(b.coilVolts));
        EXPECT_NEAR(r.imotmean, b.motorMm.real(), 1e-6);
        EXPECT_NEAR(r.qmotmean, b.motorMm.imag(), 1e-6);
        EXPECT_NEAR(r.imotsqr, b.motorMm.real() * b.motorMm.real(), 1e-5);
        // AdcSignal is the coil magnitude times the preamp gain times the cached channel-1 gain
        // factor.
        EXPECT_NEAR(r.AdcSignal, std::abs(b.coilVolts) * g * Cached13(), 1e-5 * r.AdcSignal);
        // AdcCount scales that signal by 10 V full scale to 32767 counts, matching MaxADCVoltage
        // and MidADCCounts. For example, 5 V gives 16383.5; the 0.5 tolerance covers the rounding.
        EXPECT_NEAR(r.AdcCount, std::round(std::abs(b.coilVolts) * g * Cached13() / 10 * 32767),
                    0.5);
        EXPECT_EQ(r.cycles, b.cycles);
        EXPECT_EQ(r.i2mean, 0);
        EXPECT_EQ(r.q2mean, 0);
    }
    // SetGain(n) caches 10^n, clamped at n = 4, so gain 3 gives 1000 and gain 7 gives 10000.
    double Cached13() const { return vsm->Cached(VsmParam::GainCh1); }
};

TEST_F(TVsmBlocks, ReadSDO_TakesTheNewBlockScaledToTheCoil) {
    bool newGain = false;
    // Gain 2 makes the cached factor 100 for ExpectBlock.
    ASSERT_EQ(vsm->SetGain(2, newGain), 0);
    for (int block = 0; block < 2; ++block) {  // an even and an odd (folded) ADC count
        Wait(1000);
        double flag = 0;
        ASSERT_EQ(vsm->ReadSDO(VsmParam::NewBlock, flag), 0);
        EXPECT_EQ(flag, 1);
        TVsmResults r;
        ASSERT_EQ(vsm->ReadSDO(VsmParam::ResultBlock, r), 0);
        ExpectBlock(r, node->LastBlock());
        ASSERT_EQ(vsm->ReadSDO(VsmParam::NewBlock, flag), 0);
        EXPECT_EQ(flag, 0);
    }
    TVsmAdcBuffer extremes{};
    ASSERT_EQ(vsm->ReadSDO(VsmParam::AdcExtremes, extremes), 0);
    // The emulated signal swings symmetrically, so the channel-1 maximum mirrors the minimum.
    EXPECT_EQ(extremes.extremes.ch1Max, -extremes.extremes.ch1Min);
    EXPECT_GT(extremes.extremes.ch1Max, 0);
}

TEST_F(TVsmBlocks, ReadResults_TakesEachPdoBlockOnce) {
    ASSERT_EQ(vsm->EnablePDOs(true), 0);
    EXPECT_EQ(sd.PDOsEnabled, 1);
    // The wait runs past the first one-second block, so a PDO block is there to read.
    Wait(1100);
    TVsmResults r;
    ASSERT_EQ(vsm->ReadResults(r), 0);
    ExpectBlock(r, node->LastBlock());
    EXPECT_GT(r.timestamp, 0);
    TVsmResults again;
    EXPECT_EQ(vsm->ReadResults(again), 1);  // nothing new: the previous values
    EXPECT_EQ(again.i1mean, r.i1mean);
    EXPECT_EQ(again.timestamp, r.timestamp);
}

TEST_F(TVsmBlocks, ReadResults_ABlockWithABadSignatureIsNotTaken) {
    ASSERT_EQ(vsm->EnablePDOs(true), 0);
    // The first block's signature is corrupted, so ReadResults rejects it and returns 1. The next
    // good block, a second later, is taken with 0.
    node->InjectBadSignature(1);
    Wait(1100);
    TVsmResults r;
    EXPECT_EQ(vsm->ReadResults(r), 1);
    Wait(1000);
    EXPECT_EQ(vsm->ReadResults(r), 0);
}

TEST_F(TVsmBlocks, ReadSDO_RetriesOnceAndAFailedReadKeepsTheCachedBlock) {
    Wait(1000);
    TVsmResults first;
    ASSERT_EQ(vsm->ReadSDO(VsmParam::ResultBlock, first), 0);

    struct Case {
        const char* what;
        SdoFault fault;
        int result;
    };
    // Each fault targets object 6004/1, which the result-block read uses. The last number is how
    // many times the fault fires: one is absorbed by the single retry, two are not.
    const Case cases[] = {
        {"one refusal (10) is retried", SdoFault::Result10(0x6004, 1, 1), 0},
        {"one broken answer (-38) is retried", SdoFault::ResultMinus38(0x6004, 1, 1), 0},
        {"two refusals fail", SdoFault::Result10(0x6004, 1, 2), can::VxResult::SdoAborted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh block is formed for each case, so a successful read can be told apart from the
        // previously stored one.
        Wait(1000);
        const sim::EmulatedBlock made = node->LastBlock();
        node->InjectSdoFault(c.fault);
        TVsmResults r;
        EXPECT_EQ(vsm->ReadSDO(VsmParam::ResultBlock, r), c.result);
        if (c.result == 0) {
            ExpectBlock(r, made);
            // Keeping the latest good block lets the failing case check that nothing was
            // overwritten.
            first = r;
        } else {
            EXPECT_EQ(r.i1mean, first.i1mean);  // nothing stored
            EXPECT_EQ(r.q1mean, first.q1mean);
        }
        // Faults are cleared so they do not carry into the next case.
        node->ClearFaults();
    }
}

TEST_F(TVsmBlocks, SetGain_ClampsWritesOnceAndReportsAFailedWrite) {
    bool newGain = false;
    // Gain 7 is clamped to 4 and written as 10000.
    EXPECT_EQ(vsm->SetGain(7, newGain), 0);
    EXPECT_TRUE(newGain);
    node->WithDictionary(
        [](sim::ObjectDictionary& od) { EXPECT_EQ(od.Get<int>(0x6001, 1), 10000); });
    log.Clear();
    // Asking again for the same clamped gain only reads 6001/1, writes nothing and leaves newGain
    // false.
    EXPECT_EQ(vsm->SetGain(4, newGain), 0);
    EXPECT_FALSE(newGain);
    EXPECT_EQ(log.Requests(), std::vector<std::string>{"R 6001/1"});

    // The read goes through, the write is refused.
    node->InjectSdoFault({SdoFault::Kind::Abort, 0x08000020, 0x6001, 1, 0, 1, 1});
    EXPECT_NE(vsm->SetGain(1, newGain), 0);
    EXPECT_FALSE(newGain);
    // The refused write leaves the stored gain at 10000.
    node->WithDictionary(
        [](sim::ObjectDictionary& od) { EXPECT_EQ(od.Get<int>(0x6001, 1), 10000); });
}

TEST_F(TVsmBlocks, SetGain_TwoAxisWritesBothChannelsAndFailsWhenEitherFails) {
    // With two axes, SetGain writes channel 2 (6002) as well as channel 1 (6001).
    sd.TwoAxis = 1;
    bool newGain = true;
    node->InjectSdoFault({SdoFault::Kind::Abort, 0x08000020, 0x6002, 1, 0, 0, 1});
    EXPECT_NE(vsm->SetGain(3, newGain), 0);
    EXPECT_FALSE(newGain);
    node->WithDictionary([](sim::ObjectDictionary& od) {
        // Channel 1 took gain 3 (1000) while channel 2 kept 1, yet SetGain still reports failure
        // and clears newGain.
        EXPECT_EQ(od.Get<int>(0x6001, 1), 1000);
        EXPECT_EQ(od.Get<int>(0x6002, 1), 1);
    });
}

TEST_F(TVsmBlocks, AnOverloadedBlockCarriesItsStatus) {
    // The overload applies to one block only: status bit 0 is set in the first block and clear in
    // the next.
    node->InjectOverload(1);
    Wait(1000);
    TVsmResults r;
    ASSERT_EQ(vsm->ReadSDO(VsmParam::ResultBlock, r), 0);
    EXPECT_EQ(r.status & 1, 1);
    Wait(1000);
    ASSERT_EQ(vsm->ReadSDO(VsmParam::ResultBlock, r), 0);
    EXPECT_EQ(r.status & 1, 0);
}

TEST_F(TVsmTest, TypedAccess_RefusesParametersOutsideTheTable) {
    AddModule(ExampleConfig(), Linear(0));
    Open();
    double v = 0;
    TVsmResults r;
    TVsmAdcBuffer b{};
    // Parameter 7 is not in the table.
    EXPECT_EQ(vsm->ReadSDO(7, v), TVsm::kNotInTable);
    EXPECT_EQ(vsm->SendSDO(0, 1), TVsm::kNotInTable);
    // A table entry read into the wrong type is refused too: Run into a results block, or
    // ResultBlock into an ADC buffer.
    EXPECT_EQ(vsm->ReadSDO(VsmParam::Run, r), TVsm::kNotInTable);
    EXPECT_EQ(vsm->ReadSDO(VsmParam::ResultBlock, b), TVsm::kNotInTable);
    // After the TCAN is freed, a valid parameter yields kNoCard instead.
    tcan->Free();
    EXPECT_EQ(vsm->ReadSDO(VsmParam::Run, v), TVsm::kNoCard);
}

}  // namespace
}  // namespace vsm::test
