/*
 * Implements the fake on one non-recursive mutex. Each VX_* entry point takes that lock and
 * accepts only board handle 1, and only while the board is open. It then applies any forced or
 * scripted result and updates the object table or a receive queue. Most of these calls also append
 * a Call record. The test-side setters fill the same state under the same lock. SDO hooks and the
 * callbacks in DeliverCallbacks run after the lock is released, so they may call back into the
 * fake without deadlocking.
 */
#include "canlib/testing/FakeCanLibrary.h"

#include <algorithm>

namespace vsm::can::testing {

// The clock is held by reference and must outlive the fake. It is read only by VX_TimeStamp, which
// takes no lock.
FakeCanLibrary::FakeCanLibrary(Clock& clock) : clock_(clock) {}

void FakeCanLibrary::SetObject(int node, std::uint16_t index, std::uint8_t sub, Bytes bytes) {
    std::lock_guard g(mutex_);
    // Replaces any earlier bytes for the key. A successful VX_WriteSDO replaces them the same way,
    // even with a different length.
    objects_[{node, index, sub}] = std::move(bytes);
}

void FakeCanLibrary::SetString(int node, std::uint16_t index, std::uint8_t sub,
                               std::string_view text) {
    // Stores no terminating zero, so the object is exactly as long as the text.
    SetObject(node, index, sub, Bytes(text.begin(), text.end()));
}

void FakeCanLibrary::RemoveObject(int node, std::uint16_t index, std::uint8_t sub) {
    std::lock_guard g(mutex_);
    // After removal, reads and writes of this key abort with NoObject. If the node has no other
    // object and no explicit presence, it also stops answering VX_SearchNode.
    objects_.erase({node, index, sub});
}

std::optional<FakeCanLibrary::Bytes> FakeCanLibrary::Object(int node, std::uint16_t index,
                                                            std::uint8_t sub) const {
    std::lock_guard g(mutex_);
    auto it = objects_.find({node, index, sub});
    if (it == objects_.end()) return std::nullopt;
    return it->second;
}

void FakeCanLibrary::FailSdo(int node, std::uint16_t index, std::uint8_t sub, std::int16_t result,
                             std::uint32_t abortCode, int times, Access access, int skip) {
    std::lock_guard g(mutex_);
    // Entries are appended, and TakeFailure scans them in this order. The first entry that matches
    // the key and access is the only one consulted on each access.
    failures_.push_back({{node, index, sub}, result, abortCode, times, access, skip});
}

void FakeCanLibrary::OnWrite(int node, std::uint16_t index, std::uint8_t sub, Hook hook) {
    std::lock_guard g(mutex_);
    // Keeps one hook per key and direction, so a second registration replaces the first.
    writeHooks_[{node, index, sub}] = std::move(hook);
}

void FakeCanLibrary::OnRead(int node, std::uint16_t index, std::uint8_t sub, Hook hook) {
    std::lock_guard g(mutex_);
    readHooks_[{node, index, sub}] = std::move(hook);
}

void FakeCanLibrary::SetNodePresent(int node, bool present) {
    std::lock_guard g(mutex_);
    // An explicit setting overrides the rule in VX_SearchNode that a node with any object is
    // present.
    present_[node] = present;
}

void FakeCanLibrary::SetResult(std::string_view call, std::int16_t result) {
    std::lock_guard g(mutex_);
    // forced_ uses std::less<>, so Forced can look up a string_view without building a
    // std::string. A forced result stays until it is set again.
    forced_[std::string(call)] = result;
}

// The caller holds the lock. A call that was never forced yields Ok.
std::int16_t FakeCanLibrary::Forced(std::string_view call) const {
    auto it = forced_.find(call);
    return it == forced_.end() ? VxResult::Ok : it->second;
}

void FakeCanLibrary::PushPdo(int node, int pdo, Bytes data, std::optional<double> timeStamp) {
    // Example: 3 data bytes give length 3, and bytes 3 to 7 stay zero from the value-initialised
    // array. Ten bytes give length 8, and only the first 8 are kept.
    Pdo p{static_cast<std::uint8_t>(node),
          static_cast<std::uint8_t>(pdo),
          static_cast<std::uint8_t>(std::min<std::size_t>(data.size(), 8)),
          {},
          timeStamp.value_or(VX_TimeStamp())};
    // Copies only p.length bytes, so a longer vector cannot overrun the 8-byte array.
    std::copy_n(data.begin(), p.length, p.data.begin());
    std::lock_guard g(mutex_);
    pdos_.push_back(p);
}

void FakeCanLibrary::PushEmergency(int node, std::uint16_t code, std::uint8_t byte,
                                   std::array<std::uint8_t, 5> data) {
    std::lock_guard g(mutex_);
    emergencies_.push_back({static_cast<std::uint8_t>(node), code, byte, data});
}

void FakeCanLibrary::PushEvent(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    std::lock_guard g(mutex_);
    events_.push_back({a, b, c, d});
}

void FakeCanLibrary::PushSync() {
    std::lock_guard g(mutex_);
    ++syncs_;
}

void FakeCanLibrary::DeliverCallbacks() {
    // Each callback is copied under the lock and called after it is released. The callbacks are
    // expected to drain the queues through VX_ReadPDOEx and the other readers, which take the same
    // mutex.
    VxCallback calls[4];
    {
        std::lock_guard g(mutex_);
        if (!pdos_.empty()) calls[0] = onPdo_;
        if (!emergencies_.empty()) calls[1] = onEmergency_;
        if (!events_.empty()) calls[2] = onEvent_;
        // A callback is chosen only for a non-empty queue that has a callback defined. A callback
        // that leaves its queue full is called again on the next DeliverCallbacks.
        if (syncs_ > 0) calls[3] = onSync_;
    }
    for (auto& c : calls)
        if (c) c();
}

std::vector<FakeCanLibrary::Call> FakeCanLibrary::Calls() const {
    std::lock_guard g(mutex_);
    // Returns a copy, so a test can inspect it while module threads keep calling.
    return calls_;
}

std::vector<FakeCanLibrary::Call> FakeCanLibrary::Calls(std::string_view name) const {
    std::lock_guard g(mutex_);
    std::vector<Call> out;
    // Keeps only calls whose name matches exactly, in the order they were made.
    for (const Call& c : calls_)
        if (c.name == name) out.push_back(c);
    return out;
}

void FakeCanLibrary::ClearCalls() {
    std::lock_guard g(mutex_);
    calls_.clear();
}

bool FakeCanLibrary::BoardOpen() const {
    std::lock_guard g(mutex_);
    return open_;
}

bool FakeCanLibrary::InterfaceUp() const {
    std::lock_guard g(mutex_);
    return interfaceUp_;
}

bool FakeCanLibrary::Registered(int node) const {
    std::lock_guard g(mutex_);
    auto it = registered_.find(node);
    // A node that was never added, or that was deleted, reports false. VX_DeleteNode stores false
    // rather than erasing the entry.
    return it != registered_.end() && it->second;
}

std::optional<std::uint8_t> FakeCanLibrary::LastNmt(int node) const {
    std::lock_guard g(mutex_);
    auto it = lastNmt_.find(node);
    if (it == lastNmt_.end()) return std::nullopt;
    return it->second;
}

std::vector<FakeCanLibrary::CreatedPdo> FakeCanLibrary::CreatedPdos() const {
    std::lock_guard g(mutex_);
    return created_;
}

// Takes no lock of its own; every caller already holds mutex_.
void FakeCanLibrary::Record(Call call) {
    calls_.push_back(std::move(call));
}

// Example: skip 2 and times 1 let two matching accesses go on to the table, fail the third, then
// erase the entry. While the entry is skipping, it alone decides the access, and later entries for
// the key are not checked.
std::optional<FakeCanLibrary::Failure> FakeCanLibrary::TakeFailure(const Key& key, Access access) {
    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
        if (it->key != key) continue;
        if (it->access != Access::Any && it->access != access) continue;
        if (it->skip > 0) {
            --it->skip;
            return std::nullopt;
        }
        Failure f = *it;
        // Copies the entry before erasing it, because erasing invalidates the iterator. A times
        // value of 0 or less is never counted down, so that entry fails every matching access.
        if (it->times > 0 && --it->times == 0) failures_.erase(it);
        return f;
    }
    return std::nullopt;
}

