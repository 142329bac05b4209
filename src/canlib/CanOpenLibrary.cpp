/*
 * Implements a CANopen master behind a VX_-style board API over one ICanTransport: a single board
 * handle is opened, nodes and PDOs are registered, and SDO reads and writes run as blocking
 * transfers. Incoming frames go through Dispatch, called by the receive thread or by the transport
 * itself, which routes PDOs, sync, emergencies and heartbeats into bounded queues and SDO answers
 * into per-node channels. A callback thread wakes on the pending flags and calls the user
 * callbacks outside the queue lock, so they can drain the queues with the VX_Read/Get calls.
 * VX_InitBoard comes first, VX_InitInterface starts the threads, and VX_ReleaseBoard stops them
 * and clears all state.
 */
#include "canlib/CanOpenLibrary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "canlib/VxResult.h"
#include "platform/StatusSink.h"

namespace vsm::can {

namespace {

// Each calling thread keeps its own last error text, so concurrent calls do not overwrite each
// other's message; LastErrorText returns the caller's.
thread_local std::string tlsLastError;

// Bits of pending_, one per queue, set when an entry is queued and cleared when the callback
// thread takes them.
constexpr unsigned kPendingPdo = 1;
constexpr unsigned kPendingEmergency = 2;
constexpr unsigned kPendingEvent = 4;
constexpr unsigned kPendingSync = 8;

// SDO command specifiers (upper three bits of byte 0).
constexpr std::uint8_t kAbort = 0x80;
// The server command specifier of an SDO answer is byte 0 shifted right by 5: 0x43 gives 2 (upload
// initiate) and 0x60 gives 3.
constexpr int ScsOf(const CanFrame& f) {
    return f.data[0] >> 5;
}
// The server command specifiers this side checks, as ScsOf returns them.
constexpr int kScsUploadSegment = 0;
constexpr int kScsDownloadSegment = 1;
constexpr int kScsUploadInitiate = 2;
constexpr int kScsDownloadInitiate = 3;

// Reads the Duration count as nanoseconds: 1.5e9 counts give 1.5 seconds.
double Seconds(Duration d) {
    return static_cast<double>(d.count()) / 1e9;
}

// Prefix of SDO error texts, such as "node 5: SDO 0x1000/0".
std::string Where(int node, std::uint16_t index, std::uint8_t sub) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "node %d: SDO 0x%04X/%u", node, index, sub);
    return buf;
}

// An 8-byte SDO request to the node's COB-ID 0x600 + node, with the index little-endian in bytes
// 1-2 and the subindex in byte 3; bytes 4-7 stay zero for the caller to fill.
CanFrame SdoFrame(std::uint8_t node, std::uint8_t command, std::uint16_t index, std::uint8_t sub) {
    CanFrame f;
    f.id = cob::SdoRxBase + node;
    f.dlc = 8;
    f.data[0] = command;
    PutU16(f.data, 1, index);
    f.data[3] = sub;
    return f;
}

// An initiate answer or abort for another object: a late answer to an
// earlier, timed-out request, which the current transfer skips.
bool IsStale(const CanFrame& f, int initiateScs, std::uint16_t index, std::uint8_t sub) {
    // Only initiate answers and aborts carry an index and subindex; segment answers carry none, so
    // they are never treated as stale here.
    const bool carriesObject = ScsOf(f) == initiateScs || f.data[0] == kAbort;
    return carriesObject && (GetU16(f.data, 1) != index || f.data[3] != sub);
}

}  // namespace

// One SDO transfer with one node: holds the node's channel for its lifetime
// and exchanges request and answer frames through the shared clock.
class CanOpenLibrary::Transfer {
  public:
    // Waits until no other transfer holds this node's channel, then claims it and marks it active
    // so Dispatch starts queuing answers; any answers left from before are dropped.
    Transfer(CanOpenLibrary& lib, std::uint8_t node, std::uint16_t index, std::uint8_t sub)
        : lib_(lib), ch_(lib.channels_[node]), node_(node), index_(index), sub_(sub) {
        std::unique_lock g(ch_.mutex);
        while (ch_.busy) lib_.clock_.WaitUntil(g, ch_.cv, kNoDeadline);
        ch_.busy = true;
        ch_.active = true;
        ch_.answers.clear();
    }
    // Releasing the channel clears active, so Dispatch drops later answers for this node, and the
    // notify wakes a transfer waiting to claim the channel.
    ~Transfer() {
        std::lock_guard g(ch_.mutex);
        ch_.busy = false;
        ch_.active = false;
        ch_.answers.clear();
        lib_.clock_.Notify(ch_.cv);
    }

    // Sends `request` and waits up to `timeout` for the node's answer.
    Exchange Ask(const CanFrame& request, Duration timeout, CanFrame& answer) {
        {
            std::lock_guard g(ch_.mutex);
            // Clearing before the send, not after it, keeps an answer that arrives between Send
            // and Await.
            ch_.answers.clear();  // whatever came before the request is stale
        }
        if (!lib_.Send(request)) return Exchange::SendFailed;
        return Await(lib_.clock_.Now() + timeout, answer);
    }

    // The deadline is absolute on the clock, so repeated Await calls share one time budget;
    // sdoWaitDeadline_ publishes it while waiting and goes back to kNoDeadline on either exit.
    Exchange Await(Duration deadline, CanFrame& answer) {
        std::unique_lock lock(ch_.mutex);
        lib_.sdoWaitDeadline_.store(deadline.count());
        while (ch_.answers.empty()) {
            if (lib_.clock_.Now() >= deadline) {
                lib_.sdoWaitDeadline_.store(kNoDeadline.count());
                return Exchange::TimedOut;
            }
            // The loop rechecks because a wakeup may come with the queue still empty; the deadline
            // check above ends it.
            lib_.clock_.WaitUntil(lock, ch_.cv, deadline);
        }
        lib_.sdoWaitDeadline_.store(kNoDeadline.count());
        answer = ch_.answers.front();
        ch_.answers.pop_front();
        return Exchange::Answered;
    }

