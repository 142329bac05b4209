/*
 * Exercises a scriptable fake of the CAN library: per-node object values answer SDO reads and take
 * writes, scripted failures and write hooks change those answers, and PDO and emergency queues are
 * filled by the test and drained through the registered callbacks. Calls are logged by function
 * name with their arguments and results. A fixture initialises board and interface on a manual
 * clock before each test, and its Read helper sizes the buffer and trims it to what came back.
 */
#include <gtest/gtest.h>

#include "canlib/testing/FakeCanLibrary.h"

namespace vsm::test {
using namespace vsm::can;
using can::testing::FakeCanLibrary;
namespace {

using namespace std::chrono_literals;

class FakeCanLibraryTest : public ::testing::Test {
  protected:
    // A failed ASSERT here ends the test before its body runs, so no test continues on a board
    // that never opened.
    void SetUp() override {
        ASSERT_EQ(fake.VX_InitBoard(board, 0, 0, 0, 0), 0);
        ASSERT_EQ(fake.VX_InitInterface(board, 0, 0), 0);
    }
    // Passes `capacity` as the in/out length; on success the fake writes back the real size, so
    // reading "Motor" into 64 bytes leaves `out` with 5 bytes, while any failure leaves it empty.
    std::int16_t Read(int node, std::uint16_t index, std::uint8_t sub, FakeCanLibrary::Bytes& out,
                      std::uint32_t& abort, std::uint16_t capacity = 64) {
        out.assign(capacity, 0);
        std::uint16_t length = capacity;
        const auto r = fake.VX_ReadSDO(board, static_cast<std::uint8_t>(node), 1, index, sub,
                                       length, out.data(), abort);
        out.resize(r == 0 ? length : 0);
        return r;
    }

    // Declared before `fake` because members are built in declaration order and `fake` is
    // constructed from the clock.
    ManualClock clock;
    FakeCanLibrary fake{clock};
    std::uint16_t board = 0;
};

TEST_F(FakeCanLibraryTest, ObjectsAnswerReadsAndTakeWrites) {
    fake.SetString(10, 0x1008, 0, "Motor");
    fake.SetValue<std::uint16_t>(10, 0x6005, 0, 7);
    FakeCanLibrary::Bytes out;
    std::uint32_t abort = 0;
    ASSERT_EQ(Read(10, 0x1008, 0, out, abort), 0);
    EXPECT_EQ(std::string(out.begin(), out.end()), "Motor");
    // Little-endian: 0x34 then 0x12 reads back as the 16-bit value 0x1234.
    const std::uint8_t v[] = {0x34, 0x12};
    ASSERT_EQ(fake.VX_WriteSDO(board, 10, 1, 0x6005, 0, 2, v, abort), 0);
    EXPECT_EQ(fake.Value<std::uint16_t>(10, 0x6005, 0), 0x1234);
    // An index never set aborts with the NoObject code rather than returning a generic failure.
    EXPECT_EQ(Read(10, 0x2222, 0, out, abort), VxResult::SdoAborted);
    EXPECT_EQ(abort, static_cast<std::uint32_t>(SdoAbort::NoObject));
    // A 2-byte buffer cannot hold the 5 bytes of "Motor", so the read is refused outright.
    EXPECT_EQ(Read(10, 0x1008, 0, out, abort, 2), VxResult::BufferTooSmall);
    // Failed reads are logged too: the three are the good read, the 0x2222 abort and the too-small
    // one, in that order.
    const auto calls = fake.Calls("VX_ReadSDO");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].index, 0x1008);
    EXPECT_EQ(calls[1].result, VxResult::SdoAborted);
}

TEST_F(FakeCanLibraryTest, ScriptedFailuresStrikeAfterTheGoodCalls) {
    fake.SetValue<std::uint8_t>(8, 0x2050, 1, 0);
    // The expected results {0, 10, 10, 0} show the script: one good read passes, the next two fail
    // with result 10 and the abort code, then reads succeed again.
    fake.FailSdo(8, 0x2050, 1, VxResult::SdoAborted, 0x08000022, 2, FakeCanLibrary::Access::Read,
                 1);
    FakeCanLibrary::Bytes out;
    std::vector<std::int16_t> results;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t abort = 0;
        results.push_back(Read(8, 0x2050, 1, out, abort));
        if (results.back() != 0) {
            EXPECT_EQ(abort, 0x08000022u);
        }
    }
    EXPECT_EQ(results, (std::vector<std::int16_t>{0, 10, 10, 0}));
}

TEST_F(FakeCanLibraryTest, HooksLetAWriteStartSomethingAndAReadPop) {
    fake.SetValue<std::uint8_t>(8, 0x2050, 2, 0);
    fake.SetValue<std::uint8_t>(8, 0x2050, 3, 1);
    // The hook runs inside VX_WriteSDO, so sub 3 has already changed when the write returns.
    fake.OnWrite(8, 0x2050, 2, [](FakeCanLibrary& f, std::span<const std::uint8_t>) {
        f.SetValue<std::uint8_t>(8, 0x2050, 3, 0);
    });
    std::uint32_t abort = 0;
    const std::uint8_t device = 1;
    ASSERT_EQ(fake.VX_WriteSDO(board, 8, 1, 0x2050, 2, 1, &device, abort), 0);
    EXPECT_EQ(fake.Value<std::uint8_t>(8, 0x2050, 3), 0);
}