std::int16_t FakeCanLibrary::VX_InitBoard(std::uint16_t& board, std::uint16_t, std::uint16_t,
                                          std::uint16_t, std::uint16_t) {
    std::lock_guard g(mutex_);
    // Opening an already open board fails no matter what result is forced. The handle is 1 on
    // success and 0 otherwise.
    const std::int16_t r = open_ ? VxResult::InvalidBoard : Forced("VX_InitBoard");
    board = r == VxResult::Ok ? 1 : 0;
    if (r == VxResult::Ok) open_ = true;
    Record({"VX_InitBoard", 0, 0, 0, {}, r});
    return r;
}

std::int16_t FakeCanLibrary::VX_DefineCallbacks(std::uint16_t board, VxCallback onPdo,
                                                VxCallback onEmergency, VxCallback onNetworkEvent,
                                                VxCallback onSync) {
    std::lock_guard g(mutex_);
    // A forced result applies only after the handle is accepted. A failure keeps the previous
    // callbacks.
    std::int16_t r = BoardOk(board) ? Forced("VX_DefineCallbacks") : VxResult::InvalidBoard;
    if (r == VxResult::Ok) {
        onPdo_ = std::move(onPdo);
        onEmergency_ = std::move(onEmergency);
        onEvent_ = std::move(onNetworkEvent);
        onSync_ = std::move(onSync);
    }
    Record({"VX_DefineCallbacks", 0, 0, 0, {}, r});
    return r;
}