    // Ends the transfer from this side, telling the node why.
    Outcome Abort(SdoAbort code, std::int16_t result) {
        // The abort frame carries the transfer's index and subindex, so the node can match it,
        // with the abort code in bytes 4-7.
        CanFrame f = SdoFrame(node_, kAbort, index_, sub_);
        PutU32(f.data, 4, static_cast<std::uint32_t>(code));
        lib_.Send(f);
        return Fail(result, static_cast<std::uint32_t>(code));
    }

    Outcome Fail(std::int16_t result, std::uint32_t code) {
        // The failure text is stored for this thread before returning, so VX_ReadSDO and
        // VX_WriteSDO callers can read it with LastErrorText.
        tlsLastError = DescribeSdoFailure(node_, index_, sub_, result, code);
        return {result, code};
    }

    // The answer that is not the expected one: the node's abort, or a reply
    // that breaks the protocol (which this side then aborts).
    Outcome Unexpected(const CanFrame& answer) {
        // A node's own abort returns its code from bytes 4-7 and sends nothing back; any other
        // unexpected answer is answered with an UnknownCommand abort.
        if (answer.data[0] == kAbort) return Fail(VxResult::SdoAborted, GetU32(answer.data, 4));
        return Abort(SdoAbort::UnknownCommand, VxResult::SdoFailed);
    }

    // A failed send means nothing reached the node, so no abort is sent; a timeout is aborted so
    // the node drops its side of the transfer.
    Outcome NoAnswer(Exchange e) {
        if (e == Exchange::SendFailed)
            return Fail(VxResult::TransportError,
                        static_cast<std::uint32_t>(SdoAbort::GeneralError));
        return Abort(SdoAbort::Timeout, VxResult::SdoFailed);
    }

    std::uint8_t Node() const { return node_; }
    std::uint16_t Index() const { return index_; }
    std::uint8_t Sub() const { return sub_; }

  private:
    CanOpenLibrary& lib_;
    SdoChannel& ch_;
    const std::uint8_t node_;
    const std::uint16_t index_;
    const std::uint8_t sub_;
};

// Every node's last state starts unknown until its first heartbeat or boot-up.
CanOpenLibrary::CanOpenLibrary(Clock& clock, StatusSink& status,
                               std::unique_ptr<ICanTransport> transport, CanOpenOptions options)
    : clock_(clock), status_(status), transport_(std::move(transport)), options_(options) {
    for (auto& s : lastState_) s.store(NetEvent::UnknownState);
}

// Releasing in the destructor stops the worker threads, which call back into this object, before
// its members are destroyed.
CanOpenLibrary::~CanOpenLibrary() {
    VX_ReleaseBoard(kBoardHandle);
}

std::string CanOpenLibrary::LastErrorText() {
    return tlsLastError;
}

// Guards the public calls: a wrong handle or an unopened board gives InvalidBoard, and calls that
// need traffic also need VX_InitInterface to have run. Ok counts as false, so callers write if
// (auto r = CheckBoard(...)) return r;.
std::int16_t CanOpenLibrary::CheckBoard(std::uint16_t board, bool needInterface) const {
    std::lock_guard g(stateMutex_);
    if (board != kBoardHandle || !boardOpen_) {
        tlsLastError = "CAN: no board open with handle " + std::to_string(board);
        return VxResult::InvalidBoard;
    }
    if (needInterface && !interfaceUp_.load()) {
        tlsLastError = "CAN: interface not initialized (VX_InitInterface)";
        return VxResult::NotInitialized;
    }
    return VxResult::Ok;
}

// Turns both a refused send and a thrown CanTransportError into false, with the reason in the
// thread's last error.
bool CanOpenLibrary::Send(const CanFrame& frame) {
    try {
        if (transport_->Send(frame)) return true;
        tlsLastError = transport_->Name() + ": could not send " + ToString(frame);
    } catch (const CanTransportError& e) {
        tlsLastError = e.what();
    }
    return false;
}

// The four trailing arguments are unused; board is set to 0 on failure and to kBoardHandle on
// success, and a second open fails while the first is still open.
std::int16_t CanOpenLibrary::VX_InitBoard(std::uint16_t& board, std::uint16_t, std::uint16_t,
                                          std::uint16_t, std::uint16_t) {
    std::lock_guard g(stateMutex_);
    board = 0;
    if (boardOpen_) {
        tlsLastError = "CAN: the board is already open";
        return VxResult::InvalidBoard;
    }
    if (!transport_) {
        tlsLastError = "CAN: this machine has no CAN interface";
        status_.ShowStatus(StatusLevel::LogOnly, tlsLastError);
        return VxResult::TransportError;
    }
    try {
        transport_->Open();
    } catch (const CanTransportError& e) {
        tlsLastError = e.what();
        status_.ShowStatus(StatusLevel::LogOnly, std::string("CAN: ") + e.what());
        return VxResult::TransportError;
    }
    boardOpen_ = true;
    board = kBoardHandle;
    return VxResult::Ok;
}

