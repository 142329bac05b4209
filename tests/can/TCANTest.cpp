// The card, raw SDO access and the callbacks' routing, over the scripted library.

#include <gtest/gtest.h>

#include <cstring>

#include "can/TCAN.h"
#include "canlib/testing/FakeCanLibrary.h"
#include "config/SystemSettings.h"
#include "core/RunState.h"
#include "core/SimBit.h"
#include "platform/Clock.h"
#include "platform/StatusSink.h"
#include "tests/can/TcanInputs.h"

namespace vsm::test {
namespace {

using Bytes = can::testing::FakeCanLibrary::Bytes;

class TcanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clock.SetAutoAdvance(true);
        ASSERT_EQ(can.InitComm(), 0);
    }
    // The nine PDOs of one complete block from `node`.
    void PushBlock(int node, std::uint8_t signature) {
        fake.PushPdo(node, 1, {signature, 0, 100, 0, 10, 0, 20, 0});
        for (int p = 2; p <= 8; ++p) fake.PushPdo(node, p, Bytes(8, 0));
        fake.PushPdo(node, 9, {0, 0, 0, 0, signature, 0, 0, 0});
    }

    ManualClock clock;
    StatusSink status;
    StatusRecorder recorder{status};
    RunState run{.SystemReadyState = 0};  // modules operational: SDOs go out
    TSystemData sd;
    can::testing::FakeCanLibrary fake{clock};
    std::vector<std::string> traces;
    TCAN can{TcanInputsOver(fake, clock, status, sd, run,
                            [this](const std::string& l) { traces.push_back(l); })};
};

TEST_F(TcanTest, InitComm_OpensTheCardAndNamesIt) {
    EXPECT_TRUE(fake.BoardOpen());
    EXPECT_TRUE(fake.InterfaceUp());
    EXPECT_EQ(can.DeviceName, "CAN Interface");
    EXPECT_EQ(can.SerialNumber, "N/A");
    can.Free();
    EXPECT_FALSE(fake.BoardOpen());
}

TEST(TcanInit, EachFailingStepIsReportedAndGivesOne) {
    struct Case {
        const char* call;
        const char* text;
    };
    for (const Case c :
         {Case{"VX_InitBoard", "CAN I/O Error, Unable to initialize CAN controller (InitBoard)"},
          Case{"VX_DefineCallbacks",
               "CAN I/O Error, Unable to initialize CAN controller( CallBacks)"},
          Case{"VX_InitInterface",
               "CAN I/O Error, Unable to initialize CAN controller (InitInterface)"}}) {
        ManualClock clock;
        StatusSink status;
        StatusRecorder rec(status);
        RunState run;
        TSystemData sd;
        can::testing::FakeCanLibrary fake(clock);
        fake.SetResult(c.call, 5);
        TCAN can(TcanInputsOver(fake, clock, status, sd, run));
        EXPECT_EQ(can.InitComm(), 1) << c.call;
        ASSERT_FALSE(rec.Lines().empty()) << c.call;
        EXPECT_EQ(rec.Lines().back(), (StatusRecorder::Line{StatusLevel::Error, c.text}));
    }
}

TEST(TcanInit, ASimulatedBusNeedsNoCard) {
    ManualClock clock;
    StatusSink status;
    RunState run;
    run.SimulationFlags = SimBit::CanBus;
    TSystemData sd;
    can::testing::FakeCanLibrary fake(clock);
    TCAN can(TcanInputsOver(fake, clock, status, sd, run));
    EXPECT_EQ(can.InitComm(), 0);
    EXPECT_EQ(can.BoardHandle(), 1);
    EXPECT_EQ(can.SetOperational(), 0);
    EXPECT_FALSE(fake.BoardOpen());
}

TEST_F(TcanTest, ReadSdo_ErrorLineCarriesTheAbortNibbles) {
    struct Case {
        std::int16_t result;
        std::uint32_t abort;
        const char* line;
    };
    fake.SetValue<std::uint8_t>(8, 0x2000, 0, 0);
    for (const Case c : {Case{10, 0x06020000, " 10 06020000 SdoRd:  8 2001 3 0 "},
                         Case{-38, 0x05040000, " -38 05040000 SdoRd:  8 2001 3 0 "}}) {
        fake.FailSdo(8, 0x2001, 3, c.result, c.abort);
        std::array<std::uint8_t, 256> buf{};
        std::uint16_t length = 0;
        EXPECT_EQ(can.ReadSDO(8, 0x2001, 3, length, buf), c.result);
        EXPECT_EQ(recorder.Lines().back(),
                  (StatusRecorder::Line{StatusLevel::LogOnly,
                                        std::string("CAN I/O Warning, ") + c.line}));
    }
    // The gate closed: nothing reaches the library, the untouched abort
    // buffer prints 0, 8, 0, 0, 0, 0, 2, 2.
    run.SystemReadyState = 2;
    std::array<std::uint8_t, 256> buf{};
    std::uint16_t length = 0;
    fake.ClearCalls();
    EXPECT_EQ(can.ReadSDO(8, 0x2000, 0, length, buf), 3);
    EXPECT_TRUE(fake.Calls("VX_ReadSDO").empty());
    EXPECT_EQ(recorder.Lines().back(),
              (StatusRecorder::Line{StatusLevel::LogOnly,
                                    "CAN I/O Warning,  3 08000022 SdoRd:  8 2000 0 0 "}));
    // noerr: no line.
    run.SystemReadyState = 0;
    recorder.Clear();
    fake.FailSdo(8, 0x2000, 0, 10);
    EXPECT_EQ(can.ReadSDO(8, 0x2000, 0, length, buf, true), 10);
    EXPECT_TRUE(recorder.Lines().empty());
}