std::int16_t FakeCanLibrary::VX_InitInterface(std::uint16_t board, std::uint16_t, std::uint16_t) {
    std::lock_guard g(mutex_);
    std::int16_t r = BoardOk(board) ? Forced("VX_InitInterface") : VxResult::InvalidBoard;
    // Only the SDO calls check interfaceUp_.
    if (r == VxResult::Ok) interfaceUp_ = true;
    Record({"VX_InitInterface", 0, 0, 0, {}, r});
    return r;
}

std::int16_t FakeCanLibrary::VX_AddNode(std::uint16_t board, std::uint8_t node, std::uint16_t,
                                        std::uint16_t, std::uint16_t, std::uint8_t) {
    std::lock_guard g(mutex_);
    std::int16_t r = BoardOk(board) ? Forced("VX_AddNode") : VxResult::InvalidBoard;
    // The forced result is checked before the node range, so a forced failure hides a bad node
    // number.
    if (r == VxResult::Ok && !IsNodeId(node)) r = VxResult::InvalidArgument;
    if (r == VxResult::Ok) registered_[node] = true;
    Record({"VX_AddNode", node, 0, 0, {}, r});
    return r;
}

std::int16_t FakeCanLibrary::VX_SearchNode(std::uint16_t board, std::uint8_t node) {
    std::lock_guard g(mutex_);
    std::int16_t r = BoardOk(board) ? Forced("VX_SearchNode") : VxResult::InvalidBoard;
    if (r == VxResult::Ok) {
        bool present;
        // Example: after SetValue on node 5, node 5 answers Ok. After SetNodePresent(5, false), it
        // answers NoAnswer despite its objects.
        if (auto it = present_.find(node); it != present_.end())
            present = it->second;
        else
            present = std::any_of(objects_.begin(), objects_.end(),
                                  [&](const auto& o) { return std::get<0>(o.first) == node; });
        if (!present) r = VxResult::NoAnswer;
    }
    Record({"VX_SearchNode", node, 0, 0, {}, r});
    return r;
}

std::int16_t FakeCanLibrary::VX_SetOperational(std::uint16_t board, std::uint8_t node) {
    std::lock_guard g(mutex_);
    std::int16_t r = BoardOk(board) ? Forced("VX_SetOperational") : VxResult::InvalidBoard;
    if (r == VxResult::Ok) lastNmt_[node] = static_cast<std::uint8_t>(NmtCommand::Start);
    Record({"VX_SetOperational", node, 0, 0, {}, r});
    return r;
}