std::int16_t CanOpenLibrary::VX_DefineCallbacks(std::uint16_t board, VxCallback onPdo,
                                                VxCallback onEmergency, VxCallback onNetworkEvent,
                                                VxCallback onSync) {
    // Needs only an open board, so the callbacks can be set before or after VX_InitInterface.
    if (auto r = CheckBoard(board, false)) return r;
    std::lock_guard g(queueMutex_);
    onPdo_ = std::move(onPdo);
    onEmergency_ = std::move(onEmergency);
    onEvent_ = std::move(onNetworkEvent);
    onSync_ = std::move(onSync);
    // Whatever arrived before the callbacks existed is announced now.
    if (!pdos_.empty()) pending_ |= kPendingPdo;
    if (!emergencies_.empty()) pending_ |= kPendingEmergency;
    if (!events_.empty()) pending_ |= kPendingEvent;
    if (!syncs_.empty()) pending_ |= kPendingSync;
    // The notify wakes a running callback thread, so entries queued before the callbacks were set
    // get delivered.
    clock_.Notify(queueCv_);
    return VxResult::Ok;
}

std::int16_t CanOpenLibrary::VX_InitInterface(std::uint16_t board, std::uint16_t, std::uint16_t) {
    if (auto r = CheckBoard(board, false)) return r;
    // Outside stateMutex_: a transport that delivers on the sending thread
    // calls Dispatch under its own lock, which Dispatch's locks come after.
    transport_->SetReceiver([this](const CanFrame& frame) { Dispatch(frame); });
    // Calling again once the interface is up only re-registers the receiver; the threads are
    // started once.
    std::lock_guard g(stateMutex_);
    if (interfaceUp_.load()) return VxResult::Ok;
    {
        std::lock_guard q(queueMutex_);
        // A previous StopThreads left stopCallbacks_ set, and without this reset the new callback
        // thread would exit at once.
        stopCallbacks_ = false;
    }
    callbackThread_ = std::make_unique<WorkerThread>(clock_, status_, "CAN callbacks",
                                                     [this](WorkerThread&) { CallbackLoop(); });
    receiveThread_ = std::make_unique<WorkerThread>(
        clock_, status_, "CAN receive", [this](WorkerThread& self) { ReceiveLoop(self); });
    // interfaceUp_ is set last, so calls that need the interface fail until both threads exist.
    interfaceUp_.store(true);
    return VxResult::Ok;
}

std::int16_t CanOpenLibrary::VX_AddNode(std::uint16_t board, std::uint8_t node, std::uint16_t,
                                        std::uint16_t, std::uint16_t, std::uint8_t) {
    if (auto r = CheckBoard(board, false)) return r;
    if (!IsNodeId(node)) {
        tlsLastError = "CAN: node " + std::to_string(node) + " out of range 1-127";
        return VxResult::InvalidArgument;
    }
    // Guarding arguments are accepted as the option passes them; the modules
    // report their state by heartbeat, which arrives as network events.
    std::lock_guard g(stateMutex_);
    // Registration only records the node for RegisteredNodes and VX_DeleteNode; no frame is sent.
    registered_[node] = true;
    return VxResult::Ok;
}

std::int16_t CanOpenLibrary::VX_SearchNode(std::uint16_t board, std::uint8_t node) {
    if (auto r = CheckBoard(board, true)) return r;
    if (!IsNodeId(node)) return VxResult::InvalidArgument;
    std::uint8_t buf[4];
    std::uint16_t length = sizeof buf;
    // Reads object 0x1000/0 into a 4-byte buffer with the search timeout; the value itself is
    // discarded.
    const Outcome o = Upload(node, 0x1000, 0, buf, length, options_.searchTimeout);
    // Any answer, even a refusal, shows the node is there.
    if (o.result == VxResult::SdoFailed &&
        o.abort == static_cast<std::uint32_t>(SdoAbort::Timeout)) {
        tlsLastError = "node " + std::to_string(node) + ": no answer";
        return VxResult::NoAnswer;
    }
    // Only a timeout means the node is absent; a transport failure is passed on, while aborts,
    // protocol errors and a too-small buffer all count as present.
    if (o.result == VxResult::TransportError) return o.result;
    return VxResult::Ok;
}

std::int16_t CanOpenLibrary::SendNmt(NmtCommand command, std::uint8_t node) {
    if (auto r = CheckBoard(kBoardHandle, true)) return r;
    // Node 0 is accepted here, since in NMT it addresses all nodes.
    if (node > kMaxNodeId) return VxResult::InvalidArgument;
    const CanFrame f = CanFrame::Make(cob::Nmt, {static_cast<std::uint8_t>(command), node});
    return Send(f) ? VxResult::Ok : VxResult::TransportError;
}

std::int16_t CanOpenLibrary::SendSync() {
    if (auto r = CheckBoard(kBoardHandle, true)) return r;
    // A sync frame has no data bytes.
    return Send(CanFrame::Make(cob::Sync, {})) ? VxResult::Ok : VxResult::TransportError;
}

std::int16_t CanOpenLibrary::VX_SetOperational(std::uint16_t board, std::uint8_t node) {
    if (auto r = CheckBoard(board, true)) return r;
    return SendNmt(NmtCommand::Start, node);
}

std::int16_t CanOpenLibrary::VX_SetPreOperational(std::uint16_t board, std::uint8_t node) {
    if (auto r = CheckBoard(board, true)) return r;
    return SendNmt(NmtCommand::EnterPreOperational, node);
}

void CanOpenLibrary::VX_DeleteNode(std::uint16_t board, std::uint8_t node) {
    // Forgets the node's registration and all its PDOs in both directions; a bad handle or node id
    // is ignored silently.
    if (CheckBoard(board, false) != VxResult::Ok || !IsNodeId(node)) return;
    std::lock_guard g(stateMutex_);
    registered_[node] = false;
    // rxPdos_ is keyed by COB-ID, so the node is found in the stored key; txPdos_ is keyed by the
    // PDO key itself.
    std::erase_if(rxPdos_, [&](const auto& e) { return e.second.key.node == node; });
    std::erase_if(txPdos_, [&](const auto& e) { return e.first.node == node; });
}

