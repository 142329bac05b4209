// The SocketCAN transport's handling of a real adapter's answers, on a fake
// socket: a full transmit queue, a failing socket, the adapter's bus states.

#include <gtest/gtest.h>
#include <linux/can.h>
#include <linux/can/error.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "MasterFixture.h"
#include "canlib/SocketCanTransport.h"
#include "platform/StatusSink.h"
#include "tests/support/TestSupport.h"

namespace vsm::test {
namespace {

// A socket whose answers the test scripts. Thread-safe: the library's
// receive thread waits in it.
class FakeSocket final : public SocketCanIo {
  public:
    // One scripted wait outcome: a frame, or a non-zero errno that makes Wait fail.
    struct Incoming {
        int error;  // not 0: the wait fails with it
        can_frame frame;
    };

    // Counts every attempt; the first `opensToFail` attempts throw, later ones return descriptor
    // 3.
    int Open(const std::string& interfaceName) override {
        std::lock_guard l(m_);
        ++opens;
        if (opensToFail > 0) {
            --opensToFail;
            throw CanTransportError("socketcan:" + interfaceName + ": no network interface");
        }
        return 3;
    }
    void Close(int) override {}
    // Each write takes the next scripted errno; 0, including once the script has run out, means
    // success and records the id in `sent`.
    int Write(int, const can_frame& frame) override {
        std::lock_guard l(m_);
        ++writes;
        int r = 0;
        if (!writeErrors.empty()) {
            r = writeErrors.front();
            writeErrors.pop_front();
        }
        if (r == 0) sent.push_back(frame.can_id);
        return r;
    }
    // Blocks until a wake or a queued entry arrives, giving wakes priority; an error entry is
    // consumed here, while a frame entry is left for Read.
    Ready Wait(int, int& error) override {
        std::unique_lock l(m_);
        cv_.wait(l, [&] { return wakes_ > 0 || !incoming_.empty(); });
        if (wakes_ > 0) {
            --wakes_;
            return Ready::Woken;
        }
        if (incoming_.front().error != 0) {
            error = incoming_.front().error;
            incoming_.pop_front();
            return Ready::Failed;
        }
        return Ready::Frame;
    }
    // Pops the frame that Wait has just reported, so it must follow a Ready::Frame.
    int Read(int, can_frame& frame) override {
        std::lock_guard l(m_);
        frame = incoming_.front().frame;
        incoming_.pop_front();
        return 0;
    }
    // Wakes are counted, so one that comes before the transport waits is not lost.
    void Wake() override {
        std::lock_guard l(m_);
        ++wakes_;
        cv_.notify_all();
    }
    void Push(Incoming in) {
        std::lock_guard l(m_);
        incoming_.push_back(in);
        cv_.notify_all();
    }

    // Set before the transport runs, read after.
    int opensToFail = 0;
    int opens = 0;
    int writes = 0;
    std::deque<int> writeErrors;
    std::vector<canid_t> sent;

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Incoming> incoming_;
    int wakes_ = 0;
};

// Builds a standard data frame whose len matches the number of bytes given.
can_frame Data(canid_t id, std::initializer_list<std::uint8_t> bytes) {
    can_frame f{};
    f.can_id = id;
    f.len = static_cast<std::uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), f.data);
    return f;
}

// Error class bits go in the id and the controller detail in data[1], as linux/can/error.h lays
// them out.
can_frame ErrorFrame(canid_t classes, std::uint8_t controller = 0) {
    can_frame f{};
    f.can_id = CAN_ERR_FLAG | classes;
    f.len = CAN_ERR_DLC;
    f.data[1] = controller;
    return f;
}

TEST(SocketCanTransportOnAFakeSocket, ARefusedSendIsTriedAgainABoundedNumberOfTimes) {
    struct Case {
        const char* what;
        std::deque<int> errors;
        bool sent;
        int writes;
        const char* error;  // the reason when refused for good
    };
    // Refusing every one of kSendAttempts writes exhausts the retries.
    const std::deque<int> full(SocketCanTransport::kSendAttempts, ENOBUFS);
    // Three refusals then success give 4 writes; a full queue gives up after kSendAttempts;
    // ENETDOWN is not retried, so 1 write.
    for (const Case& c :
         {Case{"queue full for a moment", {ENOBUFS, ENOBUFS, EAGAIN}, true, 4, ""},
          Case{"queue full for good", full, false, SocketCanTransport::kSendAttempts,
               "socketcan:can0: the transmit queue stayed full (No buffer space available); is "
               "anything else on the bus?"},
          Case{"interface down", {ENETDOWN}, false, 1, "socketcan:can0: send: Network is down"}}) {
        SCOPED_TRACE(c.what);
        ManualClock clock;
        // Auto-advance lets the transport's pauses on the clock end without a test thread moving
        // it.
        clock.SetAutoAdvance(true);
        auto owned = std::make_unique<FakeSocket>();
        FakeSocket& socket = *owned;
        socket.writeErrors = c.errors;
        SocketCanTransport t("can0", clock, std::move(owned));
        t.Open();
        const Duration start = clock.Now();
        std::string error;
        bool sent = false;
        try {
            sent = t.Send(CanFrame::Make(0x601, {0x40, 0, 0x10, 0}));
        } catch (const CanTransportError& e) {
            error = e.what();
        }
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(socket.writes, c.writes);
        // Retries are paced: 4 writes take 3 pauses of kSendPause, and a single write takes none.
        EXPECT_EQ(clock.Now() - start, (c.writes - 1) * SocketCanTransport::kSendPause)
            << "paced on the clock";
    }
}

