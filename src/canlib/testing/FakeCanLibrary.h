#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "canlib/CanFrame.h"
#include "canlib/ICanLibrary.h"
#include "canlib/SdoAbort.h"
#include "canlib/VxResult.h"
#include "platform/Clock.h"

namespace vsm::can::testing {

// A scripted ICanLibrary for unit tests of the module classes. It holds an
// object table per node (reads answer from it, writes store into it), fails
// scripted accesses with the result and abort code a test chooses, records
// every call, and keeps the receive queues the test fills. It runs no thread:
// DeliverCallbacks calls the callbacks on the test's thread, standing in for
// the library's thread. Thread-safe, so module code may call it from its own
// workers.
class FakeCanLibrary final : public ICanLibrary {
  public:
    using Bytes = std::vector<std::uint8_t>;

    struct Call {
        std::string name;  // "VX_ReadSDO", ...
        int node = 0;
        std::uint16_t index = 0;
        std::uint8_t subindex = 0;
        Bytes data;  // written bytes, bytes read, or the PDO sent
        std::int16_t result = 0;
    };
    enum class Access { Read, Write, Any };

    explicit FakeCanLibrary(Clock& clock);

    // --- The object table ---------------------------------------------------
    // A missing object answers SdoAborted with 0x06020000, as a node does.
    void SetObject(int node, std::uint16_t index, std::uint8_t sub, Bytes bytes);
    template <class T>
    requires std::is_arithmetic_v<T>
    void SetValue(int node, std::uint16_t index, std::uint8_t sub, T value) {
        Bytes b(sizeof(T));
        std::memcpy(b.data(), &value, sizeof(T));  // little-endian host, as the bus
        SetObject(node, index, sub, std::move(b));
    }
    void SetString(int node, std::uint16_t index, std::uint8_t sub, std::string_view text);
    void RemoveObject(int node, std::uint16_t index, std::uint8_t sub);
    std::optional<Bytes> Object(int node, std::uint16_t index, std::uint8_t sub) const;
    template <class T>
    requires std::is_arithmetic_v<T> std::optional<T> Value(int node, std::uint16_t index,
                                                            std::uint8_t sub)
    const {
        auto b = Object(node, index, sub);
        if (!b || b->size() != sizeof(T)) return std::nullopt;
        T v;
        std::memcpy(&v, b->data(), sizeof(T));
        return v;
    }

    // The next `times` matching accesses (after `skip` good ones) fail with
    // `result` and, for SDO failures, `abortCode`. times < 0: for ever.
    void FailSdo(int node, std::uint16_t index, std::uint8_t sub, std::int16_t result,
                 std::uint32_t abortCode = static_cast<std::uint32_t>(SdoAbort::GeneralError),
                 int times = 1, Access access = Access::Any, int skip = 0);

    // Run after a successful access, outside the fake's lock, so they may
    // change the table (a write that starts something, a read that pops).
    using Hook = std::function<void(FakeCanLibrary& fake, std::span<const std::uint8_t> data)>;
    void OnWrite(int node, std::uint16_t index, std::uint8_t sub, Hook hook);
    void OnRead(int node, std::uint16_t index, std::uint8_t sub, Hook hook);

    // VX_SearchNode answers 0 for a present node. A node is present once it
    // has an object, unless set otherwise here.
    void SetNodePresent(int node, bool present);

    // Forces the result of a call other than the SDO ones ("VX_InitBoard",
    // "VX_AddNode", "VX_SetOperational", "VX_CreatePDO", "VX_WritePDO", ...).
    void SetResult(std::string_view call, std::int16_t result);

    // --- The receive side -----------------------------------------------------
    // Queued as the library would: data zero-filled to 8 bytes, length
    // clamped to 8; the time stamp defaults to VX_TimeStamp now.
    void PushPdo(int node, int pdo, Bytes data, std::optional<double> timeStamp = std::nullopt);
    void PushEmergency(int node, std::uint16_t code, std::uint8_t byte,
                       std::array<std::uint8_t, 5> data = {});
    void PushEvent(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
    void PushSync();
    // Calls the callback of every non-empty queue, in the order PDO,
    // emergency, network event, sync, on the calling thread.
    void DeliverCallbacks();

    // --- What the code under test did -------------------------------------------
    std::vector<Call> Calls() const;
    std::vector<Call> Calls(std::string_view name) const;
    void ClearCalls();
    bool BoardOpen() const;
    bool InterfaceUp() const;
    bool Registered(int node) const;
    // The last NMT command each node received: 1 start, 0x80 pre-operational.
    std::optional<std::uint8_t> LastNmt(int node) const;
    struct CreatedPdo {
        int node, pdo, direction, length;
        std::uint32_t cobId;
    };
    std::vector<CreatedPdo> CreatedPdos() const;

    // --- ICanLibrary -------------------------------------------------------------
    std::int16_t VX_InitBoard(std::uint16_t& board, std::uint16_t, std::uint16_t, std::uint16_t,
                              std::uint16_t) override;
    std::int16_t VX_DefineCallbacks(std::uint16_t board, VxCallback onPdo, VxCallback onEmergency,
                                    VxCallback onNetworkEvent, VxCallback onSync) override;
    std::int16_t VX_InitInterface(std::uint16_t board, std::uint16_t, std::uint16_t) override;
    std::int16_t VX_AddNode(std::uint16_t board, std::uint8_t node, std::uint16_t, std::uint16_t,
                            std::uint16_t, std::uint8_t) override;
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
                              std::uint8_t direction, std::uint8_t, std::uint8_t length,
                              std::uint8_t, std::uint32_t cobId, std::uint8_t) override;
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

  private:
    using Key = std::tuple<int, std::uint16_t, std::uint8_t>;
    struct Failure {
        Key key;
        std::int16_t result;
        std::uint32_t abortCode;
        int times;
        Access access;
        int skip;
    };
    struct Pdo {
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

    std::int16_t Forced(std::string_view call) const;  // lock held
    bool BoardOk(std::uint16_t board) const { return open_ && board == 1; }
    std::optional<Failure> TakeFailure(const Key& key, Access access);  // lock held
    void Record(Call call);                                             // lock held

    Clock& clock_;
    mutable std::mutex mutex_;
    std::map<Key, Bytes> objects_;
    std::vector<Failure> failures_;
    std::map<Key, Hook> writeHooks_, readHooks_;
    std::map<int, bool> present_;
    std::map<std::string, std::int16_t, std::less<>> forced_;
    std::vector<Call> calls_;
    bool open_ = false;
    bool interfaceUp_ = false;
    std::map<int, bool> registered_;
    std::map<int, std::uint8_t> lastNmt_;
    std::vector<CreatedPdo> created_;
    std::deque<Pdo> pdos_;
    std::deque<Emergency> emergencies_;
    std::deque<std::array<std::uint8_t, 4>> events_;
    int syncs_ = 0;
    VxCallback onPdo_, onEmergency_, onEvent_, onSync_;
};

}  // namespace vsm::can::testing