std::vector<int> CanOpenLibrary::RegisteredNodes() const {
    std::lock_guard g(stateMutex_);
    std::vector<int> nodes;
    for (int n = 1; n <= kMaxNodeId; ++n)
        if (registered_[n]) nodes.push_back(n);
    return nodes;
}

std::optional<NmtState> CanOpenLibrary::LastSeenState(int node) const {
    if (!IsNodeId(node)) return std::nullopt;
    // UnknownState marks a node with no heartbeat or boot-up seen since construction or the last
    // release.
    const std::uint8_t s = lastState_[node].load();
    if (s == NetEvent::UnknownState) return std::nullopt;
    return static_cast<NmtState>(s);
}

std::int16_t CanOpenLibrary::VX_ReadSDO(std::uint16_t board, std::uint8_t node,
                                        std::uint8_t sdoChannel, std::uint16_t index,
                                        std::uint8_t subindex, std::uint16_t& length,
                                        std::uint8_t* data, std::uint32_t& abortCode) {
    if (auto r = CheckBoard(board, true)) return r;
    // Only SDO channel 1 exists; a null buffer is accepted only with length 0.
    if (!IsNodeId(node) || sdoChannel != 1 || (data == nullptr && length > 0)) {
        tlsLastError = Where(node, index, subindex) + ": invalid argument";
        return VxResult::InvalidArgument;
    }
    // length goes in as the buffer's capacity and comes back as the number of bytes received;
    // abortCode is written only on failure.
    const Outcome o = Upload(node, index, subindex, data, length, options_.sdoTimeout);
    if (o.result != VxResult::Ok) abortCode = o.abort;
    return o.result;
}

std::int16_t CanOpenLibrary::VX_WriteSDO(std::uint16_t board, std::uint8_t node,
                                         std::uint8_t sdoChannel, std::uint16_t index,
                                         std::uint8_t subindex, std::uint16_t length,
                                         const std::uint8_t* data, std::uint32_t& abortCode) {
    if (auto r = CheckBoard(board, true)) return r;
    if (!IsNodeId(node) || sdoChannel != 1 || (data == nullptr && length > 0)) {
        tlsLastError = Where(node, index, subindex) + ": invalid argument";
        return VxResult::InvalidArgument;
    }
    const Outcome o = Download(node, index, subindex, data, length);
    if (o.result != VxResult::Ok) abortCode = o.abort;
    return o.result;
}

// SDO upload, CiA 301 7.2.4.3.5-7: initiate, then segments with an
// alternating toggle bit until the node marks the last one.
CanOpenLibrary::Outcome CanOpenLibrary::Upload(std::uint8_t node, std::uint16_t index,
                                               std::uint8_t sub, std::uint8_t* data,
                                               std::uint16_t& length, Duration timeout) {
    // The capacity is taken first, because length is overwritten with the received count on
    // success.
    const std::size_t capacity = length;
    Transfer t(*this, node, index, sub);
    CanFrame a;
    // 0x40 is the initiate-upload request; the node answers with an expedited value or with the
    // size of a segmented one.
    Exchange e = t.Ask(SdoFrame(node, 0x40, index, sub), timeout, a);
    // Stale answers are skipped until this deadline, which starts when Ask returns.
    const Duration deadline = clock_.Now() + timeout;
    while (e == Exchange::Answered && IsStale(a, kScsUploadInitiate, index, sub))
        e = t.Await(deadline, a);
    if (e != Exchange::Answered) return t.NoAnswer(e);
    if (ScsOf(a) != kScsUploadInitiate) return t.Unexpected(a);

    // In an initiate answer, bit 1 marks an expedited transfer with the data in bytes 4-7, and bit
    // 0 says a size is given.
    const bool expedited = a.data[0] & 0x02;
    const bool sized = a.data[0] & 0x01;
    if (expedited) {
        // With the size given, bits 2-3 count the unused bytes: 0x4B gives n = 4 - 2 = 2; without
        // it all 4 bytes are taken.
        const std::size_t n = sized ? 4 - ((a.data[0] >> 2) & 3) : 4;
        // A too-small buffer fails here without an abort frame, since the expedited transfer is
        // already complete on the node's side.
        if (n > capacity)
            return t.Fail(VxResult::BufferTooSmall,
                          static_cast<std::uint32_t>(SdoAbort::OutOfMemory));
        std::copy_n(a.data.begin() + 4, n, data);
        length = static_cast<std::uint16_t>(n);
        return {VxResult::Ok, 0};
    }
    // A segmented answer without the size flag leaves size 0, and the received count goes
    // unchecked at the end.
    const std::uint32_t size = sized ? GetU32(a.data, 4) : 0;
    if (sized && size > capacity) return t.Abort(SdoAbort::OutOfMemory, VxResult::BufferTooSmall);

    std::size_t received = 0;
    std::uint8_t toggle = 0;
    for (;;) {
        // 0x60 requests the next upload segment, with the toggle in bit 4: 0x60, 0x70, 0x60 and so
        // on.
        CanFrame request = SdoFrame(node, static_cast<std::uint8_t>(0x60 | toggle << 4), 0, 0);
        e = t.Ask(request, timeout, a);
        if (e != Exchange::Answered) return t.NoAnswer(e);
        if (ScsOf(a) != kScsUploadSegment) return t.Unexpected(a);
        // Each segment answer must echo the request's toggle, which catches a repeat of the
        // previous segment.
        if (((a.data[0] >> 4) & 1) != toggle)
            return t.Abort(SdoAbort::ToggleBit, VxResult::SdoFailed);
        // Bits 1-3 count the unused bytes of the 7: byte 0 of 0x0B gives 7 - 5 = 2 data bytes, and
        // its bit 0 ends the transfer.
        const std::size_t n = 7 - ((a.data[0] >> 1) & 7);
        if (received + n > capacity)
            return t.Abort(SdoAbort::OutOfMemory, VxResult::BufferTooSmall);
        std::copy_n(a.data.begin() + 1, n, data + received);
        received += n;
        toggle ^= 1;
        if (a.data[0] & 0x01) break;
    }
    // The node ended early or sent more than its announced size.
    if (sized && received != size)
        return t.Fail(VxResult::SdoFailed, static_cast<std::uint32_t>(SdoAbort::LengthMismatch));
    // The cast stays in range: received never exceeds capacity, which came from a uint16_t.
    length = static_cast<std::uint16_t>(received);
    return {VxResult::Ok, 0};
}