TEST(SocketCanTransportOnAFakeSocket, ErrorFramesReportTheAdaptersBusState) {
    struct Case {
        can_frame raw;
        CanBusState state;
    };
    ManualClock clock;
    auto owned = std::make_unique<FakeSocket>();
    FakeSocket& socket = *owned;
    SocketCanTransport t("can0", clock, std::move(owned));
    t.Open();
    // Bus-off, RX or TX passive, controller-active and restarted each map to a bus state; a data
    // frame reports None.
    for (const Case& c :
         {Case{ErrorFrame(CAN_ERR_BUSOFF), CanBusState::BusOff},
          Case{ErrorFrame(CAN_ERR_CRTL, CAN_ERR_CRTL_RX_PASSIVE), CanBusState::ErrorPassive},
          Case{ErrorFrame(CAN_ERR_CRTL, CAN_ERR_CRTL_TX_PASSIVE), CanBusState::ErrorPassive},
          Case{ErrorFrame(CAN_ERR_CRTL, CAN_ERR_CRTL_ACTIVE), CanBusState::ErrorActive},
          Case{ErrorFrame(CAN_ERR_RESTARTED), CanBusState::ErrorActive},
          Case{Data(0x188, {1, 2}), CanBusState::None}}) {
        socket.Push({0, c.raw});
        const auto f = t.Receive();
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->busState, c.state) << std::hex << c.raw.can_id;
    }
    // An error class the bus manager does not act on is no frame at all.
    socket.Push({0, ErrorFrame(CAN_ERR_PROT)});
    // Receive passes over the protocol-error frame and then meets this failed wait, so this one
    // call throws.
    socket.Push({ENETDOWN, {}});
    try {
        t.Receive();
        FAIL() << "a failed socket was not reported";
    } catch (const CanTransportError& e) {
        EXPECT_EQ(std::string(e.what()), "socketcan:can0: Network is down");
    }
}

// The library reports an interface that went down once, reopens it until it
// is back, and reports the adapter's bus states.
TEST(SocketCanTransportOnAFakeSocket, TheLibraryReopensAFailedInterface) {
    ManualClock clock;
    clock.SetAutoAdvance(true);
    StatusSink status;
    StatusRecorder recorder(status);
    auto owned = std::make_unique<FakeSocket>();
    FakeSocket& socket = *owned;
    CanOpenLibrary lib(clock, status,
                       std::make_unique<SocketCanTransport>("can0", clock, std::move(owned)));
    std::uint16_t board = 0;
    ASSERT_EQ(lib.VX_InitBoard(board, 0, 0, 0, 0), 0);
    Collector collector;
    collector.Bind(lib, board);
    ASSERT_EQ(lib.VX_DefineCallbacks(board, collector.PdoCallback(), collector.EmcyCallback(),
                                     collector.EventCallback(), collector.SyncCallback()),
              0);
    // Registers a PDO on 0x188 so that the data frame queued below reaches the PDO callback.
    ASSERT_EQ(lib.VX_CreatePDO(board, 8, 1, 0, 1, 8, 7, 0x188, 0), 0);
    // The receive thread will meet a down interface, then bus-off, then a data frame, while the
    // next two opens are refused.
    socket.opensToFail = 2;
    socket.Push({ENETDOWN, {}});
    socket.Push({0, ErrorFrame(CAN_ERR_BUSOFF)});
    socket.Push({0, Data(0x188, {7})});
    ASSERT_EQ(lib.VX_InitInterface(board, 0, 0), 0);

    // The data frame is queued after the failure and the bus-off frame, so waiting for it waits
    // until both have been read.
    collector.WaitFor([&] { return !collector.pdos.empty(); });
    // The board is released before anything is checked, so the receive thread is no longer using
    // the fake when its counters are read.
    lib.VX_ReleaseBoard(board);
    EXPECT_EQ(collector.pdos[0].data[0], 7);
    EXPECT_EQ(socket.opens, 4) << "the first open, two refused, one that worked";
    EXPECT_EQ(StatusTexts(recorder),
              (std::vector<std::string>{
                  "CAN receive interrupted: socketcan:can0: Network is down; reopening",
                  "CAN receive resumed on socketcan:can0",
                  "CAN socketcan:can0: bus-off: the adapter has left the bus after too many "
                  "errors (wiring, termination, bit rate?)"}));
}

}  // namespace
}  // namespace vsm::test
