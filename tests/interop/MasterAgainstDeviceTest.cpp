// Our CANopen master against a CANopen device nobody here wrote (npm
// canopen's Device, tests/interop/device.js), over `tessaly can serve`.
// run_interop.py starts both and gives the bus and node in VSM_INTEROP_CAN
// and VSM_INTEROP_NODE; the waits are real and bounded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "canlib/CanOpenLibrary.h"
#include "canlib/CanSelection.h"
#include "canlib/SdoAbort.h"
#include "platform/StatusSink.h"

namespace vsm::test {
namespace {

using namespace vsm::can;
using Bytes = std::vector<std::uint8_t>;

// Reads and Writes go through the library's SDO calls and keep the abort code in lastAbort_, so a
// test can check both the result and the device's reason.
class MasterAgainstDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* bus = std::getenv("VSM_INTEROP_CAN");
        const char* node = std::getenv("VSM_INTEROP_NODE");
        if (bus == nullptr || node == nullptr)
            GTEST_SKIP() << "run by tests/interop/run_interop.py";
        // The node number is read once and used for every SDO and NMT call.
        node_ = static_cast<std::uint8_t>(std::stoi(node));
        // Status texts from the library go to stderr, so a failing run shows what the master
        // reported.
        status_.Subscribe([](int, const std::string& text) { std::cerr << text << "\n"; });
        lib_ = std::make_unique<CanOpenLibrary>(
            clock_, status_, MakeCanTransport(ParseCanSelection(bus), nullptr, clock_));
        // Board and interface must both be set up before any SDO; an ASSERT failing in SetUp keeps
        // the test body from running.
        ASSERT_EQ(lib_->VX_InitBoard(board_, 0, 0, 0, 0), 0);
        ASSERT_EQ(lib_->VX_InitInterface(board_, 0, 0), 0) << CanOpenLibrary::LastErrorText();
    }
    void TearDown() override {
        // lib_ is still null when SetUp skipped or failed before making it, so release only
        // happens for a library that exists.
        if (lib_) lib_->VX_ReleaseBoard(board_);
    }

    std::pair<std::int16_t, Bytes> Read(std::uint16_t index, std::uint8_t sub) {
        // length goes in as the buffer's capacity and comes back as the number of bytes received.
        Bytes buf(256);
        std::uint16_t length = static_cast<std::uint16_t>(buf.size());
        std::uint32_t abort = 0;
        const auto r = lib_->VX_ReadSDO(board_, node_, 1, index, sub, length, buf.data(), abort);
        // On failure the result is emptied, so a test never sees stale buffer bytes.
        buf.resize(r == 0 ? length : 0);
        lastAbort_ = abort;
        return {r, buf};
    }
    std::int16_t Write(std::uint16_t index, std::uint8_t sub, const Bytes& data) {
        std::uint32_t abort = 0;
        const auto r =
            lib_->VX_WriteSDO(board_, node_, 1, index, sub, static_cast<std::uint16_t>(data.size()),
                              data.data(), abort);
        lastAbort_ = abort;
        return r;
    }
    // Until the node's heartbeat reports `state`, at most 3 s.
    bool AwaitState(NmtState state) {
        // 150 polls of 20 ms make the 3 s bound; LastSeenState reflects the latest heartbeat the
        // library has received from the node.
        for (int i = 0; i < 150; ++i) {
            if (lib_->LastSeenState(node_) == state) return true;
            clock_.SleepFor(Milliseconds(20));
        }
        return false;
    }

    RealClock clock_;
    StatusSink status_;
    std::unique_ptr<CanOpenLibrary> lib_;
    std::uint16_t board_ = 0;
    std::uint8_t node_ = 0;
    std::uint32_t lastAbort_ = 0;
};

