/*
 * Simulates a CANopen node on a virtual bus: an object dictionary served through an SDO server,
 * NMT state handling, boot-up and heartbeat messages, PDOs, emergencies, and timers that the bus
 * drives through NextDue and OnTime. Incoming frames arrive at OnFrame, which routes them to the
 * NMT, SDO, SYNC or RPDO handlers, or else to OnOtherFrame. While attached, the node locks the
 * bus's recursive mutex, so node and bus share one lock. Test hooks inject SDO and PDO faults,
 * silence the node, and record aborts and request counts.
 */
#include "sim/CanOpenNode.h"

#include <algorithm>

namespace vsm::sim {

using can::GetU16;
using can::GetU32;
using can::PutU16;
using can::PutU32;
using can::cob::EmcyBase;
using can::cob::NmtErrorControlBase;
using can::cob::SdoRxBase;
using can::cob::SdoTxBase;

namespace {
constexpr std::uint8_t kAbortCommand = 0x80;
// An answer no CiA 301 command specifier uses.
constexpr std::uint8_t kGarbledCommand = 0xE0;
// Bit 31 of a PDO COB-ID marks the PDO as not valid.
constexpr std::uint32_t kCobIdInvalid = 0x80000000u;
}  // namespace

CanOpenNode::CanOpenNode(std::uint8_t nodeId) : nodeId_(nodeId) {
    od_.AddValue(0x1000, 0, DataType::U32, Access::ReadOnly, 0u);   // device type
    od_.AddValue(0x1001, 0, DataType::U8, Access::ReadOnly, 0u);    // error register
    od_.AddValue(0x1017, 0, DataType::U16, Access::ReadWrite, 0u);  // producer heartbeat, ms
    // The heartbeat restart is deferred until the write request has been served and answered, and
    // RestartHeartbeat then reads the period from the dictionary.
    od_.OnWrite(0x1017, 0, [this](std::span<const std::uint8_t>) {
        AfterAnswer([this] { RestartHeartbeat(); });
        return SdoAbort::None;
    });
    // Sub-index 0 of the identity object gives its highest sub-index, which matches the four
    // entries added below.
    od_.AddValue(0x1018, 0, DataType::U8, Access::Const, 4u);  // identity object
    for (std::uint8_t s = 1; s <= 4; ++s)
        od_.AddValue(0x1018, s, DataType::U32, Access::ReadOnly, 0u);
}

CanOpenNode::~CanOpenNode() {
    Detach();
}

std::unique_lock<std::recursive_mutex> CanOpenNode::Guard() const {
    // While attached, the node takes the bus's lock, so node calls and bus dispatch share one
    // recursive mutex; a detached node uses its own mutex.
    if (bus_ != nullptr) return bus_->Lock();
    return std::unique_lock<std::recursive_mutex>(ownMutex_);
}

void CanOpenNode::AttachTo(can::VirtualCanBus& bus) {
    // PowerOn runs under this same lock, which Guard re-enters because the mutex is recursive.
    // bus_ is set first, so the boot-up frame goes out on this bus.
    auto g = bus.Lock();
    bus_ = &bus;
    bus.Attach(*this);
    PowerOn();
}

void CanOpenNode::Detach() {
    // Detaching does not power the node off; its state and timers stay.
    if (bus_ == nullptr) return;
    auto g = bus_->Lock();
    bus_->Detach(*this);
    bus_ = nullptr;
}

Duration CanOpenNode::Now() const {
    // A detached node has no clock and reads time zero, so a timer started then falls due at its
    // first offset from zero.
    return bus_ != nullptr ? bus_->GetClock().Now() : Duration{};
}

NmtState CanOpenNode::State() const {
    auto g = Guard();
    return state_;
}

void CanOpenNode::PowerOn() {
    auto g = Guard();
    powered_ = true;
    Boot();
}

void CanOpenNode::PowerOff() {
    auto g = Guard();
    powered_ = false;
    // Closes any open SDO transfer and stops the heartbeat. Other timers stay, but NextDue and
    // OnTime ignore them while powered_ is false.
    transfer_ = {};
    if (heartbeatTimer_ != 0) StopTimer(heartbeatTimer_);
    heartbeatTimer_ = 0;
    // Transmit is already gated by powered_, so no frame announces this state; only OnStateChanged
    // sees it.
    SetState(NmtState::BootUp);
}

void CanOpenNode::Boot() {
    transfer_ = {};
    // Set directly rather than through SetState, so OnStateChanged is not called for BootUp. The
    // following SetState to PreOperational always differs from BootUp and so always reports.
    state_ = NmtState::BootUp;
    OnBoot();
    // The boot-up message is one zero byte on the node's error-control COB-ID, sent after OnBoot
    // has run.
    Transmit(CanFrame::Make(NmtErrorControlBase + nodeId_, {0x00}));
    SetState(NmtState::PreOperational);
    RestartHeartbeat();
}

void CanOpenNode::SetState(NmtState state) {
    if (state == state_) return;
    state_ = state;
    // Leaving both Operational and PreOperational ends any open SDO transfer.
    if (state != NmtState::Operational && state != NmtState::PreOperational) transfer_ = {};
    OnStateChanged(state);
}

void CanOpenNode::RestartHeartbeat() {
    if (heartbeatTimer_ != 0) StopTimer(heartbeatTimer_);
    heartbeatTimer_ = 0;
    // The period is read from object 0x1017 each time, so writing 0 there stops the heartbeat.
    const auto ms = od_.Get<std::uint16_t>(0x1017, 0);
    if (!powered_ || ms == 0) return;
    const Duration period = Milliseconds(ms);
    // The first beat comes one period after the start, then one every period; each beat carries,
    // as its one byte, the state at the time it is sent.
    heartbeatTimer_ = StartTimer(period, period, [this](Duration) {
        Transmit(
            CanFrame::Make(NmtErrorControlBase + nodeId_, {static_cast<std::uint8_t>(state_)}));
    });
}

void CanOpenNode::Transmit(const CanFrame& frame) {
    // Every outgoing frame passes through here. Nothing is sent while the node is detached,
    // unpowered or silent, and the bus is given the node as sender.
    if (bus_ != nullptr && powered_ && !silent_) bus_->Transmit(frame, this);
}

int CanOpenNode::StartTimer(Duration first, Duration period, std::function<void(Duration)> fn) {
    auto g = Guard();
    const int id = nextTimer_++;
    timers_[id] = Timer{Now() + first, period, std::move(fn)};
    // The bus is notified so it can recompute when the next timer falls due.
    if (bus_ != nullptr) bus_->Reschedule();
    return id;
}

void CanOpenNode::StopTimer(int id) {
    auto g = Guard();
    timers_.erase(id);
}

Duration CanOpenNode::NextDue() const {
    Duration due = Duration::max();
    if (!powered_) return due;
    for (const auto& [id, t] : timers_) due = std::min(due, t.due);
    return due;
}

void CanOpenNode::OnTime(Duration now) {
    if (!powered_) return;
    std::vector<int> due;
    // Due ids are collected first because a callback may start or stop timers, which would break
    // an iteration over timers_.
    for (const auto& [id, t] : timers_)
        if (t.due <= now) due.push_back(id);
    for (int id : due) {
        auto it = timers_.find(id);
        if (it == timers_.end()) continue;
        auto fn = it->second.fn;  // the call may stop or replace this timer
        fn(now);
        // Looked up again because the callback may have erased the entry.
        it = timers_.find(id);
        if (it == timers_.end()) continue;
        Timer& t = it->second;
        // A period of zero or less marks a one-shot timer, which is removed after its call.
        if (t.period <= Duration::zero()) {
            timers_.erase(it);
        } else if (t.due <= now) {
            // Skips periods that passed unserved, so a timer fires at most once per OnTime call.
            // With integral ticks, due 100 ms, period 50 ms and now 230 ms give missed 2, and due
            // moves to 250 ms.
            const auto missed = (now - t.due) / t.period;
            t.due += t.period * (missed + 1);
        }
    }
}

void CanOpenNode::OnFrame(const CanFrame& frame, Duration now) {
    // Extended-ID and RTR frames are ignored, as is every frame while the node is unpowered or
    // silent.
    if (!powered_ || silent_ || frame.extended || frame.rtr) return;
    if (frame.id == can::cob::Nmt) {
        HandleNmt(frame);
    } else if (frame.id == SdoRxBase + nodeId_) {
        // In Stopped, SDO requests get no answer at all.
        if (state_ != NmtState::Stopped) HandleSdo(frame);
    } else if (frame.id == can::cob::Sync) {
        if (state_ == NmtState::Operational || state_ == NmtState::PreOperational) OnSync(now);
    } else {
        // RPDOs are matched by the COB-ID currently stored in their 0x1400 communication object,
        // so an SDO write there moves the PDO. A match outside Operational is swallowed rather
        // than passed to OnOtherFrame.
        for (const auto& [n, rpdo] : rpdos_) {
            const auto cob = od_.Get<std::uint32_t>(static_cast<std::uint16_t>(0x1400 + n - 1), 1);
            if ((cob & kCobIdInvalid) == 0 && (cob & can::cob::StandardIdMask) == frame.id) {
                if (state_ == NmtState::Operational) rpdo.handler(frame.Payload(), now);
                return;
            }
        }
        OnOtherFrame(frame, now);
    }
}

void CanOpenNode::HandleNmt(const CanFrame& frame) {
    // The NMT frame needs a command byte and a target-node byte; target 0 addresses every node,
    // and unknown commands match no case.
    if (frame.dlc < 2) return;
    const std::uint8_t target = frame.data[1];
    if (target != 0 && target != nodeId_) return;
    switch (static_cast<can::NmtCommand>(frame.data[0])) {
        case can::NmtCommand::Start:
            SetState(NmtState::Operational);
            break;
        case can::NmtCommand::Stop:
            SetState(NmtState::Stopped);
            break;
        case can::NmtCommand::EnterPreOperational:
            SetState(NmtState::PreOperational);
            break;
        // ResetNode first lets the application reset, then reboots like ResetCommunication; both
        // send a fresh boot-up message and restart the heartbeat.
        case can::NmtCommand::ResetNode:
            OnResetApplication();
            Boot();
            break;
        case can::NmtCommand::ResetCommunication:
            Boot();
            break;
    }
}

void CanOpenNode::HandleSdo(const CanFrame& frame) {
    // Counted before serving, so requests answered with silence or an abort count too.
    ++sdoRequests_;
    ServeSdo(frame);
    // The deferred actions are moved out before they run, so any action they queue waits for the
    // next request.
    auto after = std::move(afterAnswer_);
    afterAnswer_.clear();
    for (auto& fn : after) fn();
}

void CanOpenNode::SendSdo(std::array<std::uint8_t, 8> data) {
    CanFrame f;
    f.id = SdoTxBase + nodeId_;
    f.dlc = 8;
    f.data = data;
    Transmit(f);
}

void CanOpenNode::SendAbort(std::uint16_t index, std::uint8_t sub, SdoAbort code) {
    // An abort frame has command byte 0x80, then the object's index and sub-index, then the 32-bit
    // abort code in bytes 4..7; it always ends the open transfer.
    std::array<std::uint8_t, 8> d{kAbortCommand};
    PutU16(d, 1, index);
    d[3] = sub;
    PutU32(d, 4, static_cast<std::uint32_t>(code));
    transfer_ = {};
    SendSdo(d);
}

std::optional<SdoFault> CanOpenNode::MatchSdoFault(std::uint16_t index, std::uint8_t sub,
                                                   int segment) {
    // The first entry that matches on index, sub-index and segment decides.
    for (auto it = sdoFaults_.begin(); it != sdoFaults_.end(); ++it) {
        if (it->index && *it->index != index) continue;
        if (it->subindex && *it->subindex != sub) continue;
        if (it->atSegment != segment) continue;
        // Each skip lets one matching request pass without a fault. With skip 1 and times 2, the
        // first match passes, the next two are faulted, and the entry is removed; times 0 keeps
        // the entry forever.
        if (it->skip > 0) {
            --it->skip;
            return std::nullopt;
        }
        // Copied before a possible erase, which would invalidate `it`.
        SdoFault f = *it;
        if (it->times > 0 && --it->times == 0) sdoFaults_.erase(it);
        return f;
    }
    return std::nullopt;
}

// The SDO server (CiA 301 7.2.4.3). One transfer at a time; a new initiate
// request ends any transfer left open.
void CanOpenNode::ServeSdo(const CanFrame& req) {
    const std::uint8_t cmd = req.data[0];
    // An abort from the client is recorded and closes the transfer, with no answer.
    if (cmd == kAbortCommand) {
        lastAbort_ = GetU32(req.data, 4);
        transfer_ = {};
        return;
    }
    // The top three bits are the client command specifier: 0 download segment, 1 initiate
    // download, 2 initiate upload, 3 upload segment, 5 and 6 block transfers.
    const int ccs = cmd >> 5;
    const bool initiate = ccs == 1 || ccs == 2;
    // Initiate requests (block ones too) carry the object; segments do not.
    const bool carriesObject = initiate || ccs == 5 || ccs == 6;
    const std::uint16_t index = carriesObject ? GetU16(req.data, 1) : transfer_.index;
    const std::uint8_t sub = carriesObject ? req.data[3] : transfer_.sub;
    // An initiate drops any transfer left open; segments rely on `transfer_` for index, sub-index,
    // toggle and data.
    if (initiate) transfer_ = {};
    bool badToggle = false;

    // Segments are numbered 1, 2, ... within a transfer so that a fault can target a given one;
    // initiate requests count as segment 0.
    const int segment = initiate ? 0 : transfer_.segment + 1;
    if (auto fault = MatchSdoFault(index, sub, segment)) {
        switch (fault->kind) {
            case SdoFault::Kind::NoAnswer:
                return;
            case SdoFault::Kind::Abort:
                SendAbort(index, sub, static_cast<SdoAbort>(fault->abortCode));
                return;
            case SdoFault::Kind::Garble:
                transfer_ = {};
                SendSdo({kGarbledCommand, 0, 0, 0, 0, 0, 0, 0});
                return;
            case SdoFault::Kind::BadToggle:
                // The request is served normally, but the answer carries the wrong toggle bit
                // while the node's own toggle advances as usual.
                badToggle = true;
                break;
        }
    }

    std::array<std::uint8_t, 8> d{};
    switch (ccs) {
        case 2: {  // initiate upload
            Bytes value;
            if (SdoAbort a = od_.Read(index, sub, value); a != SdoAbort::None)
                return SendAbort(index, sub, a);
            PutU16(d, 1, index);
            d[3] = sub;
            // Values of 1 to 4 bytes go expedited, with bits 2..3 giving the unused bytes, so a
            // 2-byte value answers 0x43 | 2 << 2 = 0x4B. An empty or longer value starts a
            // segmented upload, with its size in bytes 4..7.
            if (!value.empty() && value.size() <= 4) {
                d[0] = static_cast<std::uint8_t>(0x43 | (4 - value.size()) << 2);
                std::copy(value.begin(), value.end(), d.begin() + 4);
            } else {
                d[0] = 0x41;
                PutU32(d, 4, static_cast<std::uint32_t>(value.size()));
                transfer_.mode = Transfer::Mode::Upload;
                transfer_.index = index;
                transfer_.sub = sub;
                transfer_.data = std::move(value);
            }
            return SendSdo(d);
        }
        case 3: {  // upload segment
            if (transfer_.mode != Transfer::Mode::Upload)
                return SendAbort(index, sub, SdoAbort::UnknownCommand);
            const std::uint8_t toggle = (cmd >> 4) & 1;
            if (toggle != transfer_.toggle) return SendAbort(index, sub, SdoAbort::ToggleBit);
            // A segment carries up to seven bytes. A 10-byte value goes as 7 bytes, then 3, and
            // the second segment's command byte has n = 4 in bits 1..3 and the last bit set.
            const std::size_t n =
                std::min<std::size_t>(7, transfer_.data.size() - transfer_.offset);
            const bool last = transfer_.offset + n == transfer_.data.size();
            d[0] = static_cast<std::uint8_t>((toggle ^ (badToggle ? 1 : 0)) << 4 | (7 - n) << 1 |
                                             (last ? 1 : 0));
            std::copy_n(transfer_.data.begin() + static_cast<std::ptrdiff_t>(transfer_.offset), n,
                        d.begin() + 1);
            transfer_.offset += n;
            transfer_.toggle ^= 1;
            transfer_.segment = segment;
            // The transfer closes with the last segment, so a further upload-segment request is
            // aborted as an unknown command.
            if (last) transfer_ = {};
            return SendSdo(d);
        }
        case 1: {  // initiate download
            // Bit 1 marks expedited and bit 0 marks a size indication; with both set, bits 2..3
            // give the unused bytes, so 0x2B writes 2 bytes.
            const bool expedited = cmd & 0x02;
            const bool sized = cmd & 0x01;
            PutU16(d, 1, index);
            d[3] = sub;
            d[0] = 0x60;
            if (expedited) {
                const std::size_t n = sized ? 4 - ((cmd >> 2) & 3) : 4;
                if (SdoAbort a = od_.Write(index, sub, std::span(req.data).subspan(4, n));
                    a != SdoAbort::None)
                    return SendAbort(index, sub, a);
                return SendSdo(d);
            }
            std::optional<std::size_t> size;
            // A segmented download may announce its size; without one, CheckWrite gets nullopt and
            // the segments are never checked against a size.
            if (sized) size = GetU32(req.data, 4);
            if (SdoAbort a = od_.CheckWrite(index, sub, size); a != SdoAbort::None)
                return SendAbort(index, sub, a);
            transfer_.mode = Transfer::Mode::Download;
            transfer_.index = index;
            transfer_.sub = sub;
            if (size) transfer_.size = static_cast<std::uint32_t>(*size);
            return SendSdo(d);
        }
        case 0: {  // download segment
            if (transfer_.mode != Transfer::Mode::Download)
                return SendAbort(index, sub, SdoAbort::UnknownCommand);
            const std::uint8_t toggle = (cmd >> 4) & 1;
            if (toggle != transfer_.toggle) return SendAbort(index, sub, SdoAbort::ToggleBit);
            // Bits 1..3 give how many of the seven data bytes are unused.
            const std::size_t n = 7 - ((cmd >> 1) & 7);
            transfer_.data.insert(transfer_.data.end(), req.data.begin() + 1,
                                  req.data.begin() + 1 + static_cast<std::ptrdiff_t>(n));
            transfer_.segment = segment;
            // A running total past the announced size aborts at once; a total that falls short is
            // found only at the last segment.
            if (transfer_.size && transfer_.data.size() > *transfer_.size)
                return SendAbort(index, sub, SdoAbort::LengthTooHigh);
            if (cmd & 0x01) {
                if (transfer_.size && transfer_.data.size() != *transfer_.size)
                    return SendAbort(index, sub, SdoAbort::LengthTooLow);
                // The transfer is closed before the dictionary write, so a failed write aborts
                // with no transfer left open. The toggle flips only for segments that are not the
                // last.
                const Bytes data = std::move(transfer_.data);
                transfer_ = {};
                if (SdoAbort a = od_.Write(index, sub, data); a != SdoAbort::None)
                    return SendAbort(index, sub, a);
            } else {
                transfer_.toggle ^= 1;
            }
            // The answer echoes the request's toggle, flipped under a BadToggle fault.
            d[0] = static_cast<std::uint8_t>(0x20 | (toggle ^ (badToggle ? 1 : 0)) << 4);
            return SendSdo(d);
        }
        default:
            return SendAbort(index, sub, SdoAbort::UnknownCommand);
    }
}

void CanOpenNode::DefineTpdo(int n, std::uint32_t cobId, std::uint8_t transmissionType) {
    auto g = Guard();
    // PDO n's communication object is 0x1800 + n - 1, so TPDO 1 is 0x1800; sub-index 0 says two
    // entries follow.
    const auto index = static_cast<std::uint16_t>(0x1800 + n - 1);
    od_.AddValue(index, 0, DataType::U8, Access::Const, 2u);
    od_.AddValue(index, 1, DataType::U32, Access::ReadWrite, cobId);
    od_.AddValue(index, 2, DataType::U8, Access::ReadWrite, transmissionType);
}

void CanOpenNode::DefineRpdo(
    int n, std::uint32_t cobId,
    std::function<void(std::span<const std::uint8_t> data, Duration now)> handler) {
    auto g = Guard();
    const auto index = static_cast<std::uint16_t>(0x1400 + n - 1);
    od_.AddValue(index, 0, DataType::U8, Access::Const, 2u);
    od_.AddValue(index, 1, DataType::U32, Access::ReadWrite, cobId);
    od_.AddValue(index, 2, DataType::U8, Access::ReadWrite, 255u);
    // A later definition with the same n replaces the handler; the RPDO's object is 0x1400 + n -
    // 1.
    rpdos_[n] = Rpdo{n, std::move(handler)};
}

bool CanOpenNode::SendTpdo(int n, std::span<const std::uint8_t> data) {
    auto g = Guard();
    // Only an Operational, powered, non-silent node sends. The result is also false when the PDO
    // was never defined or its COB-ID is marked invalid.
    if (!powered_ || silent_ || state_ != NmtState::Operational) return false;
    const auto index = static_cast<std::uint16_t>(0x1800 + n - 1);
    if (!od_.Contains(index, 1)) return false;
    const auto cob = od_.Get<std::uint32_t>(index, 1);
    if (cob & kCobIdInvalid) return false;
    CanFrame f = CanFrame::Make(cob & can::cob::StandardIdMask, data);
    // Only the first fault that applies to this PDO is considered, and pdo 0 applies to every PDO.
    // If that fault still has skips, one is used up and the frame goes out unchanged.
    for (auto it = pdoFaults_.begin(); it != pdoFaults_.end(); ++it) {
        if (it->pdo != 0 && it->pdo != n) continue;
        if (it->skip > 0) {
            --it->skip;
            break;
        }
        const PdoFault fault = *it;
        if (it->times > 0 && --it->times == 0) pdoFaults_.erase(it);
        switch (fault.kind) {
            case PdoFault::Kind::Drop:
                return false;
            case PdoFault::Kind::Corrupt:
                // Corrupt inverts each byte up to dlc; Truncate shortens the frame to `length`
                // bytes and zeroes the rest.
                for (std::uint8_t i = 0; i < f.dlc; ++i)
                    f.data[i] = static_cast<std::uint8_t>(~f.data[i]);
                break;
            case PdoFault::Kind::Truncate:
                f.dlc = std::min(f.dlc, fault.length);
                std::fill(f.data.begin() + f.dlc, f.data.end(), 0);
                break;
        }
        break;
    }
    Transmit(f);
    // true means the frame, possibly corrupted or truncated, was handed to Transmit, which still
    // drops it while the node is detached.
    return true;
}

void CanOpenNode::SendEmergency(std::uint16_t code, std::uint8_t errorByte,
                                std::array<std::uint8_t, 5> data) {
    auto g = Guard();
    // Emergencies are sent only in Operational or PreOperational.
    if (state_ != NmtState::Operational && state_ != NmtState::PreOperational) return;
    CanFrame f;
    f.id = EmcyBase + nodeId_;
    f.dlc = 8;
    // The emergency frame holds the error code in bytes 0..1, the error byte at 2, and the five
    // given bytes at 3..7.
    PutU16(f.data, 0, code);
    f.data[2] = errorByte;
    std::copy(data.begin(), data.end(), f.data.begin() + 3);
    Transmit(f);
}

void CanOpenNode::InjectSdoFault(SdoFault fault) {
    auto g = Guard();
    sdoFaults_.push_back(fault);
}

void CanOpenNode::InjectPdoFault(PdoFault fault) {
    auto g = Guard();
    pdoFaults_.push_back(fault);
}

void CanOpenNode::ClearFaults() {
    auto g = Guard();
    sdoFaults_.clear();
    pdoFaults_.clear();
}

void CanOpenNode::SetSilent(bool silent) {
    auto g = Guard();
    silent_ = silent;
}

std::optional<std::uint32_t> CanOpenNode::LastAbortReceived() const {
    auto g = Guard();
    return lastAbort_;
}

int CanOpenNode::SdoRequestCount() const {
    auto g = Guard();
    return sdoRequests_;
}

}  // namespace vsm::sim
