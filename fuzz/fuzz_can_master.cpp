// CAN frames into the master: SDO answers (expedited and segmented, both
// directions), EMCY, PDOs, heartbeats, bus-state reports and stray frames.
// The input is both the script of calls the option makes and, consumed as
// the master sends, the frames the bus answers each request with. Every
// answer is sorted by the master's receive thread before the caller waits,
// and a caller left without an answer times out at once (the clock jumps to
// its deadline), so a run is deterministic and never waits.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "canlib/CanOpenLibrary.h"
#include "canlib/ICanTransport.h"
#include "platform/Clock.h"
#include "platform/StatusSink.h"

namespace {

using namespace vsm;
using namespace vsm::can;

// The node the master adds and creates PDO 1 for; answers to anything but an SDO request come as
// if from it.
constexpr std::uint8_t kNode = 5;
// Stands for "the receive side fails here" in the queue.
constexpr std::uint32_t kReceiveFails = 0xFFFFFFFF;

// `Send` runs on the master's calling thread and `Receive` on the library's receive thread. The
// two meet only through the mutex, the condition variable and the queue, and `Deliver` holds the
// sender until the receiver has taken every queued frame.
class ScriptedBus final : public ICanTransport {
  public:
    explicit ScriptedBus(FuzzedDataProvider& in) : in_(in) {}

    std::string Name() const override { return "fuzz"; }
    void Open() override {}
    void Close() override {}

    // The master's thread: the frames that answer `frame`, taken from the
    // input, handed to the receive thread and sorted before this returns.
    bool Send(const CanFrame& frame) override {
        // An SDO request to node 1..kMaxNodeId is answered on that node's SDO transmit ID; e.g. a
        // request on SdoRxBase + 12 is answered on SdoTxBase + 12.
        const bool sdo = frame.id > cob::SdoRxBase && frame.id <= cob::SdoRxBase + kMaxNodeId;
        const auto node = static_cast<std::uint8_t>(sdo ? frame.id - cob::SdoRxBase : kNode);
        std::vector<CanFrame> batch;
        bool sent = true;
        // At most 16 frames answer one request. Cases 0 to 4 end the batch, and running out of
        // input ends it as well.
        for (bool more = true; more && batch.size() < 16 && in_.remaining_bytes() > 0;) {
            CanFrame f;
            switch (in_.ConsumeIntegral<std::uint8_t>() % 10) {
                case 0:  // any answer
                    f.id = cob::SdoTxBase + node;
                    f.dlc = 8;
                    Fill(f, 0);
                    more = false;
                    break;
                // The copy keeps bytes 1 to 3 of the request, the index and subindex of a CANopen
                // SDO, so the answer matches the object asked for. The command byte and bytes 4 to
                // 7 come from the input.
                case 1:  // an answer about the object asked for
                    f = frame;
                    f.id = cob::SdoTxBase + node;
                    f.dlc = 8;
                    f.data[0] = in_.ConsumeIntegral<std::uint8_t>();
                    Fill(f, 4);
                    more = false;
                    break;
                case 2:  // silence: the master times out
                    more = false;
                    break;
                // The send is reported as failed, but the frames gathered so far are still
                // delivered.
                case 3:
                    sent = false;
                    more = false;
                    break;
                case 4:
                    // The frames gathered so far are delivered and taken by the receive thread
                    // before the transport error reaches the master.
                    Deliver(batch);
                    throw CanTransportError("fuzz: the adapter is gone");
                case 5:
                    f.id = cob::EmcyBase + in_.ConsumeIntegralInRange<std::uint32_t>(1, 127);
                    f.dlc = in_.ConsumeIntegralInRange<std::uint8_t>(0, 8);
                    Fill(f, 0);
                    break;
                case 6:
                    f.id = cob::NmtErrorControlBase +
                           in_.ConsumeIntegralInRange<std::uint32_t>(1, 127);
                    f.dlc = in_.ConsumeIntegralInRange<std::uint8_t>(0, 8);
                    Fill(f, 0);
                    break;
                case 7:
                    // Any standard ID, NMT and SDO ranges included. About one frame in eight is
                    // extended and one in eight is a remote request.
                    f.id = in_.ConsumeIntegral<std::uint16_t>() & cob::StandardIdMask;
                    f.dlc = in_.ConsumeIntegralInRange<std::uint8_t>(0, 8);
                    f.extended = in_.ConsumeIntegralInRange(0, 7) == 0;
                    f.rtr = in_.ConsumeIntegralInRange(0, 7) == 0;
                    Fill(f, 0);
                    break;
                case 8:
                    // A bus-state report carries state 1 to 3 and no ID.
                    f.busState = static_cast<CanBusState>(in_.ConsumeIntegralInRange(1, 3));
                    break;
                default:
                    f.id = kReceiveFails;
                    break;
            }
            // A frame that lets the batch go on is always kept. An ending frame is kept only if it
            // got an ID or a bus state, so silence and a failed send queue nothing of their own.
            if (more || f.id != 0 || f.busState != CanBusState::None) batch.push_back(f);
        }
        Deliver(batch);
        return sent;
    }

