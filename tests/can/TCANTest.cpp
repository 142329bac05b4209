// The card, raw SDO access and the callbacks' routing, over the scripted library.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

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

// SetUp turns on auto-advance and opens the card, so every test on this fixture starts with the
// bus up.
class TcanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clock.SetAutoAdvance(true);
        ASSERT_EQ(can.InitComm(), 0);
    }
    // The nine PDOs of one complete block from `node`.
    void PushBlock(int node, std::uint8_t signature) {
        // The signature sits in PDO 1 byte 0 and in PDO 9 byte 4, so the block completes. The
        // other PDOs are zeros.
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
    // Collects the bus manager's trace lines.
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

// Bring-up that fails marks the bus simulated before it releases the card;
// the card is released all the same, and the object can open it again.
TEST_F(TcanTest, Free_ReleasesTheCardItOpenedWhateverTheFlagsSay) {
    // The simulation flag is set only after InitComm opened the real card, and Free still releases
    // it. A second Free makes no release call.
    run.SimulationFlags = SimBit::CanBus;
    can.Free();
    EXPECT_FALSE(fake.BoardOpen());
    EXPECT_EQ(can.BoardHandle(), 0);
    fake.ClearCalls();
    can.Free();
    EXPECT_TRUE(fake.Calls("VX_ReleaseBoard").empty()) << "nothing left to release";

    run.SimulationFlags = 0;
    // Clearing the flag and reopening must route PDOs into results again.
    ASSERT_EQ(can.InitComm(), 0);
    PushBlock(8, 5);
    fake.DeliverCallbacks();
    TVsmResults r;
    ASSERT_TRUE(can.Results().TakeLatestVsmResults(r)) << "PDOs reach the reopened bus manager";
    EXPECT_EQ(r.signature, 5);
}

TEST_F(TcanTest, InitComm_AfterAFailedStepStillReleasesWhatItOpened) {
    can.Free();
    // InitInterface fails after the board opened. InitComm returns 1 but leaves the board open
    // until Free.
    fake.SetResult("VX_InitInterface", 5);
    EXPECT_EQ(can.InitComm(), 1);
    EXPECT_TRUE(fake.BoardOpen());
    can.Free();
    EXPECT_FALSE(fake.BoardOpen());
}

TEST(TcanInit, EachFailingStepIsReportedAndGivesOne) {
    struct Case {
        const char* call;
        const char* text;
    };
    // Each step fails with 5 in turn, and the last status line must equal the expected text
    // exactly, spacing included.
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
    // A simulated bus reports handle 1 without opening the board.
    EXPECT_EQ(can.BoardHandle(), 1);
    EXPECT_EQ(can.SetOperational(), 0);
    EXPECT_FALSE(fake.BoardOpen());
    // The flag is cleared before Free, yet nothing is released, because Free follows what InitComm
    // actually opened.
    run.SimulationFlags = 0;
    can.Free();
    EXPECT_TRUE(fake.Calls("VX_ReleaseBoard").empty()) << "a simulated bus opened no card";
}

TEST_F(TcanTest, ReadSdo_ErrorLineCarriesTheAbortNibbles) {
    struct Case {
        std::int16_t result;
        std::uint32_t abort;
        const char* line;
    };
    fake.SetValue<std::uint8_t>(8, 0x2000, 0, 0);
    // The line holds the result, the abort code as 8 hex digits, the direction, the node, the hex
    // index, the subindex and the length, which is 0 for a failed read.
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
    // With SystemReadyState 2, the call returns 3 without reaching the library, and the line shows
    // whatever the abort buffer already held.
    EXPECT_EQ(can.ReadSDO(8, 0x2000, 0, length, buf), 3);
    EXPECT_TRUE(fake.Calls("VX_ReadSDO").empty());
    EXPECT_EQ(recorder.Lines().back(),
              (StatusRecorder::Line{StatusLevel::LogOnly,
                                    "CAN I/O Warning,  3 08000022 SdoRd:  8 2000 0 0 "}));
    // noerr: no line, for reads and writes; the caller gets the abort code.
    run.SystemReadyState = 0;
    recorder.Clear();
    fake.FailSdo(8, 0x2000, 0, 10, 0x06090030, 2);
    std::uint32_t abort = 0;
    // With noerr set, no status line is written and the abort code goes back to the caller. The
    // injected failure covers writes to the object too.
    EXPECT_EQ(can.ReadSDO(8, 0x2000, 0, length, buf, true, &abort), 10);
    EXPECT_EQ(abort, 0x06090030u);
    const std::uint8_t one = 1;
    abort = 0;
    EXPECT_EQ(can.WriteSDO(8, 0x2000, 0, 1, &one, true, &abort), 10);
    EXPECT_EQ(abort, 0x06090030u);
    EXPECT_TRUE(recorder.Lines().empty());
}

TEST_F(TcanTest, WriteSdo_TheClosedGateKeepsTheWriteOffTheBus) {
    fake.SetValue<std::uint8_t>(10, 0x1017, 0, 7);
    const std::uint8_t zero = 0;
    run.SystemReadyState = 2;
    EXPECT_EQ(can.WriteSDO(10, 0x1017, 0, 1, &zero), 3);
    // The stored value is still 7, which proves the write never reached the library.
    EXPECT_EQ(fake.Value<std::uint8_t>(10, 0x1017, 0), 7);
    EXPECT_EQ(recorder.Lines().back(),
              (StatusRecorder::Line{StatusLevel::LogOnly,
                                    "CAN I/O Warning,  3 08000022 SdoWr:  10 1017 0 1 "}));
    // Initializing still lets SDOs through.
    run.SystemReadyState = 1;
    // State 1 lets the write through, and the stored value becomes 0.
    EXPECT_EQ(can.WriteSDO(10, 0x1017, 0, 1, &zero), 0);
    EXPECT_EQ(fake.Value<std::uint8_t>(10, 0x1017, 0), 0);
}

TEST_F(TcanTest, VsmPdos_FollowTheConfiguredVsmNode) {
    // After UpdateSettings, only PDOs from node 20 form VSM blocks, so the block from node 8 is
    // dropped.
    sd.NodeVSM = 20;
    can.UpdateSettings();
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
    // The coil thermometer PDO is created for the configured VSM node, with COB-ID 0x3C0 plus the
    // node and direction 1.
    ASSERT_EQ(can.CreateCoilThermometerPdo(), 0);
    ASSERT_EQ(fake.CreatedPdos().size(), 1u);
    EXPECT_EQ(fake.CreatedPdos()[0].node, 20);
    EXPECT_EQ(fake.CreatedPdos()[0].cobId, 0x3C0u + 20);
    EXPECT_EQ(fake.CreatedPdos()[0].direction, 1);
}

class RecordingReceiver final : public IPdoReceiver {
  public:
    // Records the length as delivered next to the zero-filled 8-byte data.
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
    // Only PDO 1 of node 12 is registered, so PDO 2 never reaches the receiver.
    can.AddPdoReceiver(12, 1, oven);
    fake.PushPdo(12, 1, {1, 2, 3});
    fake.PushPdo(12, 2, {9});
    fake.PushPdo(12, 1, {4});
    fake.DeliverCallbacks();
    ASSERT_EQ(oven.got.size(), 2u);
    EXPECT_EQ(oven.got[0].length, 3);
    EXPECT_EQ(oven.got[0].data, (std::array<std::uint8_t, 8>{1, 2, 3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(oven.got[1].data[0], 4);
    // Both PDOs arrived in one DeliverCallbacks, which closes with a single OnPdoBatchDone.
    EXPECT_EQ(oven.batches, 1);
}

TEST_F(TcanTest, EmergencyCallback_MarksAFaultOfTheConfiguredMotorNodeOnly) {
    sd.NodeMOTOR = 11;
    can.UpdateSettings();
    can.Emergencies().SetMotorFaultEmergencies({5, 6, 7, 8});
    // The fixed motor node 10 is not the motor here.
    fake.PushEmergency(10, 0xFF00, 6);
    // Code 6 is in the fault list, but node 10 is not the configured motor node, so no fault is
    // marked.
    fake.DeliverCallbacks();
    EXPECT_EQ(can.Emergencies().MotorFault(), 0);
    fake.PushEmergency(11, 0xFF00, 6);
    fake.DeliverCallbacks();
    EXPECT_EQ(can.Emergencies().MotorFault(), 2);
}

// One writer of the settings on the host thread while the library's thread
// assembles blocks and traces and a reader merges map data: the bus manager
// reads only what UpdateSettings handed over (checked under TSan).
TEST(TcanThreads, SettingsRewrittenWhileTheCallbacksRun) {
    ManualClock clock;
    StatusSink status;
    RunState run{.SystemReadyState = 0};
    TSystemData sd;
    can::testing::FakeCanLibrary fake(clock);
    std::atomic<int> traced{0};
    TCAN can(TcanInputsOver(fake, clock, status, sd, run, [&](const std::string&) { ++traced; }));
    ASSERT_EQ(can.InitComm(), 0);
    // This object is what the data map's entry points at on odd iterations, so merging turns the
    // reply's 3 into 7.
    fake.SetValue<std::uint16_t>(8, 0x3000, 1, 7);
    Bytes pdo3(8, 0);
    pdo3[3] = 0x40;  // 2.0 in the first half

    std::atomic<bool> done{false};
    // Plays the library's callback thread: it delivers partial blocks and merges map data until
    // the settings loop ends.
    std::thread library([&] {
        while (!done) {
            fake.PushPdo(8, 1, {1, 0, 100, 0, 0, 0, 0, 0});
            fake.PushPdo(8, 3, pdo3);
            fake.DeliverCallbacks();
            std::string reply = "1,10,3";
            can.MapData().MergeCanMapData(reply);
        }
    });
    for (int i = 0; i < 200; ++i) {
        const bool odd = i % 2 != 0;
        // The last iteration, i = 199, is odd, so trace mode 2, two axes, the simulated PSU PDO
        // and node 8 in the map stay in force.
        sd.TraceMode = odd ? 2 : 0;
        sd.TwoAxis = odd ? 1 : 0;
        sd.SimPsuPdo = odd ? 1 : 0;
        sd.DataMap[0][0] = TDataMap{odd ? 8 : 0, 0x3000, 1, 5, "x"};
        can.UpdateSettings();
    }
    done = true;
    library.join();

    // The last settings are the ones in force.
    std::string reply = "1,10,3";
    can.MapData().MergeCanMapData(reply);
    EXPECT_EQ(reply, "1,10,7");
    // PDO 2 is pushed after PDOs 3 to 8, and the block still completes. i2mean then reads PDO 3's
    // first float, 2.0.
    fake.PushPdo(8, 1, {2, 0, 100, 0, 0, 0, 0, 0});
    fake.PushPdo(8, 3, pdo3);
    for (int p = 4; p <= 8; ++p) fake.PushPdo(8, p, Bytes(8, 0));
    fake.PushPdo(8, 2, Bytes(8, 0));
    fake.PushPdo(8, 9, {0, 0, 0, 0, 2, 0, 0, 0});
    fake.DeliverCallbacks();
    TVsmResults r;
    ASSERT_TRUE(can.Results().TakeLatestVsmResults(r));
    EXPECT_EQ(r.i2mean, 2.0f) << "two axes";
    // At least some callbacks ran while a nonzero trace mode was in force.
    EXPECT_GT(traced.load(), 0);
}

}  // namespace
}  // namespace vsm::test