// SDO download, CiA 301 7.2.4.3.2-4: expedited up to 4 bytes, else initiate
// with the size and segments of up to 7 bytes.
CanOpenLibrary::Outcome CanOpenLibrary::Download(std::uint8_t node, std::uint16_t index,
                                                 std::uint8_t sub, const std::uint8_t* data,
                                                 std::uint16_t length) {
    const Duration timeout = options_.sdoTimeout;
    Transfer t(*this, node, index, sub);
    CanFrame request;
    // 1 to 4 bytes go expedited as 0x23 with the unused-byte count in bits 2-3, so 2 bytes give
    // 0x23 | 2 << 2 = 0x2B.
    if (length >= 1 && length <= 4) {
        request = SdoFrame(node, static_cast<std::uint8_t>(0x23 | (4 - length) << 2), index, sub);
        std::copy_n(data, length, request.data.begin() + 4);
    } else {
        // 0x21 announces a segmented download with its size in bytes 4-7; length 0 also takes this
        // path, as a size-0 initiate.
        request = SdoFrame(node, 0x21, index, sub);
        PutU32(request.data, 4, length);
    }
    CanFrame a;
    Exchange e = t.Ask(request, timeout, a);
    const Duration deadline = clock_.Now() + timeout;
    while (e == Exchange::Answered && IsStale(a, kScsDownloadInitiate, index, sub))
        e = t.Await(deadline, a);
    if (e != Exchange::Answered) return t.NoAnswer(e);
    if (ScsOf(a) != kScsDownloadInitiate) return t.Unexpected(a);
    // An expedited write is complete once the node confirms the initiate.
    if (length >= 1 && length <= 4) return {VxResult::Ok, 0};

    std::size_t sent = 0;
    std::uint8_t toggle = 0;
    bool last = false;
    while (!last) {
        // Example: 10 bytes go as 7, then 3; byte 0 of the second segment is 0x10 | 4 << 1 | 1 =
        // 0x19 (toggle, 4 unused bytes, last). With length 0, one empty last segment is sent.
        const std::size_t n = std::min<std::size_t>(7, length - sent);
        last = sent + n == length;
        // Reset so no bytes of the previous request remain past n.
        request = CanFrame{};
        request.id = cob::SdoRxBase + node;
        request.dlc = 8;
        request.data[0] = static_cast<std::uint8_t>(toggle << 4 | (7 - n) << 1 | (last ? 1 : 0));
        std::copy_n(data + sent, n, request.data.begin() + 1);
        e = t.Ask(request, timeout, a);
        if (e != Exchange::Answered) return t.NoAnswer(e);
        if (ScsOf(a) != kScsDownloadSegment) return t.Unexpected(a);
        if (((a.data[0] >> 4) & 1) != toggle)
            return t.Abort(SdoAbort::ToggleBit, VxResult::SdoFailed);
        sent += n;
        toggle ^= 1;
    }
    return {VxResult::Ok, 0};
}

// Probes every node id at once: one transfer per node claims all 127 channels, and each
// initiate-upload for 0x1000/0 is sent before any answer is awaited, so the whole scan shares one
// searchTimeout. The transfers release their channels when the vector is destroyed, early returns
// included.
std::optional<std::vector<int>> CanOpenLibrary::ScanNodes() {
    std::vector<int> found;
    if (CheckBoard(kBoardHandle, true) != VxResult::Ok) return std::nullopt;
    std::vector<std::unique_ptr<Transfer>> transfers;
    for (int n = 1; n <= kMaxNodeId; ++n) {
        const auto node = static_cast<std::uint8_t>(n);
        // Constructing a Transfer first waits for any running transfer with that node to end.
        transfers.push_back(std::make_unique<Transfer>(*this, node, 0x1000, 0));
        // The transport holds back while the adapter's queue is full.
        if (!Send(SdoFrame(node, 0x40, 0x1000, 0))) return std::nullopt;
    }
    const Duration deadline = clock_.Now() + options_.searchTimeout;
    for (auto& t : transfers) {
        CanFrame a;
        // Nodes are awaited in order against the one deadline; once it has passed, the remaining
        // nodes count only if their answer is already queued.
        if (t->Await(deadline, a) != Exchange::Answered) continue;
        found.push_back(t->Node());
        // A node that began a segmented answer is told to stop.
        if (ScsOf(a) == kScsUploadInitiate && !(a.data[0] & 0x02))
            t->Abort(SdoAbort::GeneralError, VxResult::SdoFailed);
    }
    return found;
}

