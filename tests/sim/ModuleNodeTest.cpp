/*
 * Tests the simulated module's CANopen objects by reading and writing them as SDOs through the
 * master fixture over the virtual bus. Covered are the identity objects, emergency records and
 * texts, the SROM table service, the reset command and SDO faults set in the configuration. Each
 * fixture test starts with node 8 from SetUp and a manual clock; tests move `clock_` past the
 * configured startup and load times themselves. The SROM tests share `ReadSrom`, a client that
 * walks objects 0x2050 to 0x2052 in order: choose the device, wait for the load, then read
 * entries. The last test builds its own bus and node without the fixture.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "../canlib/MasterFixture.h"
#include "platform/NumberFormat.h"
#include "sim/ModuleNode.h"
#include "sim/SromTable.h"

namespace vsm::sim {
namespace {

using namespace std::chrono_literals;
namespace VxResult = can::VxResult;
using test::Bytes;
using test::ToBytes;

// The objects every module serves, read and written through the CANopen
// master over the virtual bus.
class ModuleNodeTest : public test::MasterFixture {
  protected:
    // Node 8 is added before `StartLibrary`, whereas the faults test adds node 12 afterwards. The
    // 300 ms `sromStartup` is the time during which choosing a device is refused, and
    // `sromLoadTime` is how long a chosen table reports loading. A record limit of 4 is what the
    // overflow check in the emergency test relies on.
    void SetUp() override {
        ModuleNodeConfig c;
        c.nodeId = 8;
        // The numbers come back in the tests: 0x191 is read at 0x1000 as {0x91, 0x01, 0, 0}, and
        // 1234 (0x04D2) is read at 0x1018 sub 4 as {0xD2, 0x04, 0, 0}.
        c.identity = {"VSM Detection Module", "HW 2.1", "VSM 2.02.00", 0x191, 0x42, 7, 3, 1234};
        c.emergencyTexts = {"{8,0} Motor current too high", "{8,1} Follow error %d", "Temp %lf"};
        // The lines expected by the SROM tests mirror this fixture file, so changing the file
        // means changing them.
        c.srom = LoadSromTables(std::string(VSM_SIM_FIXTURES) + "/module_srom.txt");
        c.sromStartup = 300ms;
        c.sromLoadTime = 500ms;
        c.emergencyRecordLimit = 4;
        module = &AddNode(c);
        StartLibrary();
    }

    std::string Text(const Bytes& b) {
        // The text ends at the first zero byte, and the rest is trimmed. Zero-padded or terminated
        // strings therefore compare as plain text, and empty data gives "".
        const auto end = std::find(b.begin(), b.end(), std::uint8_t{0});
        return std::string(Trim(std::string(b.begin(), end)));
    }

    // A client of the SROM service that walks it as the bus manager does:
    // choose the device (retrying while the module answers busy), wait for
    // the table, then read entries until the module refuses one. Waits of
    // 100 ms are the test moving the clock.
    std::vector<std::string> ReadSrom(int device, int* busyAnswers) {
        std::vector<std::string> lines;
        Duration waited{};
        // Any SDO abort on choosing the device counts as a busy answer. The retries then poll sub
        // 1 rather than writing again. With a 300 ms startup this gives aborts at 0, 100 and 200
        // ms, so the count is 3.
        auto r = Write(8, 0x2050, 2, {static_cast<std::uint8_t>(device)}).first;
        while (r == VxResult::SdoAborted && waited < 10s) {
            ++*busyAnswers;
            clock_.Advance(100ms);
            waited += 100ms;
            r = Read(8, 0x2050, 1).result;
        }
        // A failure other than an abort, or aborts lasting the whole 10 s, returns an empty list.
        if (r != 0) return lines;
        // The 10 s budget is shared with the busy loop. The loop ends when sub 3 reads the single
        // byte 0, and it also ends if that read fails.
        for (;;) {
            if (waited >= 10s) return lines;
            clock_.Advance(100ms);
            waited += 100ms;
            const auto ready = Read(8, 0x2050, 3);
            if (ready.result != 0) break;
            if (ready.data == Bytes{0}) break;
        }
        for (std::uint16_t i = 0;; ++i) {
            // The entry index goes out as two little-endian bytes. A refused index, which past the
            // last entry is NoDataAvailable, ends the walk, so the list length equals the table's
            // entry count.
            if (Write(8, 0x2051, 1,
                      {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)})
                    .first != 0)
                break;
            const std::string name = Text(Read(8, 0x2051, 2).data);
            const auto type = Read(8, 0x2051, 3);
            if (type.result != 0) break;
            const int t = type.data.at(0);
            // The value is read at the sub-index equal to the entry's type code, because the
            // module refuses a read at any other type.
            const auto v = Read(8, 0x2052, static_cast<std::uint8_t>(t));
            if (v.result != 0) break;
            const Bytes& b = v.data;
            std::string value;
            // Assembles up to n little-endian bytes and stops at the data's end, so short data
            // leaves the high bytes zero.
            auto uint = [&](std::size_t n) {
                std::uint64_t x = 0;
                for (std::size_t k = 0; k < n && k < b.size(); ++k)
                    x |= std::uint64_t{b[k]} << (8 * k);
                return x;
            };
            // Codes 1/4, 2/5 and 3/6 share widths of 1, 2 and 4 bytes. Only the 4-byte width is
            // reinterpreted as int32, so bytes C0 1D FE FF give -123456. Code 9 is text, and any
            // unknown code is shown as raw characters, as in RAW=ABC.
            switch (t) {
                case 1:
                case 4:
                    value = std::to_string(uint(1));
                    break;
                case 2:
                case 5:
                    value = std::to_string(uint(2));
                    break;
                case 3:
                case 6:
                    value = std::to_string(static_cast<std::int32_t>(uint(4)));
                    break;
                case 7: {
                    float f;
                    std::memcpy(&f, b.data(), 4);
                    value = FormatGeneral(f);
                    break;
                }
                case 8: {
                    double d;
                    std::memcpy(&d, b.data(), 8);
                    value = FormatGeneral(d);
                    break;
                }
                case 9:
                    value = Text(b);
                    break;
                default:
                    value.assign(b.begin(), b.end());
            }
            lines.push_back(name + "=" + value);
        }
        return lines;
    }

    // Refers to the node `AddNode` keeps in the fixture. It is set in SetUp and used by the tests
    // that call the node directly.
    ModuleNode* module = nullptr;
};

TEST_F(ModuleNodeTest, IdentityStringsAndObject) {
    struct Case {
        std::uint16_t index;
        std::uint8_t sub;
        Bytes expected;
    };
    const Case cases[] = {
        {0x1008, 0, ToBytes("VSM Detection Module")},
        {0x1009, 0, ToBytes("HW 2.1")},
        {0x100A, 0, ToBytes("VSM 2.02.00")},
        {0x1000, 0, {0x91, 0x01, 0, 0}},
        {0x1018, 0, {4}},
        {0x1018, 4, {0xD2, 0x04, 0, 0}},
        {0x2000, 0, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const auto r = Read(8, c.index, c.sub);
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r.data, c.expected);
    }
}

// Each read of 0x2008 removes the oldest record, so the count at 0x2003 falls by one per read. A
// record is 0x00 0xFF, the code, the optional extra byte (0 by default), then the four data bytes.
// Once none remain, the read aborts with NoDataAvailable.
TEST_F(ModuleNodeTest, EmergencyCountAndRecordsOldestFirst) {
    EXPECT_EQ(Read(8, 0x2003, 0).data, Bytes{0});
    module->RaiseModuleEmergency(3, {0x00, 0x00, 0xC0, 0x3F});
    module->RaiseModuleEmergency(2, {0x05, 0x00, 0x00, 0x00}, 0x01);
    EXPECT_EQ(Read(8, 0x2003, 0).data, Bytes{2});
    EXPECT_EQ(Read(8, 0x2008, 0).data, (Bytes{0x00, 0xFF, 3, 0x00, 0x00, 0x00, 0xC0, 0x3F}));
    EXPECT_EQ(Read(8, 0x2003, 0).data, Bytes{1});
    EXPECT_EQ(Read(8, 0x2008, 0).data, (Bytes{0x00, 0xFF, 2, 0x01, 0x05, 0x00, 0x00, 0x00}));
    const auto none = Read(8, 0x2008, 0);
    EXPECT_EQ(none.result, VxResult::SdoAborted);
    EXPECT_EQ(none.abort, static_cast<std::uint32_t>(can::SdoAbort::NoDataAvailable));
    // A module keeps only so many: the oldest go.
    for (std::uint8_t n = 1; n <= 6; ++n) module->RaiseModuleEmergency(n);
    EXPECT_EQ(Read(8, 0x2003, 0).data, Bytes{4});
    // After codes 1 to 6 are raised with room for 4, codes 1 and 2 have been dropped, so the
    // oldest record left has code 3.
    EXPECT_EQ(Read(8, 0x2008, 0).data.at(2), 3);
}

// Sub 0 of 0x2004 holds the number of texts and subs 1 to 3 hold the texts themselves. Writing
// 0x2005 at sub k acknowledges text k, and the node records these in write order. A sub past the
// count aborts with NoSubindex.
TEST_F(ModuleNodeTest, EmergencyTextsAreCountedReadAndAcknowledged) {
    const auto count = Read(8, 0x2004, 0);
    ASSERT_EQ(count.data, Bytes{3});
    std::vector<std::string> texts;
    for (std::uint8_t k = 1; k <= 3; ++k) {
        texts.push_back(Text(Read(8, 0x2004, k).data));
        EXPECT_EQ(Write(8, 0x2005, k, {0}).first, 0);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"{8,0} Motor current too high",
                                               "{8,1} Follow error %d", "Temp %lf"}));
    EXPECT_EQ(module->AcknowledgedTexts(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Read(8, 0x2004, 4).abort, static_cast<std::uint32_t>(can::SdoAbort::NoSubindex));
}

// The loaded float value is formatted from the float itself, so the expected text is built with
// `FormatGeneral` of the same float rather than typed as a literal.
TEST_F(ModuleNodeTest, SromReadOfTheFixtureTableWhileTheModuleStartsUp) {
    int busy = 0;
    const auto lines = ReadSrom(1, &busy);
    EXPECT_EQ(busy, 3) << "busy for the first 300 ms after power-on";
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "HEADER:DEVICE_NAME=VSM Module",
                         "HEADER:PART_NUMBER=4101-100",
                         "HEADER:SERIAL_NUMBER=VM0042",
                         "CALIBRATION:MAX_ADCV=10",
                         "CALIBRATION:MAX_ADCC=65535",
                         "CALIBRATION:MID_ADCC=32767",
                         "CALIBRATION:XPHASEM=" + FormatGeneral(0.016753f),
                         "CALIBRATION:XPAHSEB=4.2675",
                         "CALIBRATION:OFFSET_TRIM=251",
                         "CALIBRATION:ZERO=-123456",
                         "CALIBRATION:CLOCK=4000000",
                         "CALIBRATION:RAW=ABC",
                     }));
    // The second device's table, now that the module runs.
    busy = 0;
    // By now the module is past its 300 ms startup, so choosing device 2 gets no busy answer.
    EXPECT_EQ(ReadSrom(2, &busy),
              (std::vector<std::string>{"HEADER:SERIAL_NUMBER=PA0007",
                                        "GAINS:GAIN_2=" + FormatGeneral(10.1f)}));
    EXPECT_EQ(busy, 0);
}

TEST_F(ModuleNodeTest, SromServiceRefusesWhatItCannotServe) {
    // One second puts the module past startup, so the refusals checked here come from the requests
    // themselves and not from busyness.
    clock_.Advance(1s);
    EXPECT_EQ(Write(8, 0x2050, 2, {3}).second,
              static_cast<std::uint32_t>(can::SdoAbort::InvalidValue))
        << "no device 3";
    EXPECT_EQ(Read(8, 0x2051, 2).abort,
              static_cast<std::uint32_t>(can::SdoAbort::DataNotStoredDeviceState))
        << "no table chosen";
    ASSERT_EQ(Write(8, 0x2050, 2, {2}).first, 0);
    // The load flag reads 1 until the 500 ms load time has passed, then reads 0.
    EXPECT_EQ(Read(8, 0x2050, 3).data, Bytes{1}) << "loading";
    clock_.Advance(500ms);
    EXPECT_EQ(Read(8, 0x2050, 3).data, Bytes{0});
    // Device 2's table holds two entries, and entry 1 is a float (type 7). Index 2 is therefore
    // past the end.
    ASSERT_EQ(Write(8, 0x2051, 1, {1, 0}).first, 0);
    EXPECT_EQ(Text(Read(8, 0x2051, 2).data), "GAINS:GAIN_2");
    EXPECT_EQ(Read(8, 0x2052, 7).result, 0);
    EXPECT_EQ(Read(8, 0x2052, 8).abort,
              static_cast<std::uint32_t>(can::SdoAbort::ParameterIncompatible))
        << "read at another type than the entry's";
    EXPECT_EQ(Write(8, 0x2051, 1, {2, 0}).second,
              static_cast<std::uint32_t>(can::SdoAbort::NoDataAvailable))
        << "past the end";
}

TEST_F(ModuleNodeTest, ResetCommandRebootsAndForgetsTheSromChoice) {
    clock_.Advance(1s);
    ASSERT_EQ(Write(8, 0x2050, 2, {1}).first, 0);
    // A value other than 9966 (0x26EE) is accepted but does not reset the module. A real reset
    // clears the SROM choice back to 0 and is followed by a boot-up event for node 8.
    EXPECT_EQ(Write(8, 0x5FFF, 1, {0x01, 0x00, 0x00, 0x00}).first, 0);
    EXPECT_EQ(module->ResetCount(), 0) << "only 9966 resets";
    EXPECT_EQ(Write(8, 0x5FFF, 1, {0xEE, 0x26, 0x00, 0x00}).first, 0);
    EXPECT_EQ(module->ResetCount(), 1);
    EXPECT_EQ(module->SelectedSromDevice(), 0);
    // Waits until the collector holds at least one event, then checks only the last one.
    collector_.WaitFor([&] { return !collector_.events.empty(); });
    EXPECT_EQ(collector_.Locked([&] { return collector_.events.back(); }),
              (std::array<std::uint8_t, 4>{can::NetEvent::BootUp, 8, 0, 0}));
}

TEST_F(ModuleNodeTest, FaultsGivenInTheConfigurationApply) {
    ModuleNodeConfig c;
    c.nodeId = 12;
    // With this fault the first two reads of 0x1008 sub 0 give result 10, and later reads behave
    // normally.
    c.sdoFaults = {SdoFault::Result10(0x1008, 0, 2)};
    AddNode(c);
    std::vector<std::int16_t> results;
    for (int i = 0; i < 3; ++i) results.push_back(Read(12, 0x1008, 0).result);
    EXPECT_EQ(results, (std::vector<std::int16_t>{10, 10, 0}));
}

// A module set to keep no emergency records still sends every emergency; its
// count stays 0. Found by fuzzing: the full-queue check popped the empty queue,
// and past one block of the queue the next record was written to freed memory.
TEST(ModuleNodeRecords, ALimitOfZeroKeepsNoRecordButSendsTheEmergency) {
    // Runs without the fixture. A probe port on a bare bus sees the node's frames directly.
    ManualClock clock;
    can::VirtualCanBus bus(clock);
    auto port = bus.OpenPort("probe");
    port->Open();
    ModuleNodeConfig c;
    c.nodeId = 8;
    c.emergencyRecordLimit = 0;
    ModuleNode node(c);
    node.AttachTo(bus);
    // Drains whatever the node sent on attaching, so that the only frames counted afterwards are
    // emergencies.
    while (port->TryReceive()) {
    }
    node.RaiseModuleEmergency(3, {1, 2, 3, 4});
    // 0x88 is the CANopen emergency identifier 0x80 plus node id 8. The data carries the same
    // layout as a stored record.
    EXPECT_EQ(port->TryReceive(), can::CanFrame::Make(0x88, {0x00, 0xFF, 3, 0, 1, 2, 3, 4}));
    int sent = 0;
    // 200 emergencies go well past one block of the queue. Each must still be sent, and none may
    // be kept.
    for (int k = 0; k < 200; ++k) node.RaiseModuleEmergency(4);
    while (port->TryReceive()) ++sent;
    EXPECT_EQ(sent, 200);
    EXPECT_EQ(node.PendingEmergencies(), 0);
}

}  // namespace
}  // namespace vsm::sim
