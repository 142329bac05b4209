/*
 * Covers the candump-style CAN frame log. The first tests check the formatting of a single line
 * (timestamp, interface word, identifier, data and RTR) and the interface word derived from a
 * transport name. The rest check WithFrameLog, which wraps a bus port and appends sent and
 * received frames to a file. It throws when the file cannot be created and reports a full disk
 * once through the status sink while sends keep succeeding. ManualClock keeps timestamps fixed so
 * the lines can be compared exactly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "canlib/CanFrameLog.h"
#include "canlib/VirtualCanBus.h"
#include "platform/StatusSink.h"

namespace vsm::can {
namespace {

// The 7 µs shows the six-digit, zero-padded fraction, printed as 000007.
const WallTime kTime = WallTime{} + std::chrono::seconds(1700000000) + std::chrono::microseconds(7);

TEST(CandumpLine, TheFormatCanUtilsRead) {
    CanFrame ext = CanFrame::Make(0x1ABCDEF, {0xDE, 0xAD});
    ext.extended = true;
    CanFrame rtr;
    rtr.id = 0x70A;
    rtr.rtr = true;
    CanFrame rtr2 = rtr;
    rtr2.dlc = 2;
    // Standard identifiers print as three hex digits (080) and extended ones as eight (01ABCDEF).
    // RTR frames print R, followed by the length when it is nonzero (R2).
    EXPECT_EQ(FormatCandumpLine(CanFrame::Make(0x58A, {0x43, 0x08, 0x10, 0x00}), kTime, "can0"),
              "(1700000000.000007) can0 58A#43081000\n");
    EXPECT_EQ(FormatCandumpLine(CanFrame::Make(0x80, {}), kTime, "virtual"),
              "(1700000000.000007) virtual 080#\n");
    EXPECT_EQ(FormatCandumpLine(ext, kTime, "can0"), "(1700000000.000007) can0 01ABCDEF#DEAD\n");
    EXPECT_EQ(FormatCandumpLine(rtr, kTime, "can0"), "(1700000000.000007) can0 70A#R\n");
    EXPECT_EQ(FormatCandumpLine(rtr2, kTime, "can0"), "(1700000000.000007) can0 70A#R2\n");
}

TEST(CandumpLine, InterfaceWordFromTheTransportName) {
    // The word is the part after the last colon.
    EXPECT_EQ(CandumpInterface("socketcan:can0"), "can0");
    EXPECT_EQ(CandumpInterface("socketcand:[::1]:29536:vcan1"), "vcan1");
    EXPECT_EQ(CandumpInterface("virtual"), "virtual");
    // A space is replaced by an underscore.
    EXPECT_EQ(CandumpInterface("my bus"), "my_bus");
}

class FrameLogFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The path includes the process id and the test name so runs do not collide; it is removed
        // both before and after each test.
        path_ = std::filesystem::temp_directory_path() /
                ("vsm-framelog-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log");
        std::filesystem::remove(path_);
    }
    void TearDown() override { std::filesystem::remove(path_); }
    std::string Text() const {
        std::ifstream in(path_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path path_;
};

TEST_F(FrameLogFile, LogsWhatTheMasterSendsAndReceivesAndAppends) {
    { std::ofstream(path_) << "(1.000000) can0 001#00\n"; }
    ManualClock clock(kTime);
    StatusSink status;
    VirtualCanBus bus(clock);
    auto peer = bus.OpenPort("peer");
    peer->Open();
    auto logged = WithFrameLog(bus.OpenPort("virtual"), path_.string(), clock, status);
    logged->Open();
    EXPECT_TRUE(logged->Send(CanFrame::Make(0x60A, {0x40, 0x08, 0x10, 0x00})));
    // Advancing 250 µs gives the received frame the timestamp 1700000000.000257.
    clock.Advance(std::chrono::microseconds(250));
    peer->Send(CanFrame::Make(0x58A, {0x43}));
    EXPECT_EQ(logged->Receive(), CanFrame::Make(0x58A, {0x43}));
    EXPECT_EQ(Text(),
              "(1.000000) can0 001#00\n"
              "(1700000000.000007) virtual 60A#40081000\n"
              "(1700000000.000257) virtual 58A#43\n");
    // With no path, WithFrameLog still returns a port that keeps the wrapped port's name.
    EXPECT_EQ(WithFrameLog(bus.OpenPort("plain"), std::nullopt, clock, status)->Name(), "plain");
}

TEST_F(FrameLogFile, AFileThatCannotBeWrittenSaysSo) {
    ManualClock clock;
    StatusSink status;
    VirtualCanBus bus(clock);
    try {
        // The directory does not exist, so creating the log must throw runtime_error.
        WithFrameLog(bus.OpenPort(), (path_ / "no" / "such.log").string(), clock, status);
        ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot write the CAN frame log"), std::string::npos);
    }
}

TEST_F(FrameLogFile, AFullDiskIsReportedOnceAndTheBusGoesOn) {
    // Every write to /dev/full fails. Both sends still succeed, but only one status line is
    // posted.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ManualClock clock;
    StatusSink status;
    std::vector<std::string> lines;
    status.Subscribe([&](int, const std::string& text) { lines.push_back(text); });
    VirtualCanBus bus(clock);
    auto logged = WithFrameLog(bus.OpenPort(), "/dev/full", clock, status);
    logged->Open();
    EXPECT_TRUE(logged->Send(CanFrame::Make(0x80, {})));
    EXPECT_TRUE(logged->Send(CanFrame::Make(0x80, {})));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("cannot write the CAN frame log /dev/full"), std::string::npos);
}

}  // namespace
}  // namespace vsm::can