std::int16_t CanOpenLibrary::VX_CreatePDO(std::uint16_t board, std::uint8_t node,
                                          std::uint8_t pdoNumber, std::uint8_t direction,
                                          std::uint8_t, std::uint8_t length, std::uint8_t,
                                          std::uint32_t cobId, std::uint8_t) {
    if (auto r = CheckBoard(board, false)) return r;
    // direction 0 is a PDO this side receives, 1 one it sends; the COB-ID must be a nonzero 11-bit
    // identifier.
    if (!IsNodeId(node) || pdoNumber == 0 || direction > 1 || cobId == 0 ||
        cobId > cob::StandardIdMask) {
        tlsLastError =
            "CAN: invalid PDO " + std::to_string(pdoNumber) + " of node " + std::to_string(node);
        return VxResult::InvalidArgument;
    }
    // A CAN frame carries at most 8 bytes.
    const auto len = static_cast<std::uint8_t>(std::min<int>(length, 8));
    const PdoKey key{node, pdoNumber};
    std::lock_guard g(stateMutex_);
    if (direction == 0) {
        // Creating a PDO again moves it to its new COB-ID.
        std::erase_if(rxPdos_, [&](const auto& e) { return e.second.key == key; });
        // Dispatch looks received PDOs up by COB-ID, so a second PDO created on the same COB-ID
        // replaces the first.
        rxPdos_[cobId] = RxPdo{key, len};
    } else {
        // A send PDO keeps its COB-ID and length per node and number; creating it again overwrites
        // both.
        txPdos_[key] = TxPdo{cobId, len};
    }
    return VxResult::Ok;
}

std::int16_t CanOpenLibrary::VX_WritePDO(std::uint16_t board, std::uint8_t node,
                                         std::uint8_t pdoNumber,
                                         const std::array<std::uint8_t, 8>& data) {
    if (auto r = CheckBoard(board, true)) return r;
    // The entry is copied out so the frame is sent without holding stateMutex_.
    TxPdo tx;
    {
        std::lock_guard g(stateMutex_);
        auto it = txPdos_.find(PdoKey{node, pdoNumber});
        if (it == txPdos_.end()) {
            tlsLastError = "CAN: PDO " + std::to_string(pdoNumber) + " of node " +
                           std::to_string(node) + " not created for sending";
            return VxResult::UnknownPdo;
        }
        tx = it->second;
    }
    // Only the created length is sent; bytes of data past it are ignored.
    const CanFrame f = CanFrame::Make(tx.cobId, std::span(data.data(), tx.length));
    return Send(f) ? VxResult::Ok : VxResult::TransportError;
}

// Pops the oldest received PDO and returns QueueEmpty when none is left, so a callback drains the
// queue by calling until then.
std::int16_t CanOpenLibrary::VX_ReadPDOEx(std::uint16_t board, std::uint8_t& node,
                                          std::uint8_t& pdoNumber, std::uint8_t& length,
                                          std::array<std::uint8_t, 8>& data, double& timeStamp) {
    if (auto r = CheckBoard(board, false)) return r;
    std::lock_guard g(queueMutex_);
    if (pdos_.empty()) return VxResult::QueueEmpty;
    const ReceivedPdo& p = pdos_.front();
    node = p.node;
    pdoNumber = p.pdo;
    length = p.length;
    data = p.data;
    // timeStamp is the clock's time in seconds when Dispatch saw the frame, on the same scale as
    // VX_TimeStamp.
    timeStamp = p.time;
    pdos_.pop_front();
    return VxResult::Ok;
}

std::int16_t CanOpenLibrary::VX_GetEmergencyObj(std::uint16_t board, std::uint8_t& node,
                                                std::uint16_t& errorCode, std::uint8_t& errorByte,
                                                std::array<std::uint8_t, 5>& data) {
    if (auto r = CheckBoard(board, false)) return r;
    std::lock_guard g(queueMutex_);
    if (emergencies_.empty()) return VxResult::QueueEmpty;
    const Emergency& e = emergencies_.front();
    node = e.node;
    errorCode = e.code;
    errorByte = e.byte;
    data = e.data;
    emergencies_.pop_front();
    return VxResult::Ok;
}

// a is the event kind; b, c and d are as PushEvent stored them, for a state change the node, the
// new state and the old state.
std::int16_t CanOpenLibrary::VX_GetEvent(std::uint16_t board, std::uint8_t& a, std::uint8_t& b,
                                         std::uint8_t& c, std::uint8_t& d) {
    if (auto r = CheckBoard(board, false)) return r;
    std::lock_guard g(queueMutex_);
    if (events_.empty()) return VxResult::QueueEmpty;
    const auto& e = events_.front();
    a = e[0];
    b = e[1];
    c = e[2];
    d = e[3];
    events_.pop_front();
    return VxResult::Ok;
}

std::int16_t CanOpenLibrary::VX_CheckSync(std::uint16_t board) {
    if (auto r = CheckBoard(board, false)) return r;
    std::lock_guard g(queueMutex_);
    if (syncs_.empty()) return VxResult::QueueEmpty;
    // A sync entry carries its time, but only its presence is reported.
    syncs_.pop_front();
    return VxResult::Ok;
}

double CanOpenLibrary::VX_TimeStamp() {
    return Seconds(clock_.Now());
}

void CanOpenLibrary::VX_ReleaseBoard(std::uint16_t board) {
    if (board != kBoardHandle) return;
    // callbackThreadId_ holds an id only while the callback loop runs, so this detects a call made
    // from inside a callback.
    if (callbackThreadId_.load() == std::this_thread::get_id()) {
        // Joining the callback thread from itself would never end.
        status_.ShowStatus(StatusLevel::Error,
                           "CAN: VX_ReleaseBoard called from a callback; the board stays open");
        tlsLastError = "CAN: VX_ReleaseBoard called from a callback";
        return;
    }
    // The threads are stopped before stateMutex_ is taken here, because Dispatch takes that lock
    // and joining while holding it could wait forever.
    StopThreads();
    std::lock_guard g(stateMutex_);
    // A second release, or one without an open board, ends here after stopping any threads.
    if (!boardOpen_) return;
    transport_->Close();
    boardOpen_ = false;
    registered_.fill(false);
    rxPdos_.clear();
    txPdos_.clear();
    for (auto& s : lastState_) s.store(NetEvent::UnknownState);
    std::lock_guard q(queueMutex_);
    pdos_.clear();
    emergencies_.clear();
    events_.clear();
    syncs_.clear();
    pending_ = 0;
    // The callbacks are dropped as well, so a board opened later must define them again.
    onPdo_ = onEmergency_ = onEvent_ = onSync_ = nullptr;
}

