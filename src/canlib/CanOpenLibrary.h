#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "canlib/CanFrame.h"
#include "canlib/ICanLibrary.h"
#include "canlib/ICanTransport.h"
#include "canlib/SdoAbort.h"
#include "platform/Clock.h"
#include "platform/WorkerThread.h"

namespace vsm {
class StatusSink;
}

namespace vsm::can {

// How long the receive thread waits between attempts to reopen a failed
// transport.
constexpr Duration kReopenPause = Milliseconds(1000);

struct CanOpenOptions {
    // How long the SDO client waits for each answer of a node.
    Duration sdoTimeout = Milliseconds(500);
    // VX_SearchNode and ScanNodes: a present node answers at once.
    Duration searchTimeout = Milliseconds(100);
    // Entries each receive queue keeps when nobody drains it; the oldest go.
    std::size_t queueLimit = 4096;
};

// The CAN library as a CANopen master (CiA 301) over a frame transport:
// NMT master, SDO client (expedited and segmented, both directions), PDOs by
// COB-ID and direction as created, EMCY, SYNC, boot-up and heartbeat events.
//
// Two threads of its own run between VX_InitInterface and VX_ReleaseBoard:
// "CAN receive" reads the transport and sorts frames (SDO answers to their
// waiting caller, the rest into the queues; a transport that delivers on the
// sending thread has them sorted there); "CAN callbacks" calls the four
// callbacks when their queue has something. A slow callback therefore never
// holds up SDO answers, and a callback may itself make SDO calls.
class CanOpenLibrary final : public ICanLibrary {
  public:
    static constexpr std::uint16_t kBoardHandle = 1;

    CanOpenLibrary(Clock& clock, StatusSink& status, std::unique_ptr<ICanTransport> transport,
                   CanOpenOptions options = {});
    ~CanOpenLibrary() override;
    CanOpenLibrary(const CanOpenLibrary&) = delete;
    CanOpenLibrary& operator=(const CanOpenLibrary&) = delete;

    std::int16_t VX_InitBoard(std::uint16_t& board, std::uint16_t reserved1,
                              std::uint16_t reserved2, std::uint16_t reserved3,
                              std::uint16_t reserved4) override;
    std::int16_t VX_DefineCallbacks(std::uint16_t board, VxCallback onPdo, VxCallback onEmergency,
                                    VxCallback onNetworkEvent, VxCallback onSync) override;
    std::int16_t VX_InitInterface(std::uint16_t board, std::uint16_t reserved1,
                                  std::uint16_t reserved2) override;
    std::int16_t VX_AddNode(std::uint16_t board, std::uint8_t node, std::uint16_t deviceProfile,
                            std::uint16_t reserved, std::uint16_t guardTimeMs,
                            std::uint8_t lifeTimeFactor) override;
    std::int16_t VX_SearchNode(std::uint16_t board, std::uint8_t node) override;
    std::int16_t VX_SetOperational(std::uint16_t board, std::uint8_t node) override;
    std::int16_t VX_SetPreOperational(std::uint16_t board, std::uint8_t node) override;
    void VX_DeleteNode(std::uint16_t board, std::uint8_t node) override;
    std::int16_t VX_ReadSDO(std::uint16_t board, std::uint8_t node, std::uint8_t sdoChannel,
                            std::uint16_t index, std::uint8_t subindex, std::uint16_t& length,
                            std::uint8_t* data, std::uint32_t& abortCode) override;
    std::int16_t VX_WriteSDO(std::uint16_t board, std::uint8_t node, std::uint8_t sdoChannel,
                             std::uint16_t index, std::uint8_t subindex, std::uint16_t length,
                             const std::uint8_t* data, std::uint32_t& abortCode) override;
    std::int16_t VX_CreatePDO(std::uint16_t board, std::uint8_t node, std::uint8_t pdoNumber,
                              std::uint8_t direction, std::uint8_t mode, std::uint8_t length,
                              std::uint8_t options, std::uint32_t cobId,
                              std::uint8_t reserved) override;
    std::int16_t VX_ReadPDOEx(std::uint16_t board, std::uint8_t& node, std::uint8_t& pdoNumber,
                              std::uint8_t& length, std::array<std::uint8_t, 8>& data,
                              double& timeStamp) override;
    std::int16_t VX_WritePDO(std::uint16_t board, std::uint8_t node, std::uint8_t pdoNumber,
                             const std::array<std::uint8_t, 8>& data) override;
    std::int16_t VX_GetEmergencyObj(std::uint16_t board, std::uint8_t& node,
                                    std::uint16_t& errorCode, std::uint8_t& errorByte,
                                    std::array<std::uint8_t, 5>& data) override;
    std::int16_t VX_GetEvent(std::uint16_t board, std::uint8_t& a, std::uint8_t& b, std::uint8_t& c,
                             std::uint8_t& d) override;
    std::int16_t VX_CheckSync(std::uint16_t board) override;
    double VX_TimeStamp() override;
    void VX_ReleaseBoard(std::uint16_t board) override;

