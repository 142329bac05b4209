// The SROM reader over a module's SROM service, on a fake object table.

#include <gtest/gtest.h>

#include <memory>

#include "can/SromReader.h"
#include "canlib/SdoAbort.h"
#include "canlib/VirtualCanBus.h"
#include "canlib/VxResult.h"
#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "platform/StatusSink.h"
#include "sim/ModuleNode.h"
#include "sim/SromTable.h"
#include "tests/can/EmulatedModuleSdo.h"
#include "tests/can/FakeSdoAccess.h"

namespace vsm::test {
namespace {

// Serves a fixture table as a module's SROM service does.
void ServeSrom(FakeSdoAccess& sdo, int node, const sim::SromTables& tables) {
    // The selected device sits in a shared int, so both hooks, each copied into its own
    // std::function, see the same selection.
    auto device = std::make_shared<int>(0);
    sdo.SetValue<std::uint8_t>(node, 0x2050, 2, 0);
    sdo.SetValue<std::uint8_t>(node, 0x2050, 3, 0);
    sdo.SetValue<std::uint16_t>(node, 0x2051, 1, 0);
    // Writing 0x2050/2 selects the table, and only the first byte is kept.
    sdo.OnWrite(node, 0x2050, 2,
                [device](auto&, std::span<const std::uint8_t> d) { *device = d[0]; });
    // Writing an entry index to 0x2051/1 loads that entry: its name into 0x2051/2, its type into
    // 0x2051/3, and its value into 0x2052 at the subindex equal to the type.
    sdo.OnWrite(node, 0x2051, 1,
                [device, tables, node](FakeSdoAccess& f, std::span<const std::uint8_t> d) {
                    // The index is little-endian in the first two bytes, so {5, 0} selects entry
                    // 5.
                    const std::size_t i = static_cast<std::size_t>(d[0] | (d[1] << 8));
                    // at() throws for a device the tables do not hold.
                    const auto& table = tables.at(*device);
                    // Clears the value slots 1 to 10 first, so a value left by an entry of another
                    // type cannot be read.
                    for (std::uint8_t t = 1; t <= 10; ++t) f.RemoveObject(node, 0x2052, t);
                    // Past the end the name and the type vanish, so the reader's next read aborts
                    // with NoObject. That is how the end of the table shows.
                    if (i >= table.size()) {
                        f.RemoveObject(node, 0x2051, 2);
                        f.RemoveObject(node, 0x2051, 3);
                        return;
                    }
                    const sim::SromEntry& e = table[i];
                    f.SetString(node, 0x2051, 2, e.name);
                    f.SetValue<std::uint8_t>(node, 0x2051, 3, static_cast<std::uint8_t>(e.type));
                    f.SetObject(node, 0x2052, static_cast<std::uint8_t>(e.type), e.value);
                });
}

class SromReaderTest : public ::testing::Test {
  protected:
    // Auto-advance lets the reader's waits move time forward on the test thread alone.
    SromReaderTest() { clock.SetAutoAdvance(true); }

    // Keeps only LogOnly lines, the level at which the reader's warnings arrive in these tests.
    std::vector<std::string> Reported() const {
        std::vector<std::string> lines;
        for (const auto& l : recorder.Lines())
            if (l.level == StatusLevel::LogOnly) lines.push_back(l.text);
        return lines;
    }

    ManualClock clock;
    StatusSink status;
    StatusRecorder recorder{status};
    FakeSdoAccess sdo;
    bool shuttingDown = false;
    // The stop callback reads shuttingDown, so a test can make the reader's waits give up.
    SromReader reader{sdo, DelayContext{clock, nullptr, [this] { return shuttingDown; }}, status};
};

TEST_F(SromReaderTest, ReadsTheFixtureTableWithPointDecimals) {
    ServeSrom(sdo, 8, sim::LoadSromTables(VSM_SROM_FIXTURE));
    std::vector<std::string> lines;
    EXPECT_EQ(reader.ReadSromData(8, SromDevice::Module, lines), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "HEADER:DEVICE_NAME=VSM Module", "HEADER:PART_NUMBER=4101-100",
                         "HEADER:SERIAL_NUMBER=VM0042", "CALIBRATION:MAX_ADCV=10",
                         "CALIBRATION:MAX_ADCC=65535", "CALIBRATION:MID_ADCC=32767",
                         "CALIBRATION:XPHASEM=0.016753", "CALIBRATION:XPAHSEB=4.2675",
                         "CALIBRATION:OFFSET_TRIM=251", "CALIBRATION:ZERO=-123456",
                         "CALIBRATION:CLOCK=4000000", "CALIBRATION:RAW=ABC"}));
    // The same vector is reused and ends with only the preamp's two lines, so each call replaces
    // the lines rather than appending.
    EXPECT_EQ(reader.ReadSromData(8, SromDevice::Preamp, lines), 0);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"HEADER:SERIAL_NUMBER=PA0007", "GAINS:GAIN_2=10.1"}));
    EXPECT_TRUE(Reported().empty()) << "the end of a table is no failure";
}