TEST_F(TcanTest, WriteSdo_TheClosedGateKeepsTheWriteOffTheBus) {
    fake.SetValue<std::uint8_t>(10, 0x1017, 0, 7);
    const std::uint8_t zero = 0;
    run.SystemReadyState = 2;
    EXPECT_EQ(can.WriteSDO(10, 0x1017, 0, 1, &zero), 3);
    EXPECT_EQ(fake.Value<std::uint8_t>(10, 0x1017, 0), 7);
    EXPECT_EQ(recorder.Lines().back(),
              (StatusRecorder::Line{StatusLevel::LogOnly,
                                    "CAN I/O Warning,  3 08000022 SdoWr:  10 1017 0 1 "}));
    // Initializing still lets SDOs through.
    run.SystemReadyState = 1;
    EXPECT_EQ(can.WriteSDO(10, 0x1017, 0, 1, &zero), 0);
    EXPECT_EQ(fake.Value<std::uint8_t>(10, 0x1017, 0), 0);
}

TEST_F(TcanTest, VsmPdos_FollowTheConfiguredVsmNode) {
    sd.NodeVSM = 20;
    can.UpdateNodeNumbers();
    PushBlock(8, 1);
    fake.DeliverCallbacks();
    TVsmResults r;
    EXPECT_FALSE(can.Results().TakeLatestVsmResults(r));
    PushBlock(20, 1);
    fake.DeliverCallbacks();
    EXPECT_TRUE(can.Results().TakeLatestVsmResults(r));
    Bytes coil(8, 0);
    coil[4] = 3;
    fake.PushPdo(20, 10, coil, 42.5);
    fake.DeliverCallbacks();
    EXPECT_DOUBLE_EQ(can.Results().CoilReading().CoilTimeStamp, 42.5);
    EXPECT_EQ(can.Results().CoilReading().CoilStatus, 3);
    ASSERT_EQ(can.CreateCoilThermometerPdo(), 0);
    ASSERT_EQ(fake.CreatedPdos().size(), 1u);
    EXPECT_EQ(fake.CreatedPdos()[0].node, 20);
    EXPECT_EQ(fake.CreatedPdos()[0].cobId, 0x3C0u + 20);
    EXPECT_EQ(fake.CreatedPdos()[0].direction, 1);
}

class RecordingReceiver final : public IPdoReceiver {
  public:
    void OnPdo(int node, int pdo, const std::array<std::uint8_t, 8>& d, int length,
               double) override {
        got.push_back({node, pdo, length, d});
    }
    void OnPdoBatchDone() override { ++batches; }
    struct Got {
        int node, pdo, length;
        std::array<std::uint8_t, 8> data;
    };
    std::vector<Got> got;
    int batches = 0;
};

TEST_F(TcanTest, OtherPdos_GoToTheirOwnersZeroFilled) {
    RecordingReceiver oven;
    can.AddPdoReceiver(12, 1, oven);
    fake.PushPdo(12, 1, {1, 2, 3});
    fake.PushPdo(12, 2, {9});
    fake.PushPdo(12, 1, {4});
    fake.DeliverCallbacks();
    ASSERT_EQ(oven.got.size(), 2u);
    EXPECT_EQ(oven.got[0].length, 3);
    EXPECT_EQ(oven.got[0].data, (std::array<std::uint8_t, 8>{1, 2, 3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(oven.got[1].data[0], 4);
    EXPECT_EQ(oven.batches, 1);
}

TEST_F(TcanTest, EmergencyCallback_MarksAFaultOfTheConfiguredMotorNodeOnly) {
    sd.NodeMOTOR = 11;
    can.UpdateNodeNumbers();
    can.Emergencies().SetMotorFaultEmergencies({5, 6, 7, 8});
    // The fixed motor node 10 is not the motor here.
    fake.PushEmergency(10, 0xFF00, 6);
    fake.DeliverCallbacks();
    EXPECT_EQ(can.Emergencies().MotorFault(), 0);
    fake.PushEmergency(11, 0xFF00, 6);
    fake.DeliverCallbacks();
    EXPECT_EQ(can.Emergencies().MotorFault(), 2);
}

}  // namespace
}  // namespace vsm::test