TEST_F(FakeCanLibraryTest, QueuesAreFilledAsTheLibraryWouldAndDrainedByCallbacks) {
    int pdoCalls = 0;
    std::vector<std::pair<int, std::array<std::uint8_t, 8>>> got;
    // Only the PDO callback is given; the emergency queue is read directly below.
    ASSERT_EQ(fake.VX_DefineCallbacks(
                  board,
                  [&] {
                      ++pdoCalls;
                      std::uint8_t node, pdo, len;
                      std::array<std::uint8_t, 8> data;
                      double t;
                      while (fake.VX_ReadPDOEx(board, node, pdo, len, data, t) == 0)
                          got.emplace_back(len, data);
                  },
                  nullptr, nullptr, nullptr),
              0);
    // Moves the manual clock so the library's timestamp later reads 2.0.
    clock.Advance(2s);
    fake.PushPdo(8, 1, {1, 2, 3});
    // Ten bytes are pushed; the callback receives a length of 8, so the fake truncates to a CAN
    // frame's payload.
    fake.PushPdo(8, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // One delivery runs the PDO callback once, and its loop drains both queued PDOs until the read
    // reports non-zero.
    fake.DeliverCallbacks();
    EXPECT_EQ(pdoCalls, 1);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, 3);
    // A short PDO arrives zero-padded to the 8-byte array.
    EXPECT_EQ(got[0].second, (std::array<std::uint8_t, 8>{1, 2, 3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(got[1].first, 8);
    fake.DeliverCallbacks();
    EXPECT_EQ(pdoCalls, 1) << "no call for an empty queue";
    fake.PushEmergency(10, 0xFF00, 4);
    std::uint8_t node, byte;
    std::uint16_t code;
    std::array<std::uint8_t, 5> data;
    ASSERT_EQ(fake.VX_GetEmergencyObj(board, node, code, byte, data), 0);
    EXPECT_EQ(code, 0xFF00);
    // One pushed emergency allows exactly one read; the next reports an empty queue.
    EXPECT_EQ(fake.VX_GetEmergencyObj(board, node, code, byte, data), VxResult::QueueEmpty);
    EXPECT_DOUBLE_EQ(fake.VX_TimeStamp(), 2.0);
}

TEST_F(FakeCanLibraryTest, NodesPdosAndForcedResults) {
    fake.SetString(10, 0x1008, 0, "Motor");
    // Node 10 answers a search because it has an object set; node 11 has none.
    EXPECT_EQ(fake.VX_SearchNode(board, 10), 0);
    EXPECT_EQ(fake.VX_SearchNode(board, 11), VxResult::NoAnswer);
    fake.SetNodePresent(10, false);
    EXPECT_EQ(fake.VX_SearchNode(board, 10), VxResult::NoAnswer);
    ASSERT_EQ(fake.VX_AddNode(board, 10, 401, 0, 500, 3), 0);
    EXPECT_TRUE(fake.Registered(10));
    ASSERT_EQ(fake.VX_SetOperational(board, 0), 0);
    // 0x01 is the CANopen NMT start command; node 0 addresses every node.
    EXPECT_EQ(fake.LastNmt(0), 0x01);
    const std::array<std::uint8_t, 8> d = {1, 2, 3, 4, 5, 6, 7, 8};
    // Writing a PDO that was never created is refused before anything is sent.
    EXPECT_EQ(fake.VX_WritePDO(board, 8, 11, d), VxResult::UnknownPdo);
    ASSERT_EQ(fake.VX_CreatePDO(board, 8, 11, 1, 1, 6, 7, 0x3C8, 0), 0);
    ASSERT_EQ(fake.VX_WritePDO(board, 8, 11, d), 0);
    // Eight bytes go in and six are recorded, so a write carries only the created PDO's length.
    EXPECT_EQ(fake.Calls("VX_WritePDO").back().data, (FakeCanLibrary::Bytes{1, 2, 3, 4, 5, 6}));
    // Forces the named function's return value regardless of the board's state.
    fake.SetResult("VX_SetOperational", 5);
    EXPECT_EQ(fake.VX_SetOperational(board, 0), 5);
    fake.VX_ReleaseBoard(board);
    EXPECT_FALSE(fake.BoardOpen());
    std::uint32_t abort;
    FakeCanLibrary::Bytes out;
    // After release every SDO read fails with InvalidBoard.
    EXPECT_EQ(Read(10, 0x1008, 0, out, abort), VxResult::InvalidBoard);
}

}  // namespace
}  // namespace vsm::test
