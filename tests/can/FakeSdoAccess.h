/*
 * Keeps an object table keyed by node, index and subindex, and serves ReadSDO and WriteSDO from
 * it, so code that reaches modules only through ISdoAccess can run without a bus. Tests seed
 * objects with SetObject, SetValue or SetString. FailSdo injects fixed failures, and OnWrite hooks
 * run after a successful write and may reshape the table, which is how a module's
 * request-and-answer services are scripted. On every access an injected failure is checked before
 * the table, and a write only lands on an object that already exists.
 */
#pragma once

// A module object table behind ISdoAccess, for the pieces that reach the bus
// only through it.

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "can/ISdoAccess.h"
#include "canlib/SdoAbort.h"
#include "canlib/VxResult.h"

namespace vsm::test {

class FakeSdoAccess final : public ISdoAccess {
  public:
    using Bytes = std::vector<std::uint8_t>;
    // Run after a successful write; it may change the table.
    using Hook = std::function<void(FakeSdoAccess& fake, std::span<const std::uint8_t> data)>;

    // Replaces any earlier bytes of the object. Any length is stored, but ReadSDO refuses objects
    // longer than its 256-byte buffer.
    void SetObject(int node, std::uint16_t index, std::uint8_t sub, Bytes bytes) {
        objects_[{node, index, sub}] = std::move(bytes);
    }
    template <class T>
    requires std::is_arithmetic_v<T>
    void SetValue(int node, std::uint16_t index, std::uint8_t sub, T value) {
        // Stores the value's raw bytes in host order, so on a little-endian host the uint16_t
        // 0x0102 becomes {0x02, 0x01}.
        Bytes b(sizeof(T));
        std::memcpy(b.data(), &value, sizeof(T));
        SetObject(node, index, sub, std::move(b));
    }
    void SetString(int node, std::uint16_t index, std::uint8_t sub, std::string_view text) {
        SetObject(node, index, sub, Bytes(text.begin(), text.end()));
    }
    void RemoveObject(int node, std::uint16_t index, std::uint8_t sub) {
        objects_.erase({node, index, sub});
    }
    template <class T>
    requires std::is_arithmetic_v<T> std::optional<T> Value(int node, std::uint16_t index,
                                                            std::uint8_t sub)
    const {
        auto it = objects_.find({node, index, sub});
        // A size mismatch counts as absent: reading a 2-byte object as uint8_t gives nullopt, not
        // a truncated value.
        if (it == objects_.end() || it->second.size() != sizeof(T)) return std::nullopt;
        T v;
        std::memcpy(&v, it->second.data(), sizeof(T));
        return v;
    }
    // Every access to the object fails with `result` and `abortCode` from now on.
    void FailSdo(int node, std::uint16_t index, std::uint8_t sub, std::int16_t result,
                 can::SdoAbort abortCode = can::SdoAbort::GeneralError) {
        // The failure stays for the life of the fake, since nothing erases from failures_.
        failures_[{node, index, sub}] = {result, static_cast<std::uint32_t>(abortCode)};
    }
    void OnWrite(int node, std::uint16_t index, std::uint8_t sub, Hook hook) {
        hooks_[{node, index, sub}] = std::move(hook);
    }
    int Writes() const { return writes_; }

    // A missing object aborts, as a node does.
    std::int16_t ReadSDO(int node, std::uint16_t index, std::uint8_t subindex,
                         std::uint16_t& length, std::array<std::uint8_t, 256>& data, bool,
                         std::uint32_t* abortCode) override {
        length = 0;
        const Key key{node, index, subindex};
        // Injected failures are checked first, so FailSdo breaks an object even when it exists.
        if (auto f = failures_.find(key); f != failures_.end()) return Failed(f->second, abortCode);
        auto it = objects_.find(key);
        if (it == objects_.end()) return Failed({can::VxResult::SdoAborted, kNoObject}, abortCode);
        // A too-long object returns BufferTooSmall without touching abortCode, and length stays 0.
        if (it->second.size() > data.size()) return can::VxResult::BufferTooSmall;
        std::copy(it->second.begin(), it->second.end(), data.begin());
        length = static_cast<std::uint16_t>(it->second.size());
        return can::VxResult::Ok;
    }
    std::int16_t WriteSDO(int node, std::uint16_t index, std::uint8_t subindex,
                          std::uint16_t length, const std::uint8_t* data, bool,
                          std::uint32_t* abortCode) override {
        // Counts every attempt, including writes that fail or hit a missing object.
        ++writes_;
        const Key key{node, index, subindex};
        if (auto f = failures_.find(key); f != failures_.end()) return Failed(f->second, abortCode);
        // Writes never create objects, so an unset object aborts with NoObject as a node would.
        if (!objects_.contains(key))
            return Failed({can::VxResult::SdoAborted, kNoObject}, abortCode);
        objects_[key] = Bytes(data, data + length);
        if (auto h = hooks_.find(key); h != hooks_.end()) {
            // The hook is copied before it runs, so a hook that replaces its own entry through
            // OnWrite does not destroy the function that is running.
            const Hook hook = h->second;
            // The hook gets the caller's bytes and may remove or replace any object, this one
            // included.
            hook(*this, std::span(data, length));
        }
        return can::VxResult::Ok;
    }

  private:
    using Key = std::tuple<int, std::uint16_t, std::uint8_t>;
    struct Failure {
        std::int16_t result;
        std::uint32_t abortCode;
    };
    static constexpr auto kNoObject = static_cast<std::uint32_t>(can::SdoAbort::NoObject);
    static std::int16_t Failed(Failure f, std::uint32_t* abortCode) {
        if (abortCode) *abortCode = f.abortCode;
        return f.result;
    }
    std::map<Key, Bytes> objects_;
    std::map<Key, Failure> failures_;
    std::map<Key, Hook> hooks_;
    int writes_ = 0;
};

}  // namespace vsm::test