std::int16_t FakeCanLibrary::VX_SetPreOperational(std::uint16_t board, std::uint8_t node) {
    std::lock_guard g(mutex_);
    std::int16_t r = BoardOk(board) ? Forced("VX_SetPreOperational") : VxResult::InvalidBoard;
    if (r == VxResult::Ok)
        lastNmt_[node] = static_cast<std::uint8_t>(NmtCommand::EnterPreOperational);
    Record({"VX_SetPreOperational", node, 0, 0, {}, r});
    return r;
}

void FakeCanLibrary::VX_DeleteNode(std::uint16_t board, std::uint8_t node) {
    std::lock_guard g(mutex_);
    // Returns nothing and is recorded with result 0, even for a bad handle.
    if (BoardOk(board)) registered_[node] = false;
    Record({"VX_DeleteNode", node, 0, 0, {}, 0});
}

std::int16_t FakeCanLibrary::VX_ReadSDO(std::uint16_t board, std::uint8_t node, std::uint8_t,
                                        std::uint16_t index, std::uint8_t subindex,
                                        std::uint16_t& length, std::uint8_t* data,
                                        std::uint32_t& abortCode) {
    Hook hook;
    Bytes read;
    std::int16_t r = VxResult::Ok;
    {
        std::lock_guard g(mutex_);
        const Key key{node, index, subindex};
        if (!BoardOk(board)) {
            r = VxResult::InvalidBoard;
        } else if (!interfaceUp_) {
            r = VxResult::NotInitialized;
        } else if (auto f = TakeFailure(key, Access::Read)) {
            r = f->result;
            abortCode = f->abortCode;
        } else if (auto it = objects_.find(key); it == objects_.end()) {
            r = VxResult::SdoAborted;
            abortCode = static_cast<std::uint32_t>(SdoAbort::NoObject);
        } else if (it->second.size() > length) {
            r = VxResult::BufferTooSmall;
            abortCode = static_cast<std::uint32_t>(SdoAbort::OutOfMemory);
        } else {
            read = it->second;
            std::copy(read.begin(), read.end(), data);
            length = static_cast<std::uint16_t>(read.size());
            // The hook is copied so it can run outside the lock.
            if (auto h = readHooks_.find(key); h != readHooks_.end()) hook = h->second;
        }
        // On any failure, read stays empty, so the record carries no bytes.
        Record({"VX_ReadSDO", node, index, subindex, read, r});
    }
    // Runs only after a successful read and receives the bytes that were returned.
    if (hook) hook(*this, read);
    return r;
}

std::int16_t FakeCanLibrary::VX_WriteSDO(std::uint16_t board, std::uint8_t node, std::uint8_t,
                                         std::uint16_t index, std::uint8_t subindex,
                                         std::uint16_t length, const std::uint8_t* data,
                                         std::uint32_t& abortCode) {
    Hook hook;
    // data must point to length readable bytes; they are copied before the lock is taken.
    const Bytes written(data, data + length);
    std::int16_t r = VxResult::Ok;
    {
        std::lock_guard g(mutex_);
        const Key key{node, index, subindex};
        if (!BoardOk(board)) {
            r = VxResult::InvalidBoard;
        } else if (!interfaceUp_) {
            r = VxResult::NotInitialized;
        } else if (auto f = TakeFailure(key, Access::Write)) {
            r = f->result;
            abortCode = f->abortCode;
        } else if (!objects_.contains(key)) {
            r = VxResult::SdoAborted;
            abortCode = static_cast<std::uint32_t>(SdoAbort::NoObject);
        } else {
            objects_[key] = written;
            if (auto h = writeHooks_.find(key); h != writeHooks_.end()) hook = h->second;
        }
        Record({"VX_WriteSDO", node, index, subindex, written, r});
    }
    if (hook) hook(*this, written);
    return r;
}

std::int16_t FakeCanLibrary::VX_CreatePDO(std::uint16_t board, std::uint8_t node,
                                          std::uint8_t pdoNumber, std::uint8_t direction,
                                          std::uint8_t, std::uint8_t length, std::uint8_t,
                                          std::uint32_t cobId, std::uint8_t) {
    std::lock_guard g(mutex_);
    std::int16_t r = BoardOk(board) ? Forced("VX_CreatePDO") : VxResult::InvalidBoard;
    // Duplicates are appended, and the length is clamped to 8.
    if (r == VxResult::Ok)
        created_.push_back({node, pdoNumber, direction, std::min<int>(length, 8), cobId});
    Record({"VX_CreatePDO", node, 0, pdoNumber, {}, r});
    return r;
}

