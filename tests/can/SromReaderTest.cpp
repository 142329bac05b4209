// The SROM reader over a module's SROM service, on a fake object table.

#include <gtest/gtest.h>

#include <memory>

#include "can/SromReader.h"
#include "platform/Clock.h"
#include "platform/StatusSink.h"
#include "sim/SromTable.h"
#include "tests/can/FakeSdoAccess.h"

namespace vsm::test {
namespace {

// Serves a fixture table as a module's SROM service does.
void ServeSrom(FakeSdoAccess& sdo, int node, const sim::SromTables& tables) {
    auto device = std::make_shared<int>(0);
    sdo.SetValue<std::uint8_t>(node, 0x2050, 2, 0);
    sdo.SetValue<std::uint8_t>(node, 0x2050, 3, 0);
    sdo.SetValue<std::uint16_t>(node, 0x2051, 1, 0);
    sdo.OnWrite(node, 0x2050, 2,
                [device](auto&, std::span<const std::uint8_t> d) { *device = d[0]; });
    sdo.OnWrite(node, 0x2051, 1,
                [device, tables, node](FakeSdoAccess& f, std::span<const std::uint8_t> d) {
                    const std::size_t i = static_cast<std::size_t>(d[0] | (d[1] << 8));
                    const auto& table = tables.at(*device);
                    for (std::uint8_t t = 1; t <= 10; ++t) f.RemoveObject(node, 0x2052, t);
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
    SromReaderTest() { clock.SetAutoAdvance(true); }

    ManualClock clock;
    StatusSink status;
    StatusRecorder recorder{status};
    FakeSdoAccess sdo;
    SromReader reader{sdo, clock, status};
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
    EXPECT_EQ(reader.ReadSromData(8, SromDevice::Preamp, lines), 0);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"HEADER:SERIAL_NUMBER=PA0007", "GAINS:GAIN_2=10.1"}));
}

TEST_F(SromReaderTest, FailuresGiveACodeAndNoLines) {
    // The module never gets the table ready.
    sdo.SetValue<std::uint8_t>(8, 0x2050, 2, 0);
    sdo.SetValue<std::uint8_t>(8, 0x2050, 3, 1);
    std::vector<std::string> lines{"stale"};
    EXPECT_EQ(reader.ReadSromData(8, 1, lines), SromReader::kSromNotReady);
    EXPECT_TRUE(lines.empty());
    // The module refuses the device for good, after it was asked again.
    sdo.FailSdo(9, 0x2050, 2, 10);
    lines = {"stale"};
    const int writesBefore = sdo.Writes();
    EXPECT_EQ(reader.ReadSromData(9, 1, lines), 10);
    EXPECT_TRUE(lines.empty());
    EXPECT_GT(sdo.Writes() - writesBefore, 1);
    // A table that never ends.
    sdo.SetValue<std::uint8_t>(10, 0x2050, 2, 0);
    sdo.SetValue<std::uint8_t>(10, 0x2050, 3, 0);
    sdo.SetValue<std::uint16_t>(10, 0x2051, 1, 0);
    sdo.SetString(10, 0x2051, 2, "A:B");
    sdo.SetValue<std::uint8_t>(10, 0x2051, 3, 4);
    sdo.SetValue<std::uint8_t>(10, 0x2052, 4, 1);
    EXPECT_EQ(reader.ReadSromData(10, 1, lines), SromReader::kSromTooLong);
    EXPECT_TRUE(lines.empty());
    // Each failure was reported.
    std::vector<std::string> reported;
    for (const auto& l : recorder.Lines())
        if (l.level == StatusLevel::LogOnly) reported.push_back(l.text);
    EXPECT_EQ(reported,
              (std::vector<std::string>{
                  "CAN I/O Warning, SROM table of node 8 device 1 not read: not ready in 10 s",
                  "CAN I/O Warning, SROM table of node 9 device 1 not read: the module refused "
                  "the device",
                  "CAN I/O Warning, SROM table of node 10 device 1 not read: more than 1000 "
                  "entries"}));
}

}  // namespace
}  // namespace vsm::test