TEST_F(SromReaderTest, FailuresGiveACodeAndOneLineAndNoLines) {
    // The module never gets the table ready.
    sdo.SetValue<std::uint8_t>(8, 0x2050, 2, 0);
    // ServeSrom leaves 0x2050/3 at 0, and here it stays at 1, so the table never becomes ready and
    // the reader gives up after 10 s.
    sdo.SetValue<std::uint8_t>(8, 0x2050, 3, 1);
    // Starting with a stale line checks that every failure leaves the output empty.
    std::vector<std::string> lines{"stale"};
    EXPECT_EQ(reader.ReadSromData(8, 1, lines), SromReader::kSromNotReady);
    EXPECT_TRUE(lines.empty());
    // The module stops answering while it loads.
    sdo.SetValue<std::uint8_t>(9, 0x2050, 2, 0);
    // The read of 0x2050/3 times out, and the reader returns that SDO result, SdoFailed, as its
    // code.
    sdo.FailSdo(9, 0x2050, 3, can::VxResult::SdoFailed, can::SdoAbort::Timeout);
    lines = {"stale"};
    EXPECT_EQ(reader.ReadSromData(9, 1, lines), can::VxResult::SdoFailed);
    EXPECT_TRUE(lines.empty());
    // A table that never ends.
    sdo.SetValue<std::uint8_t>(10, 0x2050, 2, 0);
    sdo.SetValue<std::uint8_t>(10, 0x2050, 3, 0);
    // No hook is attached, so every index yields the same entry, with type 4 and its value at
    // 0x2052/4. The table never ends, and the reader stops past 1000 entries.
    sdo.SetValue<std::uint16_t>(10, 0x2051, 1, 0);
    sdo.SetString(10, 0x2051, 2, "A:B");
    sdo.SetValue<std::uint8_t>(10, 0x2051, 3, 4);
    sdo.SetValue<std::uint8_t>(10, 0x2052, 4, 1);
    EXPECT_EQ(reader.ReadSromData(10, 1, lines), SromReader::kSromTooLong);
    EXPECT_TRUE(lines.empty());
    // The module stops answering in the middle of the table: what was read
    // stays, and the end is reported.
    ServeSrom(sdo, 12, sim::LoadSromTables(VSM_SROM_FIXTURE));
    // The value read of entry 1 fails. The call still returns 0, keeps entry 0 and reports the
    // early end.
    sdo.FailSdo(12, 0x2052, 7, can::VxResult::SdoFailed, can::SdoAbort::Timeout);
    EXPECT_EQ(reader.ReadSromData(12, SromDevice::Preamp, lines), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"HEADER:SERIAL_NUMBER=PA0007"}));
    // The option goes away while the module is busy.
    sdo.FailSdo(11, 0x2050, 2, can::VxResult::SdoAborted, can::SdoAbort::DataNotStoredDeviceState);
    // Node 11 refuses 0x2050/2 and 0x2050/1 with a device-state abort, and shuttingDown is set.
    // The reader must stop in under 200 ms of virtual time instead of waiting out the busy module.
    sdo.FailSdo(11, 0x2050, 1, can::VxResult::SdoAborted, can::SdoAbort::DataNotStoredDeviceState);
    shuttingDown = true;
    const Duration before = clock.Now();
    EXPECT_EQ(reader.ReadSromData(11, 1, lines), SromReader::kSromShutdown);
    EXPECT_LT(clock.Now() - before, Milliseconds(200));
    // One warning per failing case, in call order. The case that ended early also gives exactly
    // one line.
    EXPECT_EQ(Reported(),
              (std::vector<std::string>{
                  "CAN I/O Warning, SROM table of node 8 device 1 not read: the table was not "
                  "ready in 10 s",
                  "CAN I/O Warning, SROM table of node 9 device 1 not read: the module stopped "
                  "answering (node 9: SDO 0x2050/3 aborted: 0x05040000 SDO protocol timed out)",
                  "CAN I/O Warning, SROM table of node 10 device 1 not read: more than 1000 "
                  "entries",
                  "CAN I/O Warning, SROM table of node 12 device 2 ends early at entry 1: node "
                  "12: SDO 0x2052/7 aborted: 0x05040000 SDO protocol timed out",
                  "CAN I/O Warning, SROM table of node 11 device 1 not read: the option is "
                  "shutting down"}));
}