std::int16_t FakeCanLibrary::VX_ReadPDOEx(std::uint16_t board, std::uint8_t& node,
                                          std::uint8_t& pdoNumber, std::uint8_t& length,
                                          std::array<std::uint8_t, 8>& data, double& timeStamp) {
    std::lock_guard g(mutex_);
    if (!BoardOk(board)) return VxResult::InvalidBoard;
    // None of the queue readers record a Call. Each one pops in FIFO order.
    if (pdos_.empty()) return VxResult::QueueEmpty;
    const Pdo& p = pdos_.front();
    node = p.node;
    pdoNumber = p.pdo;
    length = p.length;
    data = p.data;
    timeStamp = p.time;
    pdos_.pop_front();
    return VxResult::Ok;
}

std::int16_t FakeCanLibrary::VX_WritePDO(std::uint16_t board, std::uint8_t node,
                                         std::uint8_t pdoNumber,
                                         const std::array<std::uint8_t, 8>& data) {
    std::lock_guard g(mutex_);
    std::int16_t r = BoardOk(board) ? Forced("VX_WritePDO") : VxResult::InvalidBoard;
    int length = -1;
    // The last transmit entry (direction 1) that matches wins. The loop runs even after a failed
    // result, so the record still shows the bytes.
    for (const CreatedPdo& c : created_)
        if (c.node == node && c.pdo == pdoNumber && c.direction == 1) length = c.length;
    if (r == VxResult::Ok && length < 0) r = VxResult::UnknownPdo;
    Record({"VX_WritePDO", node, 0, pdoNumber,
            Bytes(data.begin(), data.begin() + std::max(length, 0)), r});
    return r;
}

std::int16_t FakeCanLibrary::VX_GetEmergencyObj(std::uint16_t board, std::uint8_t& node,
                                                std::uint16_t& errorCode, std::uint8_t& errorByte,
                                                std::array<std::uint8_t, 5>& data) {
    std::lock_guard g(mutex_);
    if (!BoardOk(board)) return VxResult::InvalidBoard;
    if (emergencies_.empty()) return VxResult::QueueEmpty;
    const Emergency& e = emergencies_.front();
    node = e.node;
    errorCode = e.code;
    errorByte = e.byte;
    data = e.data;
    emergencies_.pop_front();
    return VxResult::Ok;
}

std::int16_t FakeCanLibrary::VX_GetEvent(std::uint16_t board, std::uint8_t& a, std::uint8_t& b,
                                         std::uint8_t& c, std::uint8_t& d) {
    std::lock_guard g(mutex_);
    if (!BoardOk(board)) return VxResult::InvalidBoard;
    if (events_.empty()) return VxResult::QueueEmpty;
    a = events_.front()[0];
    b = events_.front()[1];
    c = events_.front()[2];
    d = events_.front()[3];
    events_.pop_front();
    return VxResult::Ok;
}

std::int16_t FakeCanLibrary::VX_CheckSync(std::uint16_t board) {
    std::lock_guard g(mutex_);
    if (!BoardOk(board)) return VxResult::InvalidBoard;
    if (syncs_ == 0) return VxResult::QueueEmpty;
    // Each queued sync is counted, and each successful check consumes one.
    --syncs_;
    return VxResult::Ok;
}

double FakeCanLibrary::VX_TimeStamp() {
    // Divides the clock's count by 1e9. A count of 2500000000 gives 2.5.
    return static_cast<double>(clock_.Now().count()) / 1e9;
}

void FakeCanLibrary::VX_ReleaseBoard(std::uint16_t board) {
    std::lock_guard g(mutex_);
    // Objects, queues and callbacks survive the release. The next session needs VX_InitBoard and
    // VX_InitInterface again.
    if (BoardOk(board)) {
        open_ = false;
        interfaceUp_ = false;
    }
    Record({"VX_ReleaseBoard", 0, 0, 0, {}, 0});
}

}  // namespace vsm::can::testing