    // The receive thread.
    std::optional<CanFrame> Receive() override {
        // The reader marks itself as waiting before it blocks. `Deliver` wakes only when the queue
        // is empty and this flag is set, so the frame taken last has been fully handled by the
        // library.
        std::unique_lock l(mutex_);
        readerWaiting_ = true;
        cv_.notify_all();
        cv_.wait(l, [&] { return !queue_.empty() || interrupts_ > 0; });
        readerWaiting_ = false;
        // Interrupts are counted, so one raised before `Receive` waits is not lost; each makes
        // exactly one call return no frame, and they come before any queued frame.
        if (interrupts_ > 0) {
            --interrupts_;
            return std::nullopt;
        }
        const CanFrame f = queue_.front();
        queue_.pop_front();
        // The marker is popped before the throw, so it is never seen twice.
        if (f.id == kReceiveFails) throw CanTransportError("fuzz: receive failed");
        return f;
    }

    void Interrupt() override {
        std::lock_guard l(mutex_);
        ++interrupts_;
        cv_.notify_all();
    }

  private:
    // Bytes from `from` up to `dlc` come from the input and bytes past `dlc` are zeroed; e.g. dlc
    // 3 from 0 takes bytes 0 to 2 and zeroes 3 to 7.
    void Fill(CanFrame& f, std::size_t from) {
        for (std::size_t i = from; i < f.data.size(); ++i)
            f.data[i] = i < f.dlc ? in_.ConsumeIntegral<std::uint8_t>() : 0;
    }

    // Queues the frames and waits until the receive thread has sorted every
    // one and waits for more.
    void Deliver(const std::vector<CanFrame>& batch) {
        std::unique_lock l(mutex_);
        queue_.insert(queue_.end(), batch.begin(), batch.end());
        cv_.notify_all();
        cv_.wait(l, [&] { return queue_.empty() && readerWaiting_; });
    }