    // Beyond the VX_* calls, for bring-up tools and tests.

    // Any NMT command; node 0 addresses every node.
    std::int16_t SendNmt(NmtCommand command, std::uint8_t node);
    // One SYNC frame.
    std::int16_t SendSync();
    // The nodes (1-127) that answer an SDO read of 0x1000/0, asked all at once
    // and waited for once: a whole bus in one search time-out. nullopt, with
    // LastErrorText, when the requests could not all be sent.
    std::optional<std::vector<int>> ScanNodes();
    // The NMT state last seen from the node (boot-up or heartbeat), or nullopt.
    std::optional<NmtState> LastSeenState(int node) const;
    // Nodes registered with VX_AddNode and not deleted.
    std::vector<int> RegisteredNodes() const;
    // The text of the last failed call made on the calling thread, with context
    // ("node 10: SDO 0x2001/0 aborted: 0x05040000 SDO protocol timed out").
    static std::string LastErrorText();

    const CanOpenOptions& Options() const { return options_; }
    // The deadline an SDO caller waits for right now, `kNoDeadline` when none:
    // tests that move a manual clock by hand move it no further than this.
    Duration SdoWaitDeadline() const { return Duration(sdoWaitDeadline_.load()); }

  private:
    std::atomic<Duration::rep> sdoWaitDeadline_{kNoDeadline.count()};
    struct SdoChannel {
        std::mutex mutex;  // guards the fields below
        std::condition_variable cv;
        // One transfer per node at a time. A flag rather than a held mutex, so
        // a search of the whole bus does not hold 127 locks at once.
        bool busy = false;
        bool active = false;
        std::deque<CanFrame> answers;
    };
    struct ReceivedPdo {
        std::uint8_t node, pdo, length;
        std::array<std::uint8_t, 8> data;
        double time;
    };
    struct Emergency {
        std::uint8_t node;
        std::uint16_t code;
        std::uint8_t byte;
        std::array<std::uint8_t, 5> data;
    };
    struct PdoKey {
        std::uint8_t node, pdo;
        auto operator<=>(const PdoKey&) const = default;
    };
    struct RxPdo {
        PdoKey key;
        std::uint8_t length;
    };
    struct TxPdo {
        std::uint32_t cobId;
        std::uint8_t length;
    };
    enum class Exchange { Answered, TimedOut, SendFailed };
    struct Outcome {
        std::int16_t result;
        std::uint32_t abort;
    };
    class Transfer;

    std::int16_t CheckBoard(std::uint16_t board, bool needInterface) const;
    Outcome Upload(std::uint8_t node, std::uint16_t index, std::uint8_t sub, std::uint8_t* data,
                   std::uint16_t& length, Duration timeout);
    Outcome Download(std::uint8_t node, std::uint16_t index, std::uint8_t sub,
                     const std::uint8_t* data, std::uint16_t length);
    bool Send(const CanFrame& frame);

    void ReceiveLoop(WorkerThread& self);    // the receive thread
    void CallbackLoop();                     // the callback thread
    void Dispatch(const CanFrame& frame);    // the receive thread or the transport's sender
    void ReportBusState(CanBusState state);  // the receive thread
    void PushEvent(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
    template <class Q, class T>
    void PushBounded(Q& queue, T&& entry, std::uint8_t queueNumber, unsigned flag);
    void StopThreads();

    Clock& clock_;
    StatusSink& status_;
    const std::unique_ptr<ICanTransport> transport_;
    const CanOpenOptions options_;

    mutable std::mutex stateMutex_;  // board state, nodes, PDO tables
    bool boardOpen_ = false;
    std::atomic<bool> interfaceUp_{false};
    std::array<bool, kMaxNodeId + 1> registered_{};
    std::map<std::uint32_t, RxPdo> rxPdos_;  // by COB-ID
    std::map<PdoKey, TxPdo> txPdos_;

    std::array<SdoChannel, kMaxNodeId + 1> channels_;
    std::array<std::atomic<std::uint8_t>, kMaxNodeId + 1> lastState_;

    std::mutex queueMutex_;  // the queues, pending flags and callbacks
    std::condition_variable queueCv_;
    std::deque<ReceivedPdo> pdos_;
    std::deque<Emergency> emergencies_;
    std::deque<std::array<std::uint8_t, 4>> events_;
    std::deque<double> syncs_;
    unsigned pending_ = 0;
    bool stopCallbacks_ = false;
    VxCallback onPdo_, onEmergency_, onEvent_, onSync_;
    std::atomic<std::thread::id> callbackThreadId_{};

    std::unique_ptr<WorkerThread> callbackThread_;
    std::unique_ptr<WorkerThread> receiveThread_;
};

}  // namespace vsm::can