TEST_F(MasterAgainstDevice, ExpeditedUploadAndDownload) {
    // CANopen sends values least significant byte first, so these four bytes are the value
    // 0x12345678.
    const auto [r, data] = Read(0x2000, 0);
    ASSERT_EQ(r, 0) << CanOpenLibrary::LastErrorText();
    EXPECT_EQ(data, (Bytes{0x78, 0x56, 0x34, 0x12}));
    // Two bytes fit an expedited transfer; reading them back shows that the device stored them.
    ASSERT_EQ(Write(0x2002, 0, {0xEF, 0xBE}), 0) << CanOpenLibrary::LastErrorText();
    EXPECT_EQ(Read(0x2002, 0).second, (Bytes{0xEF, 0xBE}));
}

TEST_F(MasterAgainstDevice, SegmentedUploadAndDownload) {
    // The text is longer than the four bytes an expedited transfer carries, so this upload goes
    // through segments.
    const auto [r, data] = Read(0x2001, 0);
    ASSERT_EQ(r, 0) << CanOpenLibrary::LastErrorText();
    EXPECT_EQ(std::string(data.begin(), data.end()), "An independent CANopen device");
    // Written and read back to cover a segmented download too.
    const std::string text = "Written by the VSM option's CANopen master, 47 bytes";
    ASSERT_EQ(Write(0x2001, 0, Bytes(text.begin(), text.end())), 0)
        << CanOpenLibrary::LastErrorText();
    const auto back = Read(0x2001, 0).second;
    EXPECT_EQ(std::string(back.begin(), back.end()), text);
}

TEST_F(MasterAgainstDevice, AMissingObjectIsAborted) {
    // The library returns 10 for the refused transfer and hands the device's abort code back
    // through its last argument.
    EXPECT_EQ(Read(0x2FFF, 0).first, 10);
    EXPECT_EQ(lastAbort_, 0x06020000u);
    EXPECT_EQ(Write(0x2FFF, 0, {1}), 10);
    EXPECT_EQ(lastAbort_, 0x06020000u);
}

TEST_F(MasterAgainstDevice, NmtStartStopHeartbeatAndEmergency) {
    EXPECT_TRUE(AwaitState(NmtState::PreOperational)) << "no heartbeat from the device";
    // The state change is seen only through the node's next heartbeat.
    ASSERT_EQ(lib_->SendNmt(NmtCommand::Start, node_), 0);
    EXPECT_TRUE(AwaitState(NmtState::Operational));
    // The device raises an emergency when started.
    std::uint8_t from = 0, errorByte = 0;
    std::uint16_t code = 0;
    std::array<std::uint8_t, 5> info{};
    std::int16_t r = 9;
    // Polls up to 150 times, 20 ms apart, until an emergency is queued; r starts non-zero so the
    // loop body runs at least once.
    for (int i = 0; i < 150 && r != 0; ++i) {
        r = lib_->VX_GetEmergencyObj(board_, from, code, errorByte, info);
        if (r != 0) clock_.SleepFor(Milliseconds(20));
    }
    ASSERT_EQ(r, 0) << "no emergency";
    EXPECT_EQ(from, node_);
    EXPECT_EQ(code, 0x1000);
    EXPECT_EQ(info, (std::array<std::uint8_t, 5>{1, 2, 3, 4, 5}));

    ASSERT_EQ(lib_->SendNmt(NmtCommand::Stop, node_), 0);
    EXPECT_TRUE(AwaitState(NmtState::Stopped));
    // A stopped node serves no SDO (CiA 301): our master times out.
    EXPECT_EQ(Read(0x2000, 0).first, -38);
    // After returning to pre-operational the same read succeeds, so the timeout came from the
    // stopped state and not from the link.
    ASSERT_EQ(lib_->SendNmt(NmtCommand::EnterPreOperational, node_), 0);
    EXPECT_TRUE(AwaitState(NmtState::PreOperational));
    EXPECT_EQ(Read(0x2000, 0).first, 0);
}

}  // namespace
}  // namespace vsm::test