    FuzzedDataProvider& in_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<CanFrame> queue_;
    bool readerWaiting_ = false;
    int interrupts_ = 0;
};

// Half the time the known node, otherwise any byte 0 to 255, IDs outside the CANopen node range
// included.
std::uint8_t AnyNode(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? kNode : in.ConsumeIntegral<std::uint8_t>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    ManualClock clock;
    clock.SetAutoAdvance(true);
    StatusSink status;
    CanOpenLibrary lib(clock, status, std::make_unique<ScriptedBus>(in));
    std::uint16_t board = 0;
    // Setting up the board must succeed, so a failure there traps and shows up as a finding.
    if (lib.VX_InitBoard(board, 0, 0, 0, 0) != 0) __builtin_trap();
    // Empties every queue the library fills. It serves as all four callbacks and as operation 7,
    // and it traps if a PDO ever reports more than the 8 bytes a CAN frame holds.
    const auto drain = [&] {
        std::uint8_t node, pdo, length, a, b, c, d, errorByte;
        std::uint16_t code;
        std::array<std::uint8_t, 8> bytes;
        std::array<std::uint8_t, 5> emcy;
        double time;
        while (lib.VX_ReadPDOEx(board, node, pdo, length, bytes, time) == 0)
            if (length > 8) __builtin_trap();
        while (lib.VX_GetEmergencyObj(board, node, code, errorByte, emcy) == 0) {
        }
        while (lib.VX_GetEvent(board, a, b, c, d) == 0) {
        }
        while (lib.VX_CheckSync(board) == 0) {
        }
    };
    lib.VX_DefineCallbacks(board, drain, drain, drain, drain);
    lib.VX_InitInterface(board, 0, 0);
    lib.VX_AddNode(board, kNode, 0, 0, 0, 0);
    // PDO 1 of the known node on its TPDO1 ID with 8 bytes, so PDO frames from the input have a
    // mapping to land in.
    lib.VX_CreatePDO(board, kNode, 1, 0, 0, 8, 0, 0x180 + kNode, 0);

    // At most 64 calls per input, so one input cannot run without end.
    for (int op = 0; op < 64 && in.remaining_bytes() > 0; ++op) {
        std::uint32_t abort = 0;
        switch (in.ConsumeIntegralInRange(0, 9)) {
            case 0:
            // Reads get two of the ten choices. The requested length is kept as the capacity, and
            // a read that succeeds while reporting more bytes than the buffer holds traps.
            case 1: {
                const std::uint8_t node = AnyNode(in);
                const auto index = in.ConsumeIntegral<std::uint16_t>();
                const auto sub = in.ConsumeIntegral<std::uint8_t>();
                auto length = in.ConsumeIntegralInRange<std::uint16_t>(0, 300);
                std::vector<std::uint8_t> buffer(length);
                const std::uint16_t capacity = length;
                if (lib.VX_ReadSDO(board, node, 1, index, sub, length, buffer.data(), abort) == 0 &&
                    length > capacity)
                    __builtin_trap();
                break;
            }
            case 2: {
                const std::uint8_t node = AnyNode(in);
                const auto index = in.ConsumeIntegral<std::uint16_t>();
                const auto sub = in.ConsumeIntegral<std::uint8_t>();
                // ConsumeBytes gives fewer bytes than asked for once the input runs short, and the
                // write sends whatever came.
                const std::vector<std::uint8_t> bytes =
                    in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 300));
                lib.VX_WriteSDO(board, node, 1, index, sub,
                                static_cast<std::uint16_t>(bytes.size()), bytes.data(), abort);
                break;
            }
            case 3:
                lib.VX_SearchNode(board, AnyNode(in));
                break;
            case 4:
                // Any PDO number, a type 0 to 2, any length and a 12-bit COB-ID, so invalid
                // definitions reach the library too.
                lib.VX_CreatePDO(board, AnyNode(in), in.ConsumeIntegral<std::uint8_t>(),
                                 in.ConsumeIntegralInRange<std::uint8_t>(0, 2), 0,
                                 in.ConsumeIntegral<std::uint8_t>(), 0,
                                 in.ConsumeIntegral<std::uint16_t>() & 0xFFF, 0);
                break;
            case 5: {
                std::array<std::uint8_t, 8> bytes{};
                lib.VX_WritePDO(board, AnyNode(in), in.ConsumeIntegral<std::uint8_t>(), bytes);
                break;
            }
            case 6:
                if (in.ConsumeBool())
                    lib.SendNmt(static_cast<NmtCommand>(in.ConsumeIntegral<std::uint8_t>()),
                                AnyNode(in));
                else
                    lib.SendSync();
                break;
            case 7:
                drain();
                // Drains first, then asks for the state of every ID from 0 through 128.
                for (int n = 0; n <= 128; ++n) lib.LastSeenState(n);
                break;
            case 8:
                if (in.ConsumeBool())
                    lib.VX_AddNode(board, AnyNode(in), 0, 0, 0, 0);
                else
                    lib.VX_DeleteNode(board, AnyNode(in));
                break;
            default:
                // Rare: 127 requests, each answered from the input.
                if (in.ConsumeIntegralInRange(0, 7) == 0) lib.ScanNodes();
                break;
        }
    }
    // The board is released before the library is destroyed.
    lib.VX_ReleaseBoard(board);
    return 0;
}