void CanOpenLibrary::StopThreads() {
    // The thread objects are moved out under the lock and joined outside it, since the threads
    // themselves take stateMutex_.
    std::unique_ptr<WorkerThread> rx, cb;
    {
        std::lock_guard g(stateMutex_);
        rx = std::move(receiveThread_);
        cb = std::move(callbackThread_);
        interfaceUp_.store(false);
    }
    // Clearing the receiver first means a transport that delivers directly no longer calls
    // Dispatch.
    if (transport_) transport_->SetReceiver(nullptr);
    if (rx) {
        rx->RequestStop();
        // RequestStop comes before Interrupt, so when Receive returns, the loop's check already
        // sees the stop.
        transport_->Interrupt();
        rx->Join();
    }
    if (cb) {
        {
            std::lock_guard q(queueMutex_);
            // stopCallbacks_ is set under queueMutex_, the lock the callback loop waits with, so
            // the wakeup cannot be missed.
            stopCallbacks_ = true;
            clock_.Notify(queueCv_);
        }
        cb->Join();
    }
}

// The receive thread: reads frames until stopped. A failing transport (an
// interface taken down) is reported once and reopened every
// kReopenPause until it answers again.
void CanOpenLibrary::ReceiveLoop(WorkerThread& self) {
    // interrupted limits each outage to one error report and one ReceiveStopped event, however
    // many reopen attempts fail.
    bool interrupted = false;
    while (!self.StopRequested()) {
        std::optional<CanFrame> frame;
        try {
            frame = transport_->Receive();
        } catch (const CanTransportError& e) {
            if (!interrupted) {
                status_.ShowStatus(StatusLevel::Error, std::string("CAN receive interrupted: ") +
                                                           e.what() + "; reopening");
                PushEvent(NetEvent::ReceiveStopped, 0, 0, 0);
                interrupted = true;
            }
            // A true result means a stop was requested during the pause, which ends the thread
            // instead of reopening.
            if (self.WaitForStop(kReopenPause)) return;
            try {
                transport_->Close();
                transport_->Open();
            } catch (const CanTransportError&) {
                // Still away; the next pass tries again.
            }
            continue;
        }
        // An empty result just loops back to check for a stop.
        if (!frame) continue;
        // The first frame after an outage reports the recovery.
        if (interrupted) {
            interrupted = false;
            status_.ShowStatus(StatusLevel::Warning,
                               "CAN receive resumed on " + transport_->Name());
            PushEvent(NetEvent::ReceiveResumed, 0, 0, 0);
        }
        Dispatch(*frame);
    }
}

void CanOpenLibrary::ReportBusState(CanBusState state) {
    const std::string bus = "CAN " + transport_->Name() + ": ";
    switch (state) {
        case CanBusState::BusOff:
            status_.ShowStatus(StatusLevel::Error,
                               bus +
                                   "bus-off: the adapter has left the bus after too many "
                                   "errors (wiring, termination, bit rate?)");
            break;
        case CanBusState::ErrorPassive:
            status_.ShowStatus(StatusLevel::Warning,
                               bus +
                                   "error-passive: many errors on the bus (wiring, "
                                   "termination, bit rate?)");
            break;
        case CanBusState::ErrorActive:
            status_.ShowStatus(StatusLevel::Warning, bus + "error-active again");
            break;
        case CanBusState::None:
            return;
    }
    // The event's second byte is the CanBusState value.
    PushEvent(NetEvent::BusState, static_cast<std::uint8_t>(state), 0, 0);
}

// On a full queue the oldest entry is dropped and a QueueOverflow event names the queue. An
// overflow of the event queue itself reports nothing, and the report is skipped when the event
// queue is full too, so adding it never drops another event.
template <class Q, class T>
void CanOpenLibrary::PushBounded(Q& queue, T&& entry, std::uint8_t queueNumber, unsigned flag) {
    // queueMutex_ held.
    if (queue.size() >= options_.queueLimit) {
        queue.pop_front();
        if (queueNumber != NetEvent::EventQueue && events_.size() < options_.queueLimit) {
            events_.push_back({NetEvent::QueueOverflow, queueNumber, 0, 0});
            pending_ |= kPendingEvent;
        }
    }
    queue.push_back(std::forward<T>(entry));
    // The flag tells the callback thread which queue grew, and the notify wakes it.
    pending_ |= flag;
    clock_.Notify(queueCv_);
}

void CanOpenLibrary::PushEvent(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    std::lock_guard g(queueMutex_);
    PushBounded(events_, std::array<std::uint8_t, 4>{a, b, c, d}, NetEvent::EventQueue,
                kPendingEvent);
}

