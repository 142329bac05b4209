/*
 * Exercises CanOpenLibrary against simulated CANopen nodes on a virtual bus, covering SDO
 * transfers, injected faults and time-outs, board and argument checks, NMT and network events,
 * PDOs, EMCY, SYNC and concurrent callers. The parameterized fixtures build on MasterFixture,
 * which supplies the library, board handle, bus, clock, nodes, event collector and the Read, Write
 * and Sniffed helpers. Each of those tests runs twice, once per Delivery mode. SetUp chooses the
 * mode before any node attaches or the library starts. The plain TEST cases build their own clock,
 * bus and library, so they can pick a ManualClock, a VirtualClock or custom options.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <numeric>
#include <span>
#include <thread>

#include "MasterFixture.h"
#include "canlib/SdoAbort.h"
#include "platform/Event.h"
#include "platform/VirtualClock.h"
#include "sim/CanOpenNode.h"

namespace vsm::test {
using namespace vsm::can;
namespace {

using namespace std::chrono_literals;
using sim::Access;
using sim::DataType;
using sim::SdoFault;

// Turns an SdoAbort into its raw 32-bit code, so it can be compared with the uint32 abort values
// the library hands back.
constexpr std::uint32_t Code(SdoAbort a) {
    return static_cast<std::uint32_t>(a);
}

// Gives n bytes counting up from 0x30, so Pattern(3) is {0x30, 0x31, 0x32}. The counter is a
// uint8_t, so from byte 208 on it wraps to 0x00 and counts up again.
Bytes Pattern(std::size_t n) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), std::uint8_t{0x30});
    return b;
}

// Every case runs with frames for the master queued for its receive thread
// and with them handed over on the sending thread (as under a virtual clock).
enum class Delivery { Queued, Direct };

// Supplies the instance suffix, so gtest reports each case as .../Queued or .../Direct.
std::string DeliveryName(const ::testing::TestParamInfo<Delivery>& info) {
    return info.param == Delivery::Direct ? "Direct" : "Queued";
}

// Every test gets node 8 and node 10, with node 10's dictionary widened for length and access
// tests. Motor() depends on the order in which SetUp adds them.
class CanOpenLibraryTest : public MasterFixture, public ::testing::WithParamInterface<Delivery> {
  protected:
    // The delivery mode must be set before nodes attach and the library starts, so that startup
    // traffic already uses it. The trailing Sniffed() discards startup frames, so each test's
    // frame counts see only its own traffic.
    void SetUp() override {
        bus_.SetDirectDelivery(GetParam() == Delivery::Direct);
        AddNode(8, "VSM Detection Module");
        // Added second, so it is nodes_[1], the node Motor() returns.
        sim::ModuleNode& motor = AddNode(10, "Veltrix Motor Module");
        // A writable domain for transfers of every length.
        motor.WithDictionary([](sim::ObjectDictionary& od) {
            // 0x2100 is an untyped domain that takes any length. Subs 1 to 4 of 0x2101 are typed
            // and fix the size of a write. 0x2102 is write-only, for the read-refusal case.
            od.Add(0x2100, 0, DataType::Domain, Access::ReadWrite);
            od.AddValue(0x2101, 1, DataType::U8, Access::ReadWrite, 0u);
            od.AddValue(0x2101, 2, DataType::U16, Access::ReadWrite, 0u);
            od.AddValue(0x2101, 3, DataType::U32, Access::ReadWrite, 0u);
            od.AddValue(0x2101, 4, DataType::F32, Access::ReadWrite, 0.0f);
            od.AddValue(0x2102, 0, DataType::U32, Access::WriteOnly, 0u);
        });
        StartLibrary();
        Sniffed();
    }
    sim::ModuleNode& Motor() { return *nodes_[1]; }
};

// --- SDO transfers ------------------------------------------------------------

TEST_P(CanOpenLibraryTest, ReadSdo_SegmentedUploadOfTheDeviceName) {
    // The 20-character name is longer than the 4 bytes an expedited reply holds, so the upload has
    // to go segmented.
    const ReadResult r = Read(8, 0x1008, 0);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(std::string(r.data.begin(), r.data.end()), "VSM Detection Module");
}

TEST_P(CanOpenLibraryTest, ReadSdo_ExpeditedUploadOnTheWireAsCiA301) {
    // The value is written first so the read has known bytes. The Sniffed() call after it drops
    // the write's frames, leaving only the read's request and reply.
    ASSERT_EQ(Write(10, 0x2101, 3, {0x78, 0x56, 0x34, 0x12}).first, 0);
    Sniffed();
    const ReadResult r = Read(10, 0x2101, 3);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.data, (Bytes{0x78, 0x56, 0x34, 0x12}));
    const auto frames = Sniffed();
    ASSERT_EQ(frames.size(), 2u);
    // 0x60A and 0x58A are node 10's client-to-server and server-to-client SDO COB-IDs (0x600 and
    // 0x580 plus 10). The index travels little-endian, with 0x2101 as 0x01 0x21. In the reply,
    // 0x43 marks an expedited upload using all four data bytes.
    EXPECT_EQ(frames[0], CanFrame::Make(0x60A, {0x40, 0x01, 0x21, 0x03, 0, 0, 0, 0}));
    EXPECT_EQ(frames[1], CanFrame::Make(0x58A, {0x43, 0x01, 0x21, 0x03, 0x78, 0x56, 0x34, 0x12}));
}

TEST_P(CanOpenLibraryTest, WriteSdo_SegmentedDownloadOnTheWireAsCiA301) {
    // Nine bytes, 0x30 to 0x38, exceed the expedited limit. The transfer therefore takes an
    // initiate, a 7-byte segment and a 2-byte segment, each answered by the node: six frames in
    // all.
    ASSERT_EQ(Write(10, 0x2100, 0, Pattern(9)).first, 0);
    const auto frames = Sniffed();
    ASSERT_EQ(frames.size(), 6u);
    // Command 0x21 is an initiate download with the size given. The size 9 follows the index and
    // sub-index as a little-endian 32-bit value.
    EXPECT_EQ(frames[0], CanFrame::Make(0x60A, {0x21, 0x00, 0x21, 0x00, 9, 0, 0, 0}));
    EXPECT_EQ(frames[1], CanFrame::Make(0x58A, {0x60, 0x00, 0x21, 0x00, 0, 0, 0, 0}));
    // Seven bytes, toggle 0, more to come.
    EXPECT_EQ(frames[2], CanFrame::Make(0x60A, {0x00, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36}));
    // The segment acknowledgements carry the toggle bit back: 0x20 here for toggle 0, and 0x30 two
    // frames on for toggle 1.
    EXPECT_EQ(frames[3], CanFrame::Make(0x58A, {0x20, 0, 0, 0, 0, 0, 0, 0}));
    // Two bytes (n = 5 unused), toggle 1, last.
    EXPECT_EQ(frames[4], CanFrame::Make(0x60A, {0x1B, 0x37, 0x38, 0, 0, 0, 0, 0}));
    EXPECT_EQ(frames[5], CanFrame::Make(0x58A, {0x30, 0, 0, 0, 0, 0, 0, 0}));
}

// Every length round-trips both ways: expedited up to 4 bytes, segmented
// beyond, across the 7-byte segment boundaries.
TEST_P(CanOpenLibraryTest, ReadWriteSdo_RoundTripOfEveryLengthClass) {
    // Lengths 0 to 4 stay expedited, and 5 to 8 need one or two segments. 13, 14 and 15 straddle
    // the end of the second full segment at 14 bytes. 100, 244 and 1000 run across many segments.
    for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 13u, 14u, 15u, 100u, 244u, 1000u}) {
        SCOPED_TRACE("length " + std::to_string(n));
        const Bytes data = Pattern(n);
        const auto [w, wAbort] = Write(10, 0x2100, 0, data);
        ASSERT_EQ(w, 0) << FormatSdoAbort(wAbort);
        // The dictionary is checked directly, so a faulty download cannot be hidden by an upload
        // that makes the same mistake.
        EXPECT_EQ(Motor().WithDictionary([](auto& od) { return od.Raw(0x2100, 0); }), data);
        // The extra argument 1024 is at least the longest length tried, 1000.
        const ReadResult r = Read(10, 0x2100, 0, 1024);
        ASSERT_EQ(r.result, 0) << FormatSdoAbort(r.abort);
        EXPECT_EQ(r.data, data);
    }
}

TEST_P(CanOpenLibraryTest, WriteSdo_TypedObjectsTakeTheirSizeAndRefuseOthers) {
    // Each case pairs a sub-index of 0x2101 and a payload with the result and abort code expected.
    // Sub 1 is U8, sub 2 is U16 and sub 3 is U32, so only payloads of 1, 2 and 4 bytes fit.
    struct Case {
        std::uint8_t sub;
        Bytes data;
        std::int16_t result;
        SdoAbort abort;
    };
    const Case cases[] = {
        {1, {0x7F}, 0, SdoAbort::None},
        {2, {0x34, 0x12}, 0, SdoAbort::None},
        {3, {1, 2, 3, 4}, 0, SdoAbort::None},
        {2, {1}, VxResult::SdoAborted, SdoAbort::LengthTooLow},
        {1, {1, 2}, VxResult::SdoAborted, SdoAbort::LengthTooHigh},
        {3, {1, 2, 3, 4, 5}, VxResult::SdoAborted, SdoAbort::LengthTooHigh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("sub " + std::to_string(c.sub) + " length " + std::to_string(c.data.size()));
        const auto [r, abort] = Write(10, 0x2101, c.sub, c.data);
        EXPECT_EQ(r, c.result);
        // Only accepted writes are read back. A refused write is checked by its abort code alone.
        if (c.result != 0) {
            EXPECT_EQ(abort, Code(c.abort)) << FormatSdoAbort(abort);
        } else {
            EXPECT_EQ(Read(10, 0x2101, c.sub).data, c.data);
        }
    }
    // The refused 1-byte write to sub 2 came after {0x34, 0x12}. The little-endian 0x1234 still
    // being there shows that a refusal leaves the stored value untouched.
    EXPECT_EQ(
        Motor().WithDictionary([](auto& od) { return od.template Get<std::uint16_t>(0x2101, 2); }),
        0x1234);
}

TEST_P(CanOpenLibraryTest, ReadWriteSdo_RefusalsCarryTheNodesAbortCode) {
    struct Case {
        const char* what;
        bool write;
        std::uint16_t index;
        std::uint8_t sub;
        SdoAbort abort;
    };
    // Each case names the abort code node 10 must return for a read or write that its dictionary
    // refuses.
    const Case cases[] = {
        {"missing object", false, 0x3000, 0, SdoAbort::NoObject},
        {"missing sub-index", false, 0x2101, 9, SdoAbort::NoSubindex},
        {"read of write-only", false, 0x2102, 0, SdoAbort::WriteOnly},
        {"write of read-only", true, 0x1008, 0, SdoAbort::ReadOnly},
        {"write of missing object", true, 0x3000, 0, SdoAbort::NoObject},
        {"segmented write of read-only", true, 0x1009, 0, SdoAbort::ReadOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the 0x1009 case writes 12 bytes, which forces a segmented download, so the refusal
        // comes at the initiate of a segmented transfer. All other writes are 4-byte expedited
        // ones.
        const Bytes data = c.index == 0x1009 ? Pattern(12) : Bytes{1, 0, 0, 0};
        // The immediately invoked lambda gives the read branch the same (result, abort) pair type
        // as Write, so both arms of the conditional agree.
        const auto [r, abort] = c.write ? Write(10, c.index, c.sub, data) : [&] {
            auto rr = Read(10, c.index, c.sub);
            return std::pair{rr.result, rr.abort};
        }();
        EXPECT_EQ(r, VxResult::SdoAborted);
        EXPECT_EQ(abort, Code(c.abort)) << FormatSdoAbort(abort);
    }
}

TEST_P(CanOpenLibraryTest, ReadSdo_SuccessLeavesTheAbortBufferAlone) {
    std::uint8_t buf[64];
    // length is in-out: in, the 64 bytes the buffer holds; out, the 20 bytes of the device name.
    std::uint16_t length = sizeof buf;
    std::uint32_t abort = 0x08000022;  // what the bus manager starts it with
    ASSERT_EQ(lib_->VX_ReadSDO(board_, 8, 1, 0x1008, 0, length, buf, abort), 0);
    EXPECT_EQ(abort, 0x08000022u);
    EXPECT_EQ(length, 20);
}

// The 20-byte name is uploaded into a buffer declared as 8 bytes. The library must stop, report
// BufferTooSmall with an OutOfMemory abort and send that abort to node 8. The 0xEE fill in bytes 8
// to 15 shows that nothing was written past the stated length.
TEST_P(CanOpenLibraryTest, ReadSdo_UploadLongerThanTheBufferIsAbortedNotOverrun) {
    std::array<std::uint8_t, 16> buf{};
    buf.fill(0xEE);
    std::uint16_t length = 8;  // the caller says 8 bytes are free
    std::uint32_t abort = 0;
    EXPECT_EQ(lib_->VX_ReadSDO(board_, 8, 1, 0x1008, 0, length, buf.data(), abort),
              VxResult::BufferTooSmall);
    EXPECT_EQ(abort, Code(SdoAbort::OutOfMemory));
    for (std::size_t i = 8; i < buf.size(); ++i) EXPECT_EQ(buf[i], 0xEE) << "byte " << i;
    EXPECT_EQ(nodes_[0]->LastAbortReceived(), Code(SdoAbort::OutOfMemory));
    // The node's server is free again.
    EXPECT_EQ(Read(8, 0x1008, 0).result, 0);
}

// --- Faults and time-outs -------------------------------------------------------

TEST_P(CanOpenLibraryTest, ReadSdo_InjectedFaultsGiveTheirResults) {
    struct Case {
        const char* what;
        SdoFault fault;
        std::uint16_t index;
        std::int16_t result;
        SdoAbort abort;
    };
    // Each case names a one-shot fault on node 10, plus the result and abort code the read must
    // then give. The index decides the sub-index: 3 for the typed 0x2101, 0 for the segmented
    // device name.
    const Case cases[] = {
        {"result 10", SdoFault::Result10(0x2101, 3), 0x2101, VxResult::SdoAborted,
         SdoAbort::DataNotStoredDeviceState},
        {"result -38", SdoFault::ResultMinus38(0x2101, 3), 0x2101, VxResult::SdoFailed,
         SdoAbort::UnknownCommand},
        {"given abort code",
         {SdoFault::Kind::Abort, Code(SdoAbort::HardwareError), 0x2101, 3, 0, 0, 1},
         0x2101,
         VxResult::SdoAborted,
         SdoAbort::HardwareError},
        {"bad toggle in the second segment",
         {SdoFault::Kind::BadToggle, 0, 0x1008, 0, 2, 0, 1},
         0x1008,
         VxResult::SdoFailed,
         SdoAbort::ToggleBit},
        {"abort in the first segment",
         {SdoFault::Kind::Abort, Code(SdoAbort::GeneralError), 0x1008, 0, 1, 0, 1},
         0x1008,
         VxResult::SdoAborted,
         SdoAbort::GeneralError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Motor().InjectSdoFault(c.fault);
        const std::uint8_t sub = c.index == 0x2101 ? 3 : 0;
        const ReadResult r = Read(10, c.index, sub);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.abort, Code(c.abort)) << FormatSdoAbort(r.abort);
        // Node aborts and protocol failures such as a bad toggle are all expected to count as
        // retryable.
        EXPECT_TRUE(IsRetryable(r.result));
        // The fault was for one transfer only.
        EXPECT_EQ(Read(10, c.index, sub).result, 0);
    }
}

TEST_P(CanOpenLibraryTest, ReadSdo_FaultAfterGoodRequestsStrikesTheRightOne) {
    // With skip set to 2, the expected results show the fault passing over the first two reads,
    // striking the next two and then being spent, as the fifth read succeeds.
    SdoFault f = SdoFault::Result10(0x2101, 1, 2);
    f.skip = 2;
    Motor().InjectSdoFault(f);
    std::vector<std::int16_t> results;
    results.reserve(5);
    for (int i = 0; i < 5; ++i) results.push_back(Read(10, 0x2101, 1).result);
    EXPECT_EQ(results, (std::vector<std::int16_t>{0, 0, 10, 10, 0}));
}

// The time-out tests get their own suite name. They still inherit the node setup and are
// instantiated for both delivery modes below.
class CanOpenTimeoutTest : public CanOpenLibraryTest {};

TEST_P(CanOpenTimeoutTest, ReadSdo_NoAnswerTimesOutThroughTheClock) {
    // Node 10 never answers a request for 0x2001, so the library's own SDO time-out is the only
    // way out.
    Motor().InjectSdoFault({SdoFault::Kind::NoAnswer, 0, 0x2001, 0, 0, 0, 1});
    const Duration start = clock_.Now();
    const Duration timeout = lib_->Options().sdoTimeout;
    const auto [r, text] = WithClockRunning(
        [&] {
            // LastErrorText is read in the same call, straight after the failed Read, so the text
            // belongs to this failure.
            return std::pair{Read(10, 0x2001, 0), CanOpenLibrary::LastErrorText()};
        },
        timeout);
    EXPECT_EQ(r.result, VxResult::SdoFailed);
    EXPECT_EQ(r.abort, Code(SdoAbort::Timeout));
    EXPECT_EQ(clock_.Now() - start, timeout) << "one wait, as long as the time-out";
    EXPECT_EQ(text, "node 10: SDO 0x2001/0 aborted: 0x05040000 SDO protocol timed out");
    // The node is told the transfer is over.
    EXPECT_EQ(Motor().LastAbortReceived(), Code(SdoAbort::Timeout));
}

TEST_P(CanOpenTimeoutTest, ReadWriteSdo_SilenceInTheMiddleOfASegmentedTransferTimesOut) {
    struct Case {
        const char* what;
        bool write;
        int segment;
    };
    // Segment 2 of the download, segment 3 of the upload, and the upload's initiate (segment 0)
    // are the points where the node falls silent.
    const Case cases[] = {{"download, second segment", true, 2},
                          {"upload, third segment", false, 3},
                          {"upload, initiate", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The 30-byte write before each case gives the upload case a segmented value to fetch: 30
        // bytes is four full 7-byte segments plus one of 2. It also shows the server is idle
        // before the fault is armed.
        ASSERT_EQ(Write(10, 0x2100, 0, Pattern(30)).first, 0);
        Motor().InjectSdoFault({SdoFault::Kind::NoAnswer, 0, 0x2100, 0, c.segment, 0, 1});
        const Duration start = clock_.Now();
        const auto [r, abort] = WithClockRunning(
            [&] {
                if (c.write) return Write(10, 0x2100, 0, Pattern(30));
                const ReadResult rr = Read(10, 0x2100, 0);
                return std::pair{rr.result, rr.abort};
            },
            Milliseconds(10));
        EXPECT_EQ(r, VxResult::SdoFailed);
        EXPECT_EQ(abort, Code(SdoAbort::Timeout));
        // With the clock stepping 10 ms at a time, the elapsed time can overshoot the time-out, so
        // only a lower bound is checked.
        EXPECT_GE(clock_.Now() - start, lib_->Options().sdoTimeout);
        // The node's server is free for the next transfer.
        EXPECT_EQ(Write(10, 0x2100, 0, Pattern(30)).first, 0);
    }
}

TEST_P(CanOpenTimeoutTest, SearchNode_AnsweringAndSilentNodes) {
    // Node 10 answers, so the search returns at once. Node 33 does not exist and costs exactly one
    // search time-out.
    EXPECT_EQ(lib_->VX_SearchNode(board_, 10), 0);
    const Duration timeout = lib_->Options().searchTimeout;
    const Duration start = clock_.Now();
    EXPECT_EQ(WithClockRunning([&] { return lib_->VX_SearchNode(board_, 33); }, timeout),
              VxResult::NoAnswer);
    EXPECT_EQ(clock_.Now() - start, timeout);
    // A silent node is reported the same way as one that is absent.
    Motor().SetSilent(true);
    EXPECT_EQ(WithClockRunning([&] { return lib_->VX_SearchNode(board_, 10); }, timeout),
              VxResult::NoAnswer);
}

TEST_P(CanOpenTimeoutTest, ScanNodes_FindsEveryNodeWithinOneSearchTimeOut) {
    AddNode(2, "Base Module");
    AddNode(12, "Oven Module");
    const Duration timeout = lib_->Options().searchTimeout;
    const Duration start = clock_.Now();
    // Node ids run from 1 to 127, so four answer and 123 stay silent. Taking exactly one search
    // time-out means the silent ids are waited for together, not one after another.
    EXPECT_EQ(WithClockRunning([&] { return lib_->ScanNodes(); }, timeout),
              (std::optional<std::vector<int>>{{2, 8, 10, 12}}));
    EXPECT_EQ(clock_.Now() - start, timeout);
    // Every channel is free again afterwards.
    EXPECT_EQ(Read(12, 0x1008, 0).data, ToBytes("Oven Module"));
}

// This case builds its own ManualClock, bus and library, with no node 5 attached. The read can
// only end when the test advances the clock from another thread.
TEST(CanOpenLibraryTimeout, ReadSdo_TimeOutEndsWhenAnotherThreadMovesTheClock) {
    ManualClock clock;
    StatusSink status;
    VirtualCanBus bus(clock);
    CanOpenLibrary lib(clock, status, bus.OpenPort());
    std::uint16_t board;
    ASSERT_EQ(lib.VX_InitBoard(board, 0, 0, 0, 0), 0);
    ASSERT_EQ(lib.VX_InitInterface(board, 0, 0), 0);
    // Atomic because the caller thread writes the result while the main thread reads it after
    // join.
    std::atomic<std::int16_t> result{1};
    std::uint32_t abort = 0;
    std::thread caller([&] {
        std::uint8_t buf[8];
        std::uint16_t length = 8;
        result = lib.VX_ReadSDO(board, 5, 1, 0x1000, 0, length, buf, abort);
    });
    // No node 5 on the bus: the caller is the only one waiting on the clock.
    while (clock.Waiters() == 0) std::this_thread::yield();
    // Advancing only once the caller is waiting ensures its deadline was set before the clock
    // moved. Advancing earlier could leave the caller waiting for a time that never comes.
    clock.Advance(lib.Options().sdoTimeout);
    caller.join();
    EXPECT_EQ(result.load(), VxResult::SdoFailed);
    EXPECT_EQ(abort, Code(SdoAbort::Timeout));
}

// On the virtual clock the library's threads take part: time jumps to the
// time-out only once the caller, the receive and the callback threads all
// wait, and an answer handed over through the bus is never overtaken by it.
TEST(CanOpenLibraryVirtualClock, Sdo_TimeOutsEndAtTheirDeadlineAndAnswersAtOnce) {
    // Each case builds a fresh VirtualClock, bus, pair of nodes and library. It then checks both
    // the result and the exact virtual time the call used.
    struct Case {
        const char* what;
        std::function<std::int16_t(CanOpenLibrary&, std::uint16_t board)> call;
        std::int16_t result;
        Duration elapsed;
    };
    const CanOpenOptions options;
    // Returns a call that reads 0x1008 from the given node into a 64-byte buffer. The abort code
    // is left unchecked, since the result is what each case compares.
    const auto read = [](std::uint8_t node) {
        return [node](CanOpenLibrary& lib, std::uint16_t board) {
            std::uint8_t buf[64];
            std::uint16_t length = sizeof buf;
            std::uint32_t abort = 0;
            return lib.VX_ReadSDO(board, node, 1, 0x1008, 0, length, buf, abort);
        };
    };
    const auto search = [](std::uint8_t node) {
        return [node](CanOpenLibrary& lib, std::uint16_t board) {
            return lib.VX_SearchNode(board, node);
        };
    };
    const Case cases[] = {
        {"read from a silent node", read(10), VxResult::SdoFailed, options.sdoTimeout},
        {"search for a silent node", search(10), VxResult::NoAnswer, options.searchTimeout},
        {"segmented read from an answering node", read(8), VxResult::Ok, Duration::zero()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VirtualClock clock;
        StatusSink status;
        VirtualCanBus bus(clock);
        // Node 8 answers and node 10 stays silent. A read or search of node 10 can therefore end
        // only at its deadline.
        sim::ModuleNodeConfig answering, silent;
        answering.nodeId = 8;
        silent.nodeId = 10;
        sim::ModuleNode node8(answering), node10(silent);
        node8.AttachTo(bus);
        node10.AttachTo(bus);
        node10.SetSilent(true);
        // Registers the test thread as a clock participant, so virtual time moves only while this
        // thread is waiting as well.
        ClockParticipant self(clock, "test");
        // Declared after the bus and nodes, lib is destroyed before them at the end of each loop
        // pass.
        CanOpenLibrary lib(clock, status, bus.OpenPort(), options);
        std::uint16_t board;
        ASSERT_EQ(lib.VX_InitBoard(board, 0, 0, 0, 0), 0);
        ASSERT_EQ(lib.VX_InitInterface(board, 0, 0), 0);
        const Duration start = clock.Now();
        EXPECT_EQ(c.call(lib, board), c.result);
        // A silent node costs exactly the configured time-out. An answered segmented read costs no
        // virtual time at all.
        EXPECT_EQ(clock.Now() - start, c.elapsed);
        lib.VX_ReleaseBoard(board);
    }
}

// Answers each request PDO (its byte: a delay in ms) with a PDO carrying the
// same byte once the delay is over: a reply on the node's own timer.
class DelayedEcho final : public sim::CanOpenNode {
  public:
    // Node id 5 gives TPDO 1 at 0x185 and RPDO 1 at 0x205, the COB-IDs the master's PDOs use
    // below. Each received RPDO starts a one-shot timer (zero period) lasting as many ms as its
    // first byte; when it fires, that byte goes out on TPDO 1.
    explicit DelayedEcho(std::uint8_t id) : CanOpenNode(id) {
        DefineTpdo(1, 0x180u + id);
        DefineRpdo(1, 0x200u + id, [this](std::span<const std::uint8_t> data, Duration) {
            const std::uint8_t ms = data[0];
            StartTimer(Milliseconds(ms), Duration::zero(),
                       [this, ms](Duration) { SendTpdo(1, std::array{ms}); });
        });
    }
    // Detaches in its own destructor, while the RPDO handler and timer lambdas that capture this
    // are still valid.
    ~DelayedEcho() override { Detach(); }
};

// Under the virtual clock the master's frames come straight through on the
// sending thread: SDOs take no time, while a node's timed replies still
// arrive, stamped, at the very instant they are due.
TEST(CanOpenLibraryVirtualClock, ANodesTimedRepliesArriveWhenDueBetweenInstantSdos) {
    VirtualClock clock;
    StatusSink status;
    ClockParticipant self(clock, "test");
    VirtualCanBus bus(clock);
    // Under a VirtualClock the bus defaults to direct delivery. The claim that SDOs take no time
    // rests on this.
    ASSERT_TRUE(bus.DirectDelivery());
    DelayedEcho node(5);
    node.AttachTo(bus);
    CanOpenLibrary lib(clock, status, bus.OpenPort());
    std::uint16_t board;
    ASSERT_EQ(lib.VX_InitBoard(board, 0, 0, 0, 0), 0);
    std::mutex mutex;
    std::vector<std::pair<int, double>> replies;  // delay, time stamp
    // A manual-reset event on the virtual clock. Waiting on it lets time run forward to the node's
    // timers, and once set it stays set.
    Event allThere(clock, Event::Reset::Manual);
    ASSERT_EQ(lib.VX_DefineCallbacks(
                  board,
                  [&] {
                      std::uint8_t n, pdo, len;
                      std::array<std::uint8_t, 8> data;
                      double t;
                      std::lock_guard g(mutex);
                      // Drains everything queued so far. The mutex keeps replies consistent with
                      // the test thread, which reads it at the end.
                      while (lib.VX_ReadPDOEx(board, n, pdo, len, data, t) == 0)
                          replies.emplace_back(data[0], t);
                      // The event is set only when the third reply has arrived, so Wait returns
                      // after the last timer has fired.
                      if (replies.size() == 3) allThere.Set();
                  },
                  nullptr, nullptr, nullptr),
              0);
    ASSERT_EQ(lib.VX_InitInterface(board, 0, 0), 0);
    // PDO 1 is created once for each direction, each one byte long. With third argument 0 the
    // master receives on the node's TPDO 0x185; with 1 it sends on the node's RPDO 0x205.
    ASSERT_EQ(lib.VX_CreatePDO(board, 5, 1, 0, 0, 1, 0, 0x185, 0), 0);
    ASSERT_EQ(lib.VX_CreatePDO(board, 5, 1, 1, 0, 1, 0, 0x205, 0), 0);
    ASSERT_EQ(lib.VX_SetOperational(board, 5), 0);

    // Moves virtual time on before start is taken, so the replies' time stamps are checked against
    // a start that is not zero.
    clock.SleepFor(1000ms);
    const Duration start = clock.Now();
    // Delays are sent as 200, 50, 120. The replies must come back ordered by due time (50, 120,
    // 200) and not by the order of the requests.
    for (const std::uint8_t ms : {200, 50, 120}) ASSERT_EQ(lib.VX_WritePDO(board, 5, 1, {ms}), 0);
    // Twenty SDO round trips in between, which must all complete without moving the clock, even
    // while the node's timers are pending.
    for (int i = 0; i < 20; ++i) {
        std::uint8_t buf[4];
        std::uint16_t length = sizeof buf;
        std::uint32_t abort = 0;
        ASSERT_EQ(lib.VX_ReadSDO(board, 5, 1, 0x1000, 0, length, buf, abort), 0);
    }
    EXPECT_EQ(clock.Now(), start) << "SDO answers come at once";
    ASSERT_TRUE(allThere.Wait());
    EXPECT_EQ(clock.Now(), start + 200ms) << "time ran exactly to the last reply";
    // Converts a delay to the library's time stamp in seconds. For example, if start were 1000 ms,
    // at(50) would give 1050 / 1000 = 1.05.
    const auto at = [&](int ms) { return ToMilliseconds(start + Milliseconds(ms)) / 1000; };
    std::lock_guard g(mutex);
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].first, 50);
    EXPECT_DOUBLE_EQ(replies[0].second, at(50));
    EXPECT_EQ(replies[1].first, 120);
    EXPECT_DOUBLE_EQ(replies[1].second, at(120));
    EXPECT_EQ(replies[2].first, 200);
    EXPECT_DOUBLE_EQ(replies[2].second, at(200));
}

// --- Arguments and board state ----------------------------------------------------

TEST_P(CanOpenLibraryTest, Calls_RefuseBadHandlesAndArguments) {
    std::uint8_t buf[8];
    std::uint16_t length = 8;
    std::uint32_t abort = 0;
    // The board handles, node ids and other arguments here must be rejected before any frame is
    // sent. Handle 7 is not the open board, node ids 0 and 128 lie outside 1 to 127, and 2 is
    // refused in the argument that is 1 elsewhere.
    EXPECT_EQ(lib_->VX_ReadSDO(7, 10, 1, 0x1000, 0, length, buf, abort), VxResult::InvalidBoard);
    EXPECT_EQ(lib_->VX_ReadSDO(board_, 0, 1, 0x1000, 0, length, buf, abort),
              VxResult::InvalidArgument);
    EXPECT_EQ(lib_->VX_ReadSDO(board_, 128, 1, 0x1000, 0, length, buf, abort),
              VxResult::InvalidArgument);
    EXPECT_EQ(lib_->VX_ReadSDO(board_, 10, 2, 0x1000, 0, length, buf, abort),
              VxResult::InvalidArgument);
    EXPECT_EQ(lib_->VX_AddNode(board_, 0, 401, 0, 500, 3), VxResult::InvalidArgument);
    // The direction argument only takes 0 and 1, so 2 is refused. 0x800 is refused as the COB-ID,
    // being past the 11-bit range that ends at 0x7FF.
    EXPECT_EQ(lib_->VX_CreatePDO(board_, 8, 1, 2, 1, 8, 7, 0x188, 0), VxResult::InvalidArgument);
    EXPECT_EQ(lib_->VX_CreatePDO(board_, 8, 1, 0, 1, 8, 7, 0x800, 0), VxResult::InvalidArgument);
    std::uint16_t second = 0;
    // While the board is open, a second InitBoard is refused and leaves its out-parameter
    // untouched.
    EXPECT_EQ(lib_->VX_InitBoard(second, 0, 0, 0, 0), VxResult::InvalidBoard);
    EXPECT_EQ(second, 0);
}

// Uses its own library so that the board's life can be stepped through from InitBoard to release
// and back.
TEST(CanOpenLibraryBoard, SdoBeforeInitInterfaceIsRefusedAndReleaseIsHarmlessTwice) {
    ManualClock clock;
    StatusSink status;
    VirtualCanBus bus(clock);
    CanOpenLibrary lib(clock, status, bus.OpenPort());
    std::uint16_t board = 0;
    ASSERT_EQ(lib.VX_InitBoard(board, 0, 0, 0, 0), 0);
    EXPECT_EQ(board, CanOpenLibrary::kBoardHandle);
    std::uint8_t buf[8];
    std::uint16_t length = 8;
    std::uint32_t abort = 0;
    // SDOs need InitInterface first. Node registration, checked next, works without it.
    EXPECT_EQ(lib.VX_ReadSDO(board, 10, 1, 0x1000, 0, length, buf, abort),
              VxResult::NotInitialized);
    EXPECT_EQ(lib.VX_AddNode(board, 10, 401, 0, 500, 3), 0);
    EXPECT_EQ(lib.RegisteredNodes(), std::vector<int>{10});
    lib.VX_DeleteNode(board, 10);
    EXPECT_TRUE(lib.RegisteredNodes().empty());
    ASSERT_EQ(lib.VX_InitInterface(board, 0, 0), 0);
    // The second release must be harmless. Only afterwards does the handle count as invalid.
    lib.VX_ReleaseBoard(board);
    lib.VX_ReleaseBoard(board);
    EXPECT_EQ(lib.VX_SetOperational(board, 0), VxResult::InvalidBoard);
    // The card opens again after a release.
    ASSERT_EQ(lib.VX_InitBoard(board, 0, 0, 0, 0), 0);
    ASSERT_EQ(lib.VX_InitInterface(board, 0, 0), 0);
}

TEST_P(CanOpenLibraryTest, TimeStamp_IsTheSharedClockInSeconds) {
    // 2500 ms on the shared clock reads back as 2.5 seconds.
    clock_.Advance(2500ms);
    EXPECT_DOUBLE_EQ(lib_->VX_TimeStamp(), 2.5);
}

// --- NMT and network events ------------------------------------------------------

TEST_P(CanOpenLibraryTest, SetOperational_AllNodesThenOneBackToPreOperational) {
    // Node 0 addresses every node at once, so both nodes 8 and 10 turn operational.
    ASSERT_EQ(lib_->VX_SetOperational(board_, 0), 0);
    EXPECT_EQ(nodes_[0]->State(), NmtState::Operational);
    EXPECT_EQ(Motor().State(), NmtState::Operational);
    ASSERT_EQ(lib_->VX_SetPreOperational(board_, 10), 0);
    EXPECT_EQ(nodes_[0]->State(), NmtState::Operational);
    EXPECT_EQ(Motor().State(), NmtState::PreOperational);
    const auto frames = Sniffed();
    ASSERT_EQ(frames.size(), 2u);
    // NMT commands go out on COB-ID 0x000 as a command byte followed by the node id. Here that is
    // 0x01 (start) for all nodes (0) and 0x80 (enter pre-operational) for node 0x0A.
    EXPECT_EQ(frames[0], CanFrame::Make(0x000, {0x01, 0x00}));
    EXPECT_EQ(frames[1], CanFrame::Make(0x000, {0x80, 0x0A}));
}

TEST_P(CanOpenLibraryTest, NetworkEvents_BootUpAndHeartbeatStateChanges) {
    sim::ModuleNodeConfig c;
    c.nodeId = 12;
    c.heartbeatMs = 100;
    // Node 12 sends a heartbeat every 100 ms. Its boot-up is awaited first, so the event order is
    // known.
    sim::ModuleNode& oven = AddNode(c);
    collector_.WaitFor([&] { return !collector_.events.empty(); });
    ASSERT_EQ(lib_->VX_SetOperational(board_, 12), 0);
    // The next heartbeat reports the new state.
    clock_.Advance(100ms);
    collector_.WaitFor([&] { return collector_.events.size() >= 2; });
    const auto events = collector_.Locked([&] { return collector_.events; });
    EXPECT_EQ(events[0], (std::array<std::uint8_t, 4>{NetEvent::BootUp, 12, 0, 0}));
    // 0x05 and 0x7F are the CiA 301 heartbeat codes for operational and pre-operational. Going by
    // the states the test sets, the new state comes before the old one.
    EXPECT_EQ(events[1], (std::array<std::uint8_t, 4>{NetEvent::StateChanged, 12, 0x05, 0x7F}));
    EXPECT_EQ(lib_->LastSeenState(12), NmtState::Operational);
    EXPECT_EQ(oven.State(), NmtState::Operational);
    // A heartbeat with no change adds no event.
    clock_.Advance(100ms);
    EXPECT_EQ(Read(12, 0x1000, 0).result, 0);  // everything before this answer is dispatched
    EXPECT_EQ(collector_.Locked([&] { return collector_.events.size(); }), 2u);
}

TEST_P(CanOpenLibraryTest, ResetCommand_RestartsTheModuleWithABootUp) {
    const Bytes reset = {0xEE, 0x26, 0x00, 0x00};  // 9966
    // Writing this value to 0x5FFF sub 1 restarts the module. Proof is the boot-up event it sends,
    // its reset count and its return to pre-operational.
    ASSERT_EQ(Write(10, 0x5FFF, 1, reset).first, 0);
    collector_.WaitFor([&] { return !collector_.events.empty(); });
    EXPECT_EQ(collector_.Locked([&] { return collector_.events[0]; }),
              (std::array<std::uint8_t, 4>{NetEvent::BootUp, 10, 0, 0}));
    EXPECT_EQ(Motor().ResetCount(), 1);
    EXPECT_EQ(Motor().State(), NmtState::PreOperational);
}

// --- PDOs ---------------------------------------------------------------------------

class CanOpenPdoTest : public CanOpenLibraryTest {
  protected:
    // Node 8 gets ten TPDOs, at the bases it uses plus its id. The master creates each of them as
    // an 8-byte receive PDO, then all nodes are set operational, so PDOs flow from the start of
    // each test.
    void SetUp() override {
        CanOpenLibraryTest::SetUp();
        // The detection module's result PDOs: bases as the module uses them.
        const std::uint32_t bases[] = {0x180, 0x280, 0x380, 0x480, 0x1A0,
                                       0x2A0, 0x3A0, 0x4A0, 0x1C0, 0x2C0};
        for (int n = 1; n <= 10; ++n) {
            nodes_[0]->DefineTpdo(n, bases[n - 1] + 8);
            ASSERT_EQ(lib_->VX_CreatePDO(board_, 8, static_cast<std::uint8_t>(n), 0, 1, 8, 7,
                                         bases[n - 1] + 8, 0),
                      0);
        }
        ASSERT_EQ(lib_->VX_SetOperational(board_, 0), 0);
    }
    // Fails the test if the node did not send, for instance because of an injected drop or a state
    // other than operational.
    void Produce(int n, const Bytes& data) { EXPECT_TRUE(nodes_[0]->SendTpdo(n, data)); }
    // Everything the callback has collected once a marker PDO produced last
    // has come through (frames keep their order end to end); without the marker.
    std::vector<Collector::Pdo> CollectedUpToMarker() {
        // The wait stops at the first collected PDO 9, so this helper depends on the test itself
        // producing no PDO 9.
        Produce(9, {0xAA});
        collector_.WaitFor(
            [&] { return !collector_.pdos.empty() && collector_.pdos.back().pdo == 9; });
        auto pdos = collector_.Locked([&] { return collector_.pdos; });
        pdos.pop_back();
        return pdos;
    }
};

TEST_P(CanOpenPdoTest, ReadPdoEx_DeliversNodeNumberDataAndTimeStampInOrder) {
    // The clock is set to 1.5 s before producing and is not moved again, so every PDO is stamped
    // 1.5.
    clock_.Advance(1500ms);
    for (int n = 1; n <= 9; ++n) Produce(n, Bytes(8, static_cast<std::uint8_t>(n)));
    collector_.WaitFor([&] { return collector_.pdos.size() == 9; });
    const auto pdos = collector_.Locked([&] { return collector_.pdos; });
    for (int n = 1; n <= 9; ++n) {
        const auto& p = pdos[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(p.node, 8);
        EXPECT_EQ(p.pdo, n);
        EXPECT_EQ(p.length, 8);
        std::array<std::uint8_t, 8> expected;
        expected.fill(static_cast<std::uint8_t>(n));
        EXPECT_EQ(p.data, expected);
        EXPECT_DOUBLE_EQ(p.time, 1.5);
    }
    // The callback runs on a library thread, not on the thread that produced the PDOs.
    EXPECT_NE(collector_.Locked([&] { return collector_.callbackThread; }),
              std::this_thread::get_id());
    std::uint8_t node, pdo, len;
    std::array<std::uint8_t, 8> data;
    double t;
    // The callback has already drained the queue, so a direct read finds it empty.
    EXPECT_EQ(lib_->VX_ReadPDOEx(board_, node, pdo, len, data, t), VxResult::QueueEmpty);
}

TEST_P(CanOpenPdoTest, ReadPdoEx_ShortPdoIsZeroFilledAndCorruptOrDroppedAsInjected) {
    // PDO 2 is cut to 3 bytes, PDO 3 corrupted and PDO 4 dropped, each for one frame.
    nodes_[0]->InjectPdoFault({sim::PdoFault::Kind::Truncate, 2, 3, 0, 1});
    nodes_[0]->InjectPdoFault({sim::PdoFault::Kind::Corrupt, 3, 0, 0, 1});
    nodes_[0]->InjectPdoFault({sim::PdoFault::Kind::Drop, 4, 0, 0, 1});
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
    Produce(2, data);
    Produce(3, data);
    // A dropped frame makes SendTpdo return false, so Produce, which expects true, is not used for
    // it.
    EXPECT_FALSE(nodes_[0]->SendTpdo(4, data));
    Produce(5, data);
    collector_.WaitFor([&] { return collector_.pdos.size() == 3; });
    const auto pdos = collector_.Locked([&] { return collector_.pdos; });
    EXPECT_EQ(pdos[0].pdo, 2);
    EXPECT_EQ(pdos[0].length, 3);
    // The 3 bytes that arrived are padded with zeros to 8, while length still reports 3.
    EXPECT_EQ(pdos[0].data, (std::array<std::uint8_t, 8>{1, 2, 3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(pdos[1].pdo, 3);
    EXPECT_EQ(pdos[1].data,
              (std::array<std::uint8_t, 8>{0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8, 0xF7}));
    EXPECT_EQ(pdos[2].pdo, 5) << "PDO 4 was dropped";
}

TEST_P(CanOpenPdoTest, ReadPdoEx_OnlyCreatedPdosAndTheirNewCobIdAfterRecreation) {
    // PDO 10 created again at 0x180 + node, as on one platform.
    ASSERT_EQ(lib_->VX_CreatePDO(board_, 8, 10, 0, 1, 8, 7, 0x188, 0), 0);
    // The master now looks for PDO 10 on 0x188 only, so this frame on 0x2C8 must be ignored.
    Produce(10, {9, 9});  // still on the module's old COB-ID 0x2C8
    // Moves the node's TPDO 10 COB-ID (communication parameter 0x1800 + 9, sub 1) to 0x188, so its
    // next PDO 10 matches the master's new mapping.
    nodes_[0]->WithDictionary([](auto& od) { od.template Set<std::uint32_t>(0x1809, 1, 0x188); });
    Produce(10, {7, 7});
    const auto pdos = CollectedUpToMarker();
    // 0x188 belongs to PDO 10 now, not to PDO 1; 0x2C8 belongs to nothing.
    ASSERT_EQ(pdos.size(), 1u);
    EXPECT_EQ(pdos[0].pdo, 10);
    EXPECT_EQ(pdos[0].data[0], 7);
}

TEST_P(CanOpenPdoTest, ReadPdoEx_NothingBeforeOperational) {
    ASSERT_EQ(lib_->VX_SetPreOperational(board_, 8), 0);
    // After leaving operational, the node refuses to send PDOs.
    EXPECT_FALSE(nodes_[0]->SendTpdo(1, Bytes(8, 1)));
}

TEST_P(CanOpenPdoTest, WritePdo_SendsTheCreatedLengthToTheNode) {
    std::vector<Bytes> received;
    // Node 8 receives on RPDO 11 at 0x3C8 and records each payload exactly as it arrives.
    nodes_[0]->DefineRpdo(11, 0x3C8, [&](std::span<const std::uint8_t> d, Duration) {
        received.emplace_back(d.begin(), d.end());
    });
    const std::array<std::uint8_t, 8> data = {1, 2, 3, 4, 5, 6, 7, 8};
    // Writing a PDO that was never created is refused.
    EXPECT_EQ(lib_->VX_WritePDO(board_, 8, 11, data), VxResult::UnknownPdo);
    // Created with length 6, so only the first 6 of the 8 bytes go out.
    ASSERT_EQ(lib_->VX_CreatePDO(board_, 8, 11, 1, 1, 6, 7, 0x3C8, 0), 0);
    ASSERT_EQ(lib_->VX_WritePDO(board_, 8, 11, data), 0);
    // A length above 8 is clamped to what a frame carries.
    ASSERT_EQ(lib_->VX_CreatePDO(board_, 8, 11, 1, 1, 12, 7, 0x3C8, 0), 0);
    ASSERT_EQ(lib_->VX_WritePDO(board_, 8, 11, data), 0);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(received[1], (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_P(CanOpenPdoTest, Callbacks_AnExceptionIsReportedAndReceptionGoesOn) {
    std::atomic<int> calls{0};
    ASSERT_EQ(lib_->VX_DefineCallbacks(
                  board_,
                  [&] {
                      std::uint8_t node, pdo, len;
                      std::array<std::uint8_t, 8> data;
                      double t;
                      // Drains the queue on every call, so the second PDO is not left behind by
                      // the first call's throw.
                      while (lib_->VX_ReadPDOEx(board_, node, pdo, len, data, t) == 0) {
                      }
                      // Only the first call throws. The second call, reached afterwards, shows
                      // that reception goes on after an exception.
                      if (++calls == 1) throw std::runtime_error("bad block");
                  },
                  nullptr, nullptr, nullptr),
              0);
    Produce(1, Bytes(8, 1));
    while (calls < 1) std::this_thread::yield();
    Produce(1, Bytes(8, 2));
    while (calls < 2) std::this_thread::yield();
    bool reported = false;
    for (const auto& l : recorder_.Lines())
        if (l.text == "Exception: bad block (CAN PDO callback)" && l.level == 2) reported = true;
    EXPECT_TRUE(reported);
}

TEST_P(CanOpenPdoTest, ReleaseBoard_FromInsideACallbackIsRefused) {
    std::atomic<bool> done{false};
    ASSERT_EQ(lib_->VX_DefineCallbacks(
                  board_,
                  [&] {
                      // Called on the callback thread. The SDO read after the callback finishes
                      // shows the release was refused.
                      lib_->VX_ReleaseBoard(board_);
                      done = true;
                  },
                  nullptr, nullptr, nullptr),
              0);
    Produce(1, Bytes(8, 1));
    while (!done) std::this_thread::yield();
    EXPECT_EQ(Read(8, 0x1000, 0).result, 0) << "the board stays open";
}

// Uses its own library, with the PDO queue capped at 4 and no callbacks, so received PDOs stay
// queued until read.
TEST(CanOpenLibraryQueues, ReadPdoEx_AFullQueueDropsTheOldestAndSaysSo) {
    ManualClock clock;
    StatusSink status;
    VirtualCanBus bus(clock);
    sim::ModuleNodeConfig c;
    c.nodeId = 8;
    sim::ModuleNode node(c);
    node.AttachTo(bus);
    CanOpenOptions options;
    options.queueLimit = 4;
    CanOpenLibrary lib(clock, status, bus.OpenPort(), options);
    std::uint16_t board;
    ASSERT_EQ(lib.VX_InitBoard(board, 0, 0, 0, 0), 0);
    ASSERT_EQ(lib.VX_CreatePDO(board, 8, 1, 0, 1, 8, 7, 0x188, 0), 0);
    ASSERT_EQ(lib.VX_InitInterface(board, 0, 0), 0);
    node.DefineTpdo(1, 0x188);
    ASSERT_EQ(lib.VX_SetOperational(board, 8), 0);
    // Six PDOs into a queue of four, with the first byte counting 0 to 5.
    for (std::uint8_t i = 0; i < 6; ++i) node.SendTpdo(1, Bytes{i});
    std::uint8_t buf[4];
    std::uint16_t length = 4;
    std::uint32_t abort;
    // The SDO answer comes after the six PDOs on the bus. Once it is back, all six have been
    // handled, so the queue contents below are final.
    ASSERT_EQ(lib.VX_ReadSDO(board, 8, 1, 0x1000, 0, length, buf, abort), 0);
    std::vector<int> firsts;
    std::uint8_t n, p, len;
    std::array<std::uint8_t, 8> data;
    double t;
    while (lib.VX_ReadPDOEx(board, n, p, len, data, t) == 0) firsts.push_back(data[0]);
    // The two oldest, 0 and 1, were dropped, leaving the last four.
    EXPECT_EQ(firsts, (std::vector<int>{2, 3, 4, 5}));
    std::uint8_t a, b, cc, d;
    // The overflow is reported as a network event that names the PDO queue.
    ASSERT_EQ(lib.VX_GetEvent(board, a, b, cc, d), 0);
    EXPECT_EQ(a, NetEvent::QueueOverflow);
    EXPECT_EQ(b, NetEvent::PdoQueue);
}

// --- EMCY and SYNC -----------------------------------------------------------------

TEST_P(CanOpenLibraryTest, GetEmergencyObj_TakesEachEmergencyWithItsBytes) {
    // The module-specific emergency arrives as code 0xFF00, with the given byte in the byte field.
    // Its data is the last argument, 0x11, followed by the four given bytes.
    Motor().RaiseModuleEmergency(3, {0x00, 0x00, 0xC0, 0x3F}, 0x11);
    Motor().SendEmergency(0x8130, 0x01, {1, 2, 3, 4, 5});
    collector_.WaitFor([&] { return collector_.emcys.size() == 2; });
    const auto e = collector_.Locked([&] { return collector_.emcys; });
    EXPECT_EQ(e[0].node, 10);
    EXPECT_EQ(e[0].code, 0xFF00);
    EXPECT_EQ(e[0].byte, 3);
    EXPECT_EQ(e[0].data, (std::array<std::uint8_t, 5>{0x11, 0x00, 0x00, 0xC0, 0x3F}));
    EXPECT_EQ(e[1].code, 0x8130);
    EXPECT_EQ(e[1].byte, 1);
    EXPECT_EQ(e[1].data, (std::array<std::uint8_t, 5>{1, 2, 3, 4, 5}));
}

TEST_P(CanOpenLibraryTest, CheckSync_CountsTheSyncsSeenOnTheBus) {
    // A separate port on the same bus, so the SYNC frames come from a third party and not from the
    // library.
    auto producer = bus_.OpenPort("sync producer");
    producer->Open();
    for (int i = 0; i < 3; ++i) producer->Send(CanFrame::Make(cob::Sync, {}));
    collector_.WaitFor([&] { return collector_.syncs == 3; });
    // The callback has counted all three SYNCs by now, so nothing is left for VX_CheckSync.
    EXPECT_EQ(lib_->VX_CheckSync(board_), VxResult::QueueEmpty);
}

// --- Threads -------------------------------------------------------------------------

TEST_P(CanOpenLibraryTest, ReadSdo_ManyThreadsToOneAndToSeveralNodes) {
    // Four threads, 25 reads each. Even-numbered threads read node 10 and odd-numbered ones node
    // 12, so two threads always share a node's SDO server.
    AddNode(12, "Oven Module");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const int node = t % 2 == 0 ? 10 : 12;
            const std::string name = node == 10 ? "Veltrix Motor Module" : "Oven Module";
            for (int i = 0; i < 25; ++i) {
                const ReadResult r = Read(node, 0x1008, 0);
                // A failure is any error or any name belonging to the other node. It is counted
                // atomically, since all four threads add to it.
                if (r.result != 0 || r.data != ToBytes(name)) ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

// gtest needs each parameterized fixture class instantiated on its own, so each runs with both
// Queued and Direct delivery.
INSTANTIATE_TEST_SUITE_P(Delivery, CanOpenLibraryTest,
                         ::testing::Values(Delivery::Queued, Delivery::Direct), DeliveryName);
INSTANTIATE_TEST_SUITE_P(Delivery, CanOpenTimeoutTest,
                         ::testing::Values(Delivery::Queued, Delivery::Direct), DeliveryName);
INSTANTIATE_TEST_SUITE_P(Delivery, CanOpenPdoTest,
                         ::testing::Values(Delivery::Queued, Delivery::Direct), DeliveryName);

}  // namespace
}  // namespace vsm::test