// The hand-shake with the emulated module's own SROM service: it answers
// "device busy" while it starts and refuses a device it does not have.
TEST(SromReaderOnModule, WaitsOnlyWhileTheModuleIsBusy) {
    struct Case {
        const char* what;
        Duration startup;
        int device;
        int result;
        std::size_t lines;
        const char* reported;  // the one status line, or none
        Duration minTime, maxTime;
    };
    const std::string noLine;
    for (const Case c : {
             // The module takes about 300 ms of emulated loading. A 2000 ms startup adds to that,
             // a refused device costs no time, and a 60 s startup outlasts the reader's 10 s
             // limit.
             Case{"ready at once", Duration::zero(), 2, 0, 2, "", Milliseconds(300),
                  Milliseconds(500)},
             Case{"still starting", Milliseconds(2000), 1, 0, 12, "", Milliseconds(2300),
                  Milliseconds(2600)},
             Case{"refuses the device", Duration::zero(), 3, can::VxResult::SdoAborted, 0,
                  "CAN I/O Warning, SROM table of node 8 device 3 not read: the module "
                  "refused the device (node 8: SDO 0x2050/2 aborted: 0x06090030 invalid value "
                  "for parameter)",
                  Duration::zero(), Duration::zero()},
             Case{"busy for good", Milliseconds(60000), 1, SromReader::kSromNotReady, 0,
                  "CAN I/O Warning, SROM table of node 8 device 1 not read: the module "
                  "stayed busy for 10 s",
                  Milliseconds(10000), Milliseconds(10100)},
         }) {
        SCOPED_TRACE(c.what);
        ManualClock clock;
        clock.SetAutoAdvance(true);
        StatusSink status;
        StatusRecorder recorder(status);
        can::VirtualCanBus bus(clock);
        sim::ModuleNodeConfig config;
        config.nodeId = 8;
        config.srom = sim::LoadSromTables(VSM_SROM_FIXTURE);
        config.sromStartup = c.startup;
        sim::ModuleNode module(config);
        module.AttachTo(bus);
        EmulatedModuleSdo sdo(module);
        // No stop callback is given, so only the module's answers and the reader's own limits end
        // the waits.
        SromReader reader(sdo, DelayContext{clock, nullptr, {}}, status);

        std::vector<std::string> lines{"stale"};
        const Duration start = clock.Now();
        EXPECT_EQ(reader.ReadSromData(8, c.device, lines), c.result);
        const Duration took = clock.Now() - start;
        EXPECT_EQ(lines.size(), c.lines);
        EXPECT_GE(took, c.minTime);
        EXPECT_LE(took, c.maxTime);
        // Every case writes 0x2050/2 exactly once: waiting repeats reads, not the device
        // selection.
        EXPECT_EQ(sdo.Accesses('w', 0x2050, 2), 1) << "the device is chosen once";
        std::vector<std::string> reported;
        for (const auto& l : recorder.Lines()) reported.push_back(l.text);
        // An empty reported string stands for no status line at all.
        EXPECT_EQ(reported, c.reported == noLine ? std::vector<std::string>{}
                                                 : std::vector<std::string>{c.reported});
    }
}

// The hand-shake's waits on the host thread keep the host's loop running.
TEST(SromReaderOnModule, TheWaitsPumpTheHostLoop) {
    ManualClock clock;
    clock.SetAutoAdvance(true);
    MessageLoop loop(clock);
    int ticks = 0;
    // A 100 ms repeating timer on the loop counts how often the loop ran during the reader's
    // waits.
    Timer timer(
        loop, [&](Timer&) { ++ticks; }, 100, true);
    StatusSink status;
    can::VirtualCanBus bus(clock);
    sim::ModuleNodeConfig config;
    config.nodeId = 8;
    config.srom = sim::LoadSromTables(VSM_SROM_FIXTURE);
    config.sromStartup = Milliseconds(1000);
    sim::ModuleNode module(config);
    module.AttachTo(bus);
    EmulatedModuleSdo sdo(module);
    // Passing the loop in the delay context makes the waits dispatch its timers.
    SromReader reader(sdo, DelayContext{clock, &loop, {}}, status);
    std::vector<std::string> lines;
    ASSERT_EQ(reader.ReadSromData(8, 2, lines), 0);
    // About 1000 ms busy plus about 300 ms loading gives 1300 ms of virtual time, so 13 ticks.
    EXPECT_EQ(ticks, 13) << "1 s busy, then 300 ms loading";
}

}  // namespace
}  // namespace vsm::test