// Called on the receive thread, or on the thread that put the frame on the bus
// for a transport that delivers directly (serialised by it); must not block.
void CanOpenLibrary::Dispatch(const CanFrame& frame) {
    if (frame.busState != CanBusState::None) {
        ReportBusState(frame.busState);
        return;
    }
    // Only standard data frames are routed; extended and remote frames are dropped.
    if (frame.extended || frame.rtr) return;
    // The time is taken once per frame and stored with PDOs and syncs.
    const double now = Seconds(clock_.Now());
    const std::uint32_t id = frame.id;
    {
        std::unique_lock g(stateMutex_);
        // PDOs are checked first, so a PDO created on a COB-ID that sync, an emergency, SDO or
        // heartbeat also use takes that frame.
        auto it = rxPdos_.find(id);
        if (it != rxPdos_.end()) {
            const PdoKey key = it->second.key;
            // stateMutex_ is released before queueMutex_ is taken, so this path never holds both
            // at once.
            g.unlock();
            // A short PDO leaves zeros, never stale bytes, past its length.
            ReceivedPdo p{key.node, key.pdo, std::min<std::uint8_t>(frame.dlc, 8), {}, now};
            std::copy_n(frame.data.begin(), p.length, p.data.begin());
            std::lock_guard q(queueMutex_);
            PushBounded(pdos_, p, NetEvent::PdoQueue, kPendingPdo);
            return;
        }
    }
    if (id == cob::Sync) {
        std::lock_guard q(queueMutex_);
        PushBounded(syncs_, now, NetEvent::SyncQueue, kPendingSync);
    } else if (id > cob::EmcyBase && id <= cob::EmcyBase + kMaxNodeId) {
        // Emergency layout: the error code in bytes 0-1, the error register in byte 2 and five
        // further bytes from 3 to 7.
        Emergency e{static_cast<std::uint8_t>(id - cob::EmcyBase),
                    GetU16(frame.data, 0),
                    frame.data[2],
                    {}};
        std::copy_n(frame.data.begin() + 3, 5, e.data.begin());
        std::lock_guard q(queueMutex_);
        PushBounded(emergencies_, e, NetEvent::EmergencyQueue, kPendingEmergency);
    } else if (id > cob::SdoTxBase && id <= cob::SdoTxBase + kMaxNodeId) {
        SdoChannel& ch = channels_[id - cob::SdoTxBase];
        std::lock_guard g(ch.mutex);
        if (!ch.active) return;  // nobody asked: a late answer
        // The answer waits in the channel until the transfer's Await takes it.
        ch.answers.push_back(frame);
        clock_.Notify(ch.cv);
    } else if (id > cob::NmtErrorControlBase && id <= cob::NmtErrorControlBase + kMaxNodeId &&
               frame.dlc >= 1) {
        // Heartbeat and boot-up frames hold the state in byte 0, with bit 7 masked off.
        const auto node = static_cast<std::uint8_t>(id - cob::NmtErrorControlBase);
        const auto state = static_cast<std::uint8_t>(frame.data[0] & 0x7F);
        if (state == static_cast<std::uint8_t>(NmtState::BootUp)) {
            // After boot-up a node is pre-operational.
            lastState_[node].store(static_cast<std::uint8_t>(NmtState::PreOperational));
            PushEvent(NetEvent::BootUp, node, 0, 0);
        } else {
            // exchange stores the new state and returns the old one in one step, so an unchanged
            // heartbeat pushes no event.
            const std::uint8_t old = lastState_[node].exchange(state);
            // Event bytes: kind, node, new state, old state; a node's first heartbeat reports
            // UnknownState as the old one.
            if (old != state) PushEvent(NetEvent::StateChanged, node, state, old);
        }
    }
}

// The callback thread: waits for something queued, then calls the callbacks
// of the queues that grew, outside the queue lock so they can drain them.
void CanOpenLibrary::CallbackLoop() {
    callbackThreadId_.store(std::this_thread::get_id());
    // Each pending bit is paired with the member holding its callback, in the order the callbacks
    // are called: PDO, emergency, event, sync.
    const std::pair<unsigned, VxCallback CanOpenLibrary::*> kinds[] = {
        {kPendingPdo, &CanOpenLibrary::onPdo_},
        {kPendingEmergency, &CanOpenLibrary::onEmergency_},
        {kPendingEvent, &CanOpenLibrary::onEvent_},
        {kPendingSync, &CanOpenLibrary::onSync_},
    };
    static const char* const names[] = {"PDO", "emergency", "network event", "sync"};
    for (;;) {
        unsigned flags;
        std::array<VxCallback, 4> calls;
        {
            // Woken by PushBounded, VX_DefineCallbacks or StopThreads.
            std::unique_lock q(queueMutex_);
            while (!stopCallbacks_ && pending_ == 0) clock_.WaitUntil(q, queueCv_, kNoDeadline);
            // A stop wins over pending entries: anything still queued is not announced.
            if (stopCallbacks_) break;
            // All pending bits are taken at once, so several pushes to one queue give one call,
            // and the callback must drain that queue itself.
            flags = pending_;
            pending_ = 0;
            // The callbacks are copied under the lock, so VX_DefineCallbacks can replace them
            // while these copies run.
            for (int i = 0; i < 4; ++i)
                if (flags & kinds[i].first) calls[i] = this->*kinds[i].second;
        }
        for (int i = 0; i < 4; ++i) {
            if (!calls[i]) continue;
            // One failing callback is reported and the others keep running.
            try {
                calls[i]();
            } catch (const std::exception& e) {
                status_.ShowStatus(StatusLevel::Error, std::string("Exception: ") + e.what() +
                                                           " (CAN " + names[i] + " callback)");
            } catch (...) {
                status_.ShowStatus(
                    StatusLevel::Error,
                    std::string("Exception: unknown error (CAN ") + names[i] + " callback)");
            }
        }
    }
    // Once the loop has ended, VX_ReleaseBoard no longer treats this thread as the callback
    // thread.
    callbackThreadId_.store(std::thread::id{});
}

}  // namespace vsm::can
