/*
 * Exercises TCAN against a FakeCanLibrary and a ManualClock. It covers card initialisation and its
 * failures, the simulated bus, and assembly of the nine-PDO result block with its one-time
 * hand-over. It also covers routing of other PDOs, SDO error lines, emergency text formatting and
 * polling, motor-fault handling, SROM reads, data-map decoding and merging, and a concurrent
 * reader. Tests queue PDOs, emergencies and object values in the fake, then call DeliverCallbacks
 * or a TCAN method. The TcanTest fixture shares one fake, status recorder, option context, system
 * data and recording controller with the TCAN under test, and status lines are checked through the
 * recorder as a level plus text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "can/TCAN.h"
#include "canlib/testing/FakeCanLibrary.h"
#include "config/SystemSettings.h"
#include "controller/IControllerChannel.h"
#include "option/OptionContext.h"
#include "platform/Clock.h"
#include "platform/StatusSink.h"
#include "sim/SromTable.h"
#include "core/SimBit.h"

namespace vsm::test {
namespace {

using Bytes = can::testing::FakeCanLibrary::Bytes;

// Packs a into bytes 0-3 and b into bytes 4-7 in host byte order, the layout the result and coil
// PDOs carry.
Bytes Floats(float a, float b) {
    Bytes d(8);
    std::memcpy(d.data(), &a, 4);
    std::memcpy(d.data() + 4, &b, 4);
    return d;
}

// Stands in for the controller link: it records each command and answers "SEQSTAT?" with seqstat,
// so a test chooses whether a sequence looks running; every other command gets an empty reply and
// every call returns 0.
class RecordingController final : public IControllerChannel {
  public:
    int SendCommand(const std::string& command, std::string& reply) override {
        commands.push_back(command);
        reply = command == "SEQSTAT?" ? seqstat : "";
        return 0;
    }
    int ReadSystemStatus(int&, int&, int&, int&) override { return 0; }
    // Echoes its argument, so the answer is whatever TCAN passes in.
    bool SequenceRunning(bool b) override { return b; }
    std::string seqstat = "1";
    std::vector<std::string> commands;
};

// One TCAN wired to the fake, the recording controller, a null seventh input and a trace sink;
// members are built in declaration order, so each input exists before can is constructed.
class TcanTest : public ::testing::Test {
  protected:
    // Ready state 0 is the operational state in which SDOs go out; InitComm here opens the fake
    // card for every test of this fixture.
    void SetUp() override {
        clock.SetAutoAdvance(true);
        ctx.SystemReadyState = 0;
        ASSERT_EQ(can.InitComm(), 0);
    }
    // The nine PDOs of one block from node `node`; pdo `skip` left out.
    void PushBlock(int node, std::uint8_t signature, float base, int skip = 0,
                   int trailerSignature = -1) {
        // PDO 1 is the header: signature in byte 0, cycles 100 as a little-endian word in bytes
        // 2-3, then counts 10 and 20, which the reader sees as AdcCount2 and AdcCount. PDOs 2 to 8
        // carry (base + p, base + p + 0.5), e.g. base 1 gives PDO 2 = (3, 3.5). PDO 9 carries base
        // + 9 and the trailer signature in byte 4.
        for (int p = 1; p <= 9; ++p) {
            if (p == skip) continue;
            Bytes d;
            if (p == 1) {
                d = {signature, 0, 100, 0, 10, 0, 20, 0};  // cycles 100, counts 10 and 20
            } else if (p == 9) {
                d = Floats(base + 9, 0);
                // A negative trailerSignature repeats the header's signature; any other value,
                // such as 99, makes the trailer disagree with the header.
                const int s = trailerSignature < 0 ? signature : trailerSignature;
                d[4] = static_cast<std::uint8_t>(s);
                d[5] = 0;
            } else {
                d = Floats(base + static_cast<float>(p), base + static_cast<float>(p) + 0.5f);
            }
            // Queued in the fake; the tests then call DeliverCallbacks to hand the PDOs to TCAN.
            fake.PushPdo(node, p, d);
        }
    }

    ManualClock clock;
    StatusSink status;
    StatusRecorder recorder{status};
    OptionContext ctx;
    TSystemData sd;
    can::testing::FakeCanLibrary fake{clock};
    RecordingController controller;
    std::vector<std::string> traces;
    // Declared last so that fake, controller, status and traces exist before TCAN is built from
    // them; the lambda appends each trace line TCAN emits.
    TCAN can{TCanInputs{fake, clock, status, ctx, sd, &controller, nullptr,
                        [this](const std::string& l) { traces.push_back(l); }}};
};

// SetUp has already run InitComm; the name and serial are what TCAN reports for this card, and
// Free must close the board again.
TEST_F(TcanTest, InitComm_OpensTheCardAndNamesIt) {
    EXPECT_TRUE(fake.BoardOpen());
    EXPECT_TRUE(fake.InterfaceUp());
    EXPECT_EQ(can.DeviceName, "CAN Interface");
    EXPECT_EQ(can.SerialNumber, "N/A");
    can.Free();
    EXPECT_FALSE(fake.BoardOpen());
}

// Each case makes one library call return 5 on a fresh fake and TCAN, so one failure cannot leak
// into the next; InitComm must return 1 and its last status line must be level 2 with that call's
// text.
TEST(TcanInit, EachFailingStepIsReportedAndGivesOne) {
    struct Case {
        const char* call;
        const char* text;
    };
    for (const Case c :
         {Case{"VX_InitBoard", "CAN I/O Error, Unable to initialize CAN controller (InitBoard)"},
          Case{"VX_DefineCallbacks", "CAN I/O Error, Unable to initialize CAN controller( CallBacks)"},
          Case{"VX_InitInterface",
               "CAN I/O Error, Unable to initialize CAN controller (InitInterface)"}}) {
        ManualClock clock;
        StatusSink status;
        StatusRecorder rec(status);
        OptionContext ctx;
        TSystemData sd;
        can::testing::FakeCanLibrary fake(clock);
        fake.SetResult(c.call, 5);
        TCAN can({fake, clock, status, ctx, sd, nullptr, nullptr, {}});
        EXPECT_EQ(can.InitComm(), 1) << c.call;
        ASSERT_FALSE(rec.Lines().empty()) << c.call;
        EXPECT_EQ(rec.Lines().back(), (StatusRecorder::Line{2, c.text}));
    }
}

// With the CanBus simulation bit set, InitComm and SetOperational succeed and report board handle
// 1 while the fake's board is never opened.
TEST(TcanInit, ASimulatedBusNeedsNoCard) {
    ManualClock clock;
    StatusSink status;
    OptionContext ctx;
    ctx.SimulationFlags = SimBit::CanBus;
    TSystemData sd;
    can::testing::FakeCanLibrary fake(clock);
    TCAN can({fake, clock, status, ctx, sd, nullptr, nullptr, {}});
    EXPECT_EQ(can.InitComm(), 0);
    EXPECT_EQ(can.BoardHandle(), 1);
    EXPECT_EQ(can.SetOperational(), 0);
    EXPECT_FALSE(fake.BoardOpen());
}

TEST_F(TcanTest, ResultBlock_CompleteBlockIsHandedOverOnce) {
    PushBlock(8, 7, 1.0f);
    fake.DeliverCallbacks();
    TVsmResults r;
    ASSERT_TRUE(can.TakeLatestVsmResults(r));
    EXPECT_EQ(r.valid, 1);
    EXPECT_EQ(r.signature, 7);
    EXPECT_EQ(r.cycles, 100);
    EXPECT_FLOAT_EQ(r.AdcCount2, 10);
    EXPECT_FLOAT_EQ(r.AdcCount, 20);
    // Base 1: PDO 2 gives i1mean 3 and q1mean 3.5, PDO 5 gives i1sqr 6, PDO 8 gives iq1sqr 9 and
    // iqmotsqr 9.5.
    EXPECT_FLOAT_EQ(r.i1mean, 3.0f);
    EXPECT_FLOAT_EQ(r.q1mean, 3.5f);
    EXPECT_FLOAT_EQ(r.i1sqr, 6.0f);
    EXPECT_FLOAT_EQ(r.iq1sqr, 9.0f);
    EXPECT_FLOAT_EQ(r.iqmotsqr, 9.5f);
    // Single-axis: the channel-2 values are zeros.
    EXPECT_EQ(r.i2mean, 0);
    EXPECT_EQ(r.q2sqr, 0);
    EXPECT_EQ(r.iq2sqr, 0);
    EXPECT_FALSE(can.TakeLatestVsmResults(r));
}

TEST_F(TcanTest, ResultBlock_TwoAxisStoresChannelTwo) {
    sd.TwoAxis = 1;
    PushBlock(8, 3, 0.0f);
    fake.DeliverCallbacks();
    TVsmResults r;
    ASSERT_TRUE(can.TakeLatestVsmResults(r));
    // With TwoAxis set and base 0, i2mean comes from PDO 3's first float (3), q2sqr from PDO 6's
    // second (6.5) and iq2sqr from PDO 9's first (9).
    EXPECT_FLOAT_EQ(r.i2mean, 3.0f);
    EXPECT_FLOAT_EQ(r.q2sqr, 6.5f);
    EXPECT_FLOAT_EQ(r.iq2sqr, 9.0f);
}

TEST_F(TcanTest, ResultBlock_IncompleteBlocksNeverReachTheReader) {
    struct Case {
        const char* what;
        int skip;
        int trailer;
    };
    // Three ways to break the second block: PDO 5 left out, trailer 99 against header 2, and no
    // header PDO 1. The fixture is shared across cases, so each case ends by taking a block and
    // leaves nothing untaken for the next.
    for (const Case c : {Case{"missing PDO 5", 5, -1}, Case{"bad signature", 0, 99},
                         Case{"missing PDO 1", 1, -1}}) {
        // A complete block first, taken by the reader.
        PushBlock(8, 1, 0.0f);
        fake.DeliverCallbacks();
        TVsmResults first;
        ASSERT_TRUE(can.TakeLatestVsmResults(first)) << c.what;
        PushBlock(8, 2, 50.0f, c.skip, c.trailer);
        fake.DeliverCallbacks();
        TVsmResults r;
        EXPECT_FALSE(can.TakeLatestVsmResults(r)) << c.what;
        // The last complete block stays visible through LatestVsmResults after it was taken; the
        // broken block does not replace it.
        EXPECT_EQ(can.LatestVsmResults().signature, 1) << c.what;
        // An untaken complete block survives a following incomplete one.
        PushBlock(8, 3, 0.0f);
        // Both go out in one delivery: block 3 completes and waits untaken, block 4 fails, and the
        // take must still return block 3.
        PushBlock(8, 4, 0.0f, c.skip, c.trailer);
        fake.DeliverCallbacks();
        ASSERT_TRUE(can.TakeLatestVsmResults(r)) << c.what;
        EXPECT_EQ(r.signature, 3) << c.what;
    }
}

TEST_F(TcanTest, ResultBlock_ANewStartMarksTheDroppedBlock) {
    fake.PushPdo(8, 1, {5, 0, 1, 0, 0, 0, 0, 0});
    fake.PushPdo(8, 2, Floats(1, 2));
    // A second header (signature 6) arrives before block 5 has PDOs 3 to 9, so block 5 is dropped:
    // valid becomes 2 and there is nothing to take, whereas valid 1 is a complete, untaken block.
    fake.PushPdo(8, 1, {6, 0, 1, 0, 0, 0, 0, 0});
    fake.DeliverCallbacks();
    EXPECT_EQ(can.LatestVsmResults().valid, 2);
    TVsmResults r;
    EXPECT_FALSE(can.TakeLatestVsmResults(r));
}

TEST_F(TcanTest, ResultBlock_FollowsTheConfiguredVsmNode) {
    // After UpdateNodeNumbers picks up NodeVSM 20, blocks from node 8 are ignored and node 20's
    // are taken; the coil thermometer PDO goes to node 20 with COB-ID 0x3C0 + 20 = 0x3D4 and
    // direction 1.
    sd.NodeVSM = 20;
    can.UpdateNodeNumbers();
    PushBlock(8, 1, 0.0f);
    fake.DeliverCallbacks();
    TVsmResults r;
    EXPECT_FALSE(can.TakeLatestVsmResults(r));
    PushBlock(20, 1, 0.0f);
    fake.DeliverCallbacks();
    EXPECT_TRUE(can.TakeLatestVsmResults(r));
    ASSERT_EQ(can.CreateCoilThermometerPdo(), 0);
    ASSERT_EQ(fake.CreatedPdos().size(), 1u);
    EXPECT_EQ(fake.CreatedPdos()[0].node, 20);
    EXPECT_EQ(fake.CreatedPdos()[0].cobId, 0x3C0u + 20);
    EXPECT_EQ(fake.CreatedPdos()[0].direction, 1);
}

TEST_F(TcanTest, Pdo10_IsTheCoilThermometerReading) {
    Bytes d = Floats(123.25f, 0);
    d[4] = 3;
    // Bytes 0-3 hold the resistance float and byte 4 the status; the fourth argument, 42.5, is the
    // time stamp passed with the PDO and becomes CoilTimeStamp.
    fake.PushPdo(8, 10, d, 42.5);
    fake.DeliverCallbacks();
    const TCoilReading c = can.CoilReading();
    EXPECT_DOUBLE_EQ(c.CoilTimeStamp, 42.5);
    EXPECT_FLOAT_EQ(c.CoilResistance, 123.25f);
    EXPECT_EQ(c.CoilStatus, 3);
}

// Records every PDO handed to it with its node, PDO number, length and data, and counts the
// batch-done calls.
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
    // Only node 12 PDO 1 is registered, so PDO 2 never reaches oven. Short data arrives
    // zero-filled with its real length, and one DeliverCallbacks gives one OnPdoBatchDone although
    // two PDOs were routed.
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

TEST_F(TcanTest, ReadSdo_ErrorLineCarriesTheAbortNibbles) {
    struct Case {
        std::int16_t result;
        std::uint32_t abort;
        const char* line;
    };
    fake.SetValue<std::uint8_t>(8, 0x2000, 0, 0);
    // Each failure gives a level -2 line with the warning prefix, the result, the abort code as
    // eight hex digits and the node, index and sub-index; e.g. result 10 with abort 0x06020000
    // gives " 10 06020000 SdoRd:  8 2001 3 0 ". ReadSDO returns the library's result unchanged.
    for (const Case c : {Case{10, 0x06020000, " 10 06020000 SdoRd:  8 2001 3 0 "},
                         Case{-38, 0x05040000, " -38 05040000 SdoRd:  8 2001 3 0 "}}) {
        fake.FailSdo(8, 0x2001, 3, c.result, c.abort);
        std::array<std::uint8_t, 256> buf{};
        std::uint16_t length = 0;
        EXPECT_EQ(can.ReadSDO(8, 0x2001, 3, length, buf), c.result);
        EXPECT_EQ(recorder.Lines().back(), (StatusRecorder::Line{-2, std::string("CAN I/O Warning, ") + c.line}));
    }
    // Not operational: nothing reaches the library, the untouched abort
    // buffer prints 0, 8, 0, 0, 0, 0, 2, 2.
    ctx.SystemReadyState = 2;
    std::array<std::uint8_t, 256> buf{};
    std::uint16_t length = 0;
    fake.ClearCalls();
    EXPECT_EQ(can.ReadSDO(8, 0x2000, 0, length, buf), 3);
    EXPECT_TRUE(fake.Calls("VX_ReadSDO").empty());
    EXPECT_EQ(recorder.Lines().back(), (StatusRecorder::Line{-2, "CAN I/O Warning,  3 08000022 SdoRd:  8 2000 0 0 "}));
    // noerr: no line.
    ctx.SystemReadyState = 0;
    recorder.Clear();
    fake.FailSdo(8, 0x2000, 0, 10);
    // The last argument true suppresses the status line, while the library's result 10 still comes
    // back.
    EXPECT_EQ(can.ReadSDO(8, 0x2000, 0, length, buf, true), 10);
    EXPECT_TRUE(recorder.Lines().empty());
}

TEST(EmergencyText, FormatsOnlyTheModulesConversions) {
    struct Case {
        const char* text;
        std::array<std::uint8_t, 8> record;
        const char* expected;
    };
    std::array<std::uint8_t, 8> onePointFive{0x00, 0xFF, 3, 0, 0, 0, 0, 0};
    const float f = 1.5f;
    std::memcpy(&onePointFive[4], &f, 4);
    const std::array<std::uint8_t, 8> ints{0x00, 0xFF, 3, 4, 0x10, 0x00, 0x20, 0x00};
    const std::array<std::uint8_t, 8> minusOne{0x00, 0xFF, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF};
    // Byte 2 is the emergency number and arguments sit in the later bytes. Traced through the
    // expected texts, a single conversion takes bytes 4-7 as a float (%lf, %f), a signed (%ld, %d)
    // or an unsigned (%lu) value. Two conversions take the little-endian words at bytes 4-5 and
    // 6-7 (16 and 32), and three or four take single bytes from byte 0 (0, 255, 3, 4). %% prints
    // one percent sign.
    for (const Case c : {
             Case{"Temp %lf", onePointFive, "Temp 1.5"},
             Case{"Temp %.2f K", onePointFive, "Temp 1.50 K"},
             Case{"Value %ld", minusOne, "Value -1"},
             Case{"Value %lu", minusOne, "Value 4294967295"},
             Case{"A %d B %d", ints, "A 16 B 32"},
             Case{"%d/%d/%d", ints, "0/255/3"},
             Case{"%d %d %d %x", ints, "0 255 3 4"},
             Case{"Load 100%% at %d", minusOne, "Load 100% at -1"},
             Case{"No arguments", ints, "No arguments"},
             Case{"Bad %s here", ints, "Bad %s here"},
             Case{"Bad %n here", ints, "Bad %n here"},
             Case{"%d %d %d %d %d", ints, "%d %d %d %d %d"},
             Case{"Trailing %", ints, "Trailing %"},
             Case{"Wide %999999999d", ints, "Wide %999999999d"},
             Case{"%*d", ints, "%*d"},
         }) {
        // Any other form, such as %s, %n, five conversions, a trailing %, a * width or a very
        // large width, comes back as the raw text.
        EXPECT_EQ(FormatEmergencyText(c.text, c.record), c.expected) << c.text;
    }
}

// A module whose emergency count and texts the test sets.
class FakeModule final : public IEmergencyModule {
  public:
    FakeModule(can::testing::FakeCanLibrary& fake, int node) : fake_(fake), node_(node) {}
    int Node() const override { return node_; }
    // Reports how many records remain; if any, stages the front one as object 0x2008 sub 0 in the
    // fake and drops it, so each count read moves on to the next record.
    int ReadEmergencyCount(int& count) override {
        count = static_cast<int>(records.size());
        if (!records.empty()) {
            fake_.SetObject(node_, 0x2008, 0, records.front());
            records.erase(records.begin());
        }
        return 0;
    }
    std::vector<std::string> EmergencyTexts() const override { return texts; }
    std::vector<Bytes> records;
    std::vector<std::string> texts;

  private:
    can::testing::FakeCanLibrary& fake_;
    int node_;
};

TEST_F(TcanTest, PollEmergencies_SuppressesRepeats) {
    FakeModule vsm(fake, 8);
    vsm.texts = {"Overload", "Temp %lf"};
    // Five identical number-1 records, then one number-2 record carrying 1.5. The first Overload
    // is printed, the next four are only counted until a different emergency arrives, and the
    // return of 6 matches the six records. Byte 2 picks the text: 1 gives "Overload", 2 gives
    // "Temp %lf".
    for (int i = 0; i < 5; ++i) vsm.records.push_back({0x00, 0xFF, 1, 0, 0, 0, 0, 0});
    Bytes temp{0x00, 0xFF, 2, 0, 0, 0, 0, 0};
    const float f = 1.5f;
    std::memcpy(&temp[4], &f, 4);
    vsm.records.push_back(temp);
    can.SetEmergencyModules({&vsm});
    EXPECT_EQ(can.PollEmergencies(0), 6);
    std::vector<std::string> lines;
    for (const auto& l : recorder.Lines())
        if (l.level == -2) lines.push_back(l.text);
    // Log-only lines carry the warning prefix (every mode but 0 does).
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "CAN I/O Warning, Emcy 8,1 Overload",
                         "CAN I/O Warning, Emcy 8,1 Overload. Message repeated 4 times.",
                         "CAN I/O Warning, Emcy 8,2 Temp 1.5"}));
}

TEST_F(TcanTest, PollEmergencies_FinalPollReportsThePendingRepeat) {
    FakeModule vsm(fake, 8);
    vsm.texts = {"Overload"};
    for (int i = 0; i < 3; ++i) vsm.records.push_back({0x00, 0xFF, 1, 0, 0, 0, 0, 0});
    can.SetEmergencyModules({&vsm});
    // With argument 2, the two repeats after the first Overload are reported before the poll
    // returns, although no different emergency follows them.
    can.PollEmergencies(2);
    EXPECT_EQ(recorder.Lines().back().text, "CAN I/O Warning, Emcy 8,1 Overload. Message repeated 2 times.");
}

// A module that always says it has an emergency.
class StuckModule final : public IEmergencyModule {
  public:
    int Node() const override { return 8; }
    int ReadEmergencyCount(int& count) override {
        count = 1;
        return 0;
    }
    std::vector<std::string> EmergencyTexts() const override { return {"Stuck"}; }
};

TEST_F(TcanTest, PollEmergencies_EndsAfterABoundedNumberOfPasses) {
    fake.SetObject(8, 0x2008, 0, {0x00, 0xFF, 1, 0, 0, 0, 0, 0});
    StuckModule stuck;
    can.SetEmergencyModules({&stuck});
    // The fake's 0x2008 record never changes and the count never drops, so only the pass limit
    // ends the poll; the return equals kMaxEmergencyPasses and the closing warning names 64
    // passes.
    EXPECT_EQ(can.PollEmergencies(0), TCAN::kMaxEmergencyPasses);
    EXPECT_EQ(recorder.Lines().back().text,
              "CAN I/O Warning, Emergency poll stopped after 64 passes with emergencies still pending");
}

TEST_F(TcanTest, MotorFault_ReactsOnTheConfiguredMotorNode) {
    struct Case {
        const char* seqstat;
        std::vector<std::string> commands;
    };
    // Case "1" (sequence running) expects SEQSTAT? and then SEQCTRL 0 to stop it; case "0" expects
    // only the question. Node numbers, fault and ready state are reset at the top because the
    // fixture is shared.
    for (const Case& c : {Case{"1", {"SEQSTAT?", "SEQCTRL 0"}}, Case{"0", {"SEQSTAT?"}}}) {
        sd.NodeMOTOR = 11;
        sd.MotorFault = 0;
        ctx.SystemReadyState = 0;
        can.UpdateNodeNumbers();
        can.SetMotorFaultEmergencies({5, 6, 7, 8});
        controller.commands.clear();
        controller.seqstat = c.seqstat;
        // The fixed motor node 10 is not the motor here.
        fake.PushEmergency(10, 0xFF00, 6);
        fake.DeliverCallbacks();
        EXPECT_EQ(can.MotorFault(), 0);
        fake.PushEmergency(11, 0xFF00, 6);
        fake.DeliverCallbacks();
        // An emergency from node 11 with number 6, one of those given to SetMotorFaultEmergencies,
        // raises MotorFault to 2 on delivery.
        EXPECT_EQ(can.MotorFault(), 2);

        FakeModule motor(fake, 11);
        motor.texts = {"a", "b", "c", "d", "e", "{8,1} Motor stopped"};
        motor.records.push_back({0x00, 0xFF, 6, 0, 0, 0, 0, 0});
        can.SetEmergencyModules({&motor});
        // Record number 6 selects the sixth text. Polling it completes the handling: MotorFault 3,
        // ready state 1, SampleLocation set to NO_VALUE, the controller commands and a level-2
        // status line.
        can.PollEmergencies(0);
        EXPECT_EQ(can.MotorFault(), 3);
        EXPECT_EQ(ctx.SystemReadyState.load(), 1);
        EXPECT_EQ(ctx.SampleLocation.load(), NO_VALUE);
        EXPECT_EQ(controller.commands, c.commands);
        EXPECT_EQ(recorder.Lines().back(),
                  (StatusRecorder::Line{2, "Motor fault detected! Option must be restarted."}));
        // Handled once only.
        controller.commands.clear();
        can.HandleMotorFault(false, 11, "x", {0x00, 0xFF, 6, 0, 0, 0, 0, 0});
        EXPECT_TRUE(controller.commands.empty());
    }
}

// Serves a fixture table through the fake as a module's SROM service does.
void ServeSrom(can::testing::FakeCanLibrary& fake, int node, const sim::SromTables& tables) {
    // device is shared by both write handlers: writing 0x2050/2 selects the table, and writing a
    // row index to 0x2051/1 loads that row.
    auto device = std::make_shared<int>(0);
    fake.SetValue<std::uint8_t>(node, 0x2050, 2, 0);
    // 0x2050/3 at 0 lets the read go ahead; the failure test sets it to 1 for a module that never
    // gets ready.
    fake.SetValue<std::uint8_t>(node, 0x2050, 3, 0);
    fake.SetValue<std::uint16_t>(node, 0x2051, 1, 0);
    fake.OnWrite(node, 0x2050, 2, [device](auto&, std::span<const std::uint8_t> d) {
        *device = d[0];
    });
    fake.OnWrite(node, 0x2051, 1,
                 [device, tables, node](can::testing::FakeCanLibrary& f,
                                        std::span<const std::uint8_t> d) {
                     // Row index from two bytes, low first: {3, 1} gives 3 + 256 = 259.
                     const std::size_t i = static_cast<std::size_t>(d[0] | (d[1] << 8));
                     // at throws for a device number that has no table.
                     const auto& table = tables.at(*device);
                     // Clears every typed value slot, so only the current row's type answers.
                     for (std::uint8_t t = 1; t <= 10; ++t) f.RemoveObject(node, 0x2052, t);
                     // Past the last row the name and type objects are removed, which ends the
                     // table for ReadSromData.
                     if (i >= table.size()) {
                         f.RemoveObject(node, 0x2051, 2);
                         f.RemoveObject(node, 0x2051, 3);
                         return;
                     }
                     const sim::SromEntry& e = table[i];
                     f.SetString(node, 0x2051, 2, e.name);
                     f.SetValue<std::uint8_t>(node, 0x2051, 3, static_cast<std::uint8_t>(e.type));
                     // The value goes to the 0x2052 sub-index equal to the row's type.
                     f.SetObject(node, 0x2052, static_cast<std::uint8_t>(e.type), e.value);
                 });
}

TEST_F(TcanTest, ReadSromData_ReadsTheFixtureTableWithPointDecimals) {
    ServeSrom(fake, 8, sim::LoadSromTables(VSM_SROM_FIXTURE));
    std::vector<std::string> lines;
    // Each row comes out as SECTION:KEY=value, with floats written using a point, e.g. 0.016753.
    EXPECT_EQ(can.ReadSromData(8, SromDevice::Module, lines), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "HEADER:DEVICE_NAME=VSM Module", "HEADER:PART_NUMBER=4101-100",
                         "HEADER:SERIAL_NUMBER=VM0042", "CALIBRATION:MAX_ADCV=10",
                         "CALIBRATION:MAX_ADCC=65535", "CALIBRATION:MID_ADCC=32767",
                         "CALIBRATION:XPHASEM=0.016753", "CALIBRATION:XPAHSEB=4.2675",
                         "CALIBRATION:OFFSET_TRIM=251", "CALIBRATION:ZERO=-123456",
                         "CALIBRATION:CLOCK=4000000", "CALIBRATION:RAW=ABC"}));
    // The same vector is reused; the second read replaces its contents with the preamp table.
    EXPECT_EQ(can.ReadSromData(8, SromDevice::Preamp, lines), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"HEADER:SERIAL_NUMBER=PA0007", "GAINS:GAIN_2=10.1"}));
}

TEST_F(TcanTest, ReadSromData_FailuresGiveACodeAndNoLines) {
    // The module never gets the table ready.
    fake.SetValue<std::uint8_t>(8, 0x2050, 2, 0);
    fake.SetValue<std::uint8_t>(8, 0x2050, 3, 1);
    // A stale entry shows that a failing read still empties the output.
    std::vector<std::string> lines{"stale"};
    EXPECT_EQ(can.ReadSromData(8, 1, lines), TCAN::kSromNotReady);
    EXPECT_TRUE(lines.empty());
    // The module refuses the device for good.
    fake.FailSdo(9, 0x2050, 2, 10, 0x08000020, -1);
    lines = {"stale"};
    // The library's result 10 for the device selection is passed straight back.
    EXPECT_EQ(can.ReadSromData(9, 1, lines), 10);
    EXPECT_TRUE(lines.empty());
    // A table that never ends.
    fake.SetValue<std::uint8_t>(10, 0x2050, 2, 0);
    fake.SetValue<std::uint8_t>(10, 0x2050, 3, 0);
    fake.SetValue<std::uint16_t>(10, 0x2051, 1, 0);
    // Node 10 has no write handler, so every row read finds the same row "A:B" with type 4, and
    // the read stops with kSromTooLong.
    fake.SetString(10, 0x2051, 2, "A:B");
    fake.SetValue<std::uint8_t>(10, 0x2051, 3, 4);
    fake.SetValue<std::uint8_t>(10, 0x2052, 4, 1);
    EXPECT_EQ(can.ReadSromData(10, 1, lines), TCAN::kSromTooLong);
    EXPECT_TRUE(lines.empty());
}

TEST_F(TcanTest, ReadEmergencyDescriptions_ReadsAndAcknowledges) {
    fake.SetValue<std::uint8_t>(8, 0x2004, 0, 2);
    // Count 2 at 0x2004/0. Text 1 loses its surrounding spaces, and text 2, which has no object,
    // reads as empty.
    fake.SetString(8, 0x2004, 1, " Overload \0junk");
    fake.SetValue<std::uint8_t>(8, 0x2005, 1, 1);
    fake.SetValue<std::uint8_t>(8, 0x2005, 2, 1);
    std::vector<std::string> texts;
    EXPECT_EQ(can.ReadEmergencyDescriptions(8, texts), 0);
    EXPECT_EQ(texts, (std::vector<std::string>{"Overload", ""}));
    // After reading, both acknowledge flags at 0x2005 are written back to 0.
    EXPECT_EQ(fake.Value<std::uint8_t>(8, 0x2005, 1), 0);
    EXPECT_EQ(fake.Value<std::uint8_t>(8, 0x2005, 2), 0);
}

TEST_F(TcanTest, MapData_DecodesByTypeAndMerges) {
    struct Case {
        int type;
        Bytes bytes;
        const char* field;
    };
    for (const Case& c : {Case{2, {0xFF, 0xFF}, "65535"}, Case{5, {0xFF, 0xFF}, "-1"},
                          Case{6, {0xFE, 0xFF, 0xFF, 0xFF}, "-2"}, Case{1, {0x80}, "128"},
                          Case{7, {0, 0, 0x20, 0x40}, "2.5"},
                          Case{9, {'a', 'b'}, "'ab'"}, Case{10, {0x01, 0xAB}, "'01AB'"},
                          Case{2, {1, 2, 3}, ""}}) {
        // Map entry 2 of row 0 points at node 8, object 0x3000/1 with the case's type. 1 and 2
        // decode unsigned, 5 and 6 signed, 7 as a float (bytes 00 00 20 40 give 2.5), 9 as quoted
        // characters and 10 as quoted hex. Three bytes for type 2 yield an empty field.
        sd.DataMap[0][2] = TDataMap{8, 0x3000, 1, c.type, "x"};
        fake.SetObject(8, 0x3000, 1, c.bytes);
        std::array<std::string, 30> fields;
        EXPECT_EQ(can.GetCanMapData(true, 0xFFFFFFFFu, fields), 0);
        EXPECT_EQ(fields[2], c.field) << c.type;
    }
    sd.DataMap[0][2] = TDataMap{8, 0x3000, 1, 7, "x"};
    fake.SetObject(8, 0x3000, 1, {0, 0, 0x20, 0x40});  // 2.5
    std::string reply = "5,123.4,1.0,2.0";
    // The merged reply takes 2.5 in place of 2.0 and writes 1.0 as 1.
    can.MergeCanMapData(reply);
    EXPECT_EQ(reply, "5,123.4,1,2.5");
}

TEST(MapMerge, MergeTable) {
    struct Case {
        const char* can;
        const char* controller;
        const char* merged;
    };
    for (const Case c : {Case{",,,7", "5,123.4,1.0,2.0", "5,123.4,1,7"},
                         Case{",,8", "5,123.4,1.0,2.0", "7,123.4,1,8,2"},
                         Case{"99,,,;x", "1,10,3", "1,99,3"},
                         Case{"", "0,10", "0,10"}}) {
        std::string reply = c.controller;
        // The static form takes the CAN fields as a comma-separated string and returns 0 for every
        // row here; an empty CAN string leaves the reply as it was.
        EXPECT_EQ(TCAN::MergeCanMapData(c.can, reply), 0);
        EXPECT_EQ(reply, c.merged) << c.can << " | " << c.controller;
    }
}

TEST_F(TcanTest, HandOver_ConcurrentReaderSeesEveryBlockWholeAndOnce) {
    constexpr int kBlocks = 300;
    std::atomic<bool> done{false};
    std::vector<int> seen;
    std::thread reader([&] {
        TVsmResults r;
        // Keeps going after done until no complete block (valid 1) is left, so the last block
        // cannot be missed.
        while (!done.load() || can.LatestVsmResults().valid == 1) {
            if (can.TakeLatestVsmResults(r)) {
                // Torn block: its fields come from one block.
                EXPECT_FLOAT_EQ(r.i1mean, static_cast<float>(r.cycles) + 2);
                EXPECT_FLOAT_EQ(r.iq1sqr, static_cast<float>(r.cycles) + 8);
                seen.push_back(r.cycles);
            } else {
                std::this_thread::yield();
            }
        }
    });
    int handed = 0;
    for (int b = 1; b <= kBlocks; ++b) {
        // cycles is b as a little-endian word because b reaches 300, while the signature and the
        // trailer byte keep only b's low byte: 300 gives signature 44 and cycles bytes 44, 1.
        fake.PushPdo(8, 1, {static_cast<std::uint8_t>(b), 0, static_cast<std::uint8_t>(b & 0xFF),
                            static_cast<std::uint8_t>(b >> 8), 0, 0, 0, 0});
        for (int p = 2; p <= 8; ++p)
            fake.PushPdo(8, p, Floats(static_cast<float>(b + p), static_cast<float>(b + p)));
        Bytes nine = Floats(0, 0);
        nine[4] = static_cast<std::uint8_t>(b);
        fake.PushPdo(8, 9, nine);
        fake.DeliverCallbacks();
        ++handed;
        // The next block only after this one was taken: nothing may be lost.
        while (can.LatestVsmResults().valid == 1) std::this_thread::yield();
    }
    done = true;
    reader.join();
    // seen is written only by the reader and read after join; every block must appear exactly once
    // and in order.
    ASSERT_EQ(static_cast<int>(seen.size()), handed);
    for (int b = 1; b <= kBlocks; ++b) EXPECT_EQ(seen[static_cast<std::size_t>(b - 1)], b);
}

}  // namespace
}  // namespace vsm::test
