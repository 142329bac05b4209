#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "canlib/SdoAbort.h"

namespace vsm::sim {

using Bytes = std::vector<std::uint8_t>;
using can::SdoAbort;

// CiA 301 basic data types the modules use.
enum class DataType {
    Boolean,
    U8,
    U16,
    U32,
    I8,
    I16,
    I32,
    F32,
    F64,
    VisibleString,
    OctetString,
    Domain,
};

enum class Access { ReadOnly, WriteOnly, ReadWrite, Const };

// Bytes of a fixed-size type; 0 for strings and domains.
std::size_t FixedSize(DataType type);

// A read hook may refresh the value before it goes out, or refuse the read
// with an abort code. A write hook sees the new value before it is stored and
// may refuse it; on SdoAbort::None the value is stored.
using ReadHook = std::function<SdoAbort(Bytes& value)>;
using WriteHook = std::function<SdoAbort(std::span<const std::uint8_t> value)>;

struct ObjectEntry {
    DataType type = DataType::Domain;
    Access access = Access::ReadOnly;
    Bytes value;
    std::size_t maxSize = 4096;  // strings and domains
    ReadHook onRead;
    WriteHook onWrite;
};

// The object dictionary of an emulated node: entries by index and
// sub-index, with typed access for the emulator and checked access (rules,
// sizes, hooks) for the SDO server. Not locked: its node's bus lock guards it.
class ObjectDictionary {
  public:
    ObjectEntry& Add(std::uint16_t index, std::uint8_t sub, DataType type, Access access,
                     Bytes initial = {});
    template <class T>
    requires std::is_arithmetic_v<T> ObjectEntry& AddValue(std::uint16_t index, std::uint8_t sub,
                                                           DataType type, Access access, T value) {
        return Add(index, sub, type, access, Encode(type, value));
    }
    ObjectEntry& AddString(std::uint16_t index, std::uint8_t sub, std::string_view text,
                           Access access = Access::ReadOnly);

    bool Contains(std::uint16_t index, std::uint8_t sub) const;
    bool ContainsIndex(std::uint16_t index) const;
    ObjectEntry* Find(std::uint16_t index, std::uint8_t sub);
    const ObjectEntry* Find(std::uint16_t index, std::uint8_t sub) const;
    // Throws std::out_of_range naming the object when it is missing.
    ObjectEntry& At(std::uint16_t index, std::uint8_t sub);
    const ObjectEntry& At(std::uint16_t index, std::uint8_t sub) const;

    void OnRead(std::uint16_t index, std::uint8_t sub, ReadHook hook);
    void OnWrite(std::uint16_t index, std::uint8_t sub, WriteHook hook);

    // The SDO server's view: access rules, sizes and hooks apply.
    SdoAbort Read(std::uint16_t index, std::uint8_t sub, Bytes& out);
    // Checks that a write of `size` bytes (nullopt: not yet known) could be
    // taken, before the data has arrived.
    SdoAbort CheckWrite(std::uint16_t index, std::uint8_t sub,
                        std::optional<std::size_t> size) const;
    SdoAbort Write(std::uint16_t index, std::uint8_t sub, std::span<const std::uint8_t> data);

    // The emulator's view: no rules, no hooks.
    const Bytes& Raw(std::uint16_t index, std::uint8_t sub) const { return At(index, sub).value; }
    void SetRaw(std::uint16_t index, std::uint8_t sub, Bytes value) {
        At(index, sub).value = std::move(value);
    }
    template <class T>
    requires std::is_arithmetic_v<T> T Get(std::uint16_t index, std::uint8_t sub)
    const {
        const ObjectEntry& e = At(index, sub);
        return Decode<T>(e.type, e.value);
    }
    template <class T>
    requires std::is_arithmetic_v<T>
    void Set(std::uint16_t index, std::uint8_t sub, T value) {
        ObjectEntry& e = At(index, sub);
        e.value = Encode(e.type, value);
    }
    std::string GetString(std::uint16_t index, std::uint8_t sub) const;
    void SetString(std::uint16_t index, std::uint8_t sub, std::string_view text);

    // A value of `type` as the bus carries it (little-endian).
    template <class T>
    requires std::is_arithmetic_v<T>
    static Bytes Encode(DataType type, T value) {
        switch (type) {
            case DataType::Boolean:
                return Pack<std::uint8_t>(value != T{} ? 1 : 0);
            case DataType::U8:
                return Pack(static_cast<std::uint8_t>(value));
            case DataType::U16:
                return Pack(static_cast<std::uint16_t>(value));
            case DataType::U32:
                return Pack(static_cast<std::uint32_t>(value));
            case DataType::I8:
                return Pack(static_cast<std::int8_t>(value));
            case DataType::I16:
                return Pack(static_cast<std::int16_t>(value));
            case DataType::I32:
                return Pack(static_cast<std::int32_t>(value));
            case DataType::F32:
                return Pack(static_cast<float>(value));
            case DataType::F64:
                return Pack(static_cast<double>(value));
            default:
                throw std::logic_error("a number given for a string or domain object");
        }
    }
    template <class T>
    requires std::is_arithmetic_v<T>
    static T Decode(DataType type, const Bytes& b) {
        if (b.size() != FixedSize(type) || FixedSize(type) == 0)
            throw std::logic_error("object value does not fit its type");
        switch (type) {
            case DataType::Boolean:
            case DataType::U8:
                return static_cast<T>(Unpack<std::uint8_t>(b));
            case DataType::U16:
                return static_cast<T>(Unpack<std::uint16_t>(b));
            case DataType::U32:
                return static_cast<T>(Unpack<std::uint32_t>(b));
            case DataType::I8:
                return static_cast<T>(Unpack<std::int8_t>(b));
            case DataType::I16:
                return static_cast<T>(Unpack<std::int16_t>(b));
            case DataType::I32:
                return static_cast<T>(Unpack<std::int32_t>(b));
            case DataType::F32:
                return static_cast<T>(Unpack<float>(b));
            case DataType::F64:
                return static_cast<T>(Unpack<double>(b));
            default:
                throw std::logic_error("not a number object");
        }
    }

  private:
    using Key = std::pair<std::uint16_t, std::uint8_t>;
    template <class U>
    static Bytes Pack(U v) {
        Bytes b(sizeof(U));
        std::memcpy(b.data(), &v, sizeof(U));  // the host is little-endian, as the bus
        return b;
    }
    template <class U>
    static U Unpack(const Bytes& b) {
        // A short value is zero-extended; never read past its end.
        U v{};
        std::memcpy(&v, b.data(), std::min(b.size(), sizeof(U)));
        return v;
    }

    std::map<Key, ObjectEntry> entries_;
};

}  // namespace vsm::sim
