/*
 * Implements both views of the object dictionary over one map ordered by (index, sub-index): the
 * emulator's unchecked typed access, and the SDO server's Read, CheckWrite and Write, which apply
 * access rules, sizes and hooks. Add replaces any existing entry and its hooks, so OnRead and
 * OnWrite must be called after the entry is added. At and the hook setters throw std::out_of_range
 * for a missing entry, while Read and Write report one as an abort code.
 */
#include "sim/ObjectDictionary.h"

#include <cstdio>
#include <optional>

namespace vsm::sim {

std::size_t FixedSize(DataType type) {
    switch (type) {
        case DataType::Boolean:
        case DataType::U8:
        case DataType::I8:
            return 1;
        case DataType::U16:
        case DataType::I16:
            return 2;
        case DataType::U32:
        case DataType::I32:
        case DataType::F32:
            return 4;
        case DataType::F64:
            return 8;
        default:
            return 0;
    }
}

namespace {
std::string Name(std::uint16_t index, std::uint8_t sub) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%04X/%u", index, sub);
    return buf;
}
}  // namespace

ObjectEntry& ObjectDictionary::Add(std::uint16_t index, std::uint8_t sub, DataType type,
                                   Access access, Bytes initial) {
    const std::size_t size = FixedSize(type);
    // An empty initial value of a fixed type becomes zeros of its size, and any other size throws.
    // Strings and domains take any initial value.
    if (size != 0 && initial.empty()) initial.assign(size, 0);
    if (size != 0 && initial.size() != size)
        throw std::logic_error("object " + Name(index, sub) + ": initial value has the wrong size");
    ObjectEntry& e = entries_[{index, sub}];
    // The entry is reset to defaults first, so re-adding an object also drops its hooks and
    // restores maxSize.
    e = ObjectEntry{};
    e.type = type;
    e.access = access;
    e.value = std::move(initial);
    return e;
}

ObjectEntry& ObjectDictionary::AddString(std::uint16_t index, std::uint8_t sub,
                                         std::string_view text, Access access) {
    return Add(index, sub, DataType::VisibleString, access, Bytes(text.begin(), text.end()));
}

bool ObjectDictionary::Contains(std::uint16_t index, std::uint8_t sub) const {
    return entries_.contains({index, sub});
}

bool ObjectDictionary::ContainsIndex(std::uint16_t index) const {
    // Because the map orders by index and then sub-index, the first key at or after (index, 0)
    // belongs to index if any of its sub-indices exist.
    auto it = entries_.lower_bound({index, 0});
    return it != entries_.end() && it->first.first == index;
}

ObjectEntry* ObjectDictionary::Find(std::uint16_t index, std::uint8_t sub) {
    auto it = entries_.find({index, sub});
    return it == entries_.end() ? nullptr : &it->second;
}

const ObjectEntry* ObjectDictionary::Find(std::uint16_t index, std::uint8_t sub) const {
    auto it = entries_.find({index, sub});
    return it == entries_.end() ? nullptr : &it->second;
}

ObjectEntry& ObjectDictionary::At(std::uint16_t index, std::uint8_t sub) {
    if (ObjectEntry* e = Find(index, sub)) return *e;
    throw std::out_of_range("no object " + Name(index, sub));
}

const ObjectEntry& ObjectDictionary::At(std::uint16_t index, std::uint8_t sub) const {
    if (const ObjectEntry* e = Find(index, sub)) return *e;
    throw std::out_of_range("no object " + Name(index, sub));
}

void ObjectDictionary::OnRead(std::uint16_t index, std::uint8_t sub, ReadHook hook) {
    At(index, sub).onRead = std::move(hook);
}

void ObjectDictionary::OnWrite(std::uint16_t index, std::uint8_t sub, WriteHook hook) {
    At(index, sub).onWrite = std::move(hook);
}

SdoAbort ObjectDictionary::Read(std::uint16_t index, std::uint8_t sub, Bytes& out) {
    ObjectEntry* e = Find(index, sub);
    // A known index with an unknown sub-index is reported as NoSubindex; an unknown index is
    // reported as NoObject.
    if (e == nullptr) return ContainsIndex(index) ? SdoAbort::NoSubindex : SdoAbort::NoObject;
    if (e->access == Access::WriteOnly) return SdoAbort::WriteOnly;
    // The hook works on a copy, so a refused read leaves the stored value untouched.
    Bytes value = e->value;
    if (e->onRead) {
        if (SdoAbort a = e->onRead(value); a != SdoAbort::None) return a;
        // A hook may refresh the stored value too.
        if (FixedSize(e->type) == 0 || value.size() == FixedSize(e->type)) e->value = value;
    }
    out = std::move(value);
    return SdoAbort::None;
}

SdoAbort ObjectDictionary::CheckWrite(std::uint16_t index, std::uint8_t sub,
                                      std::optional<std::size_t> size) const {
    const ObjectEntry* e = Find(index, sub);
    if (e == nullptr) return ContainsIndex(index) ? SdoAbort::NoSubindex : SdoAbort::NoObject;
    if (e->access == Access::ReadOnly || e->access == Access::Const) return SdoAbort::ReadOnly;
    // With the size unknown, only existence and access are checked.
    if (!size) return SdoAbort::None;
    const std::size_t fixed = FixedSize(e->type);
    if (fixed != 0 && *size > fixed) return SdoAbort::LengthTooHigh;
    if (fixed != 0 && *size < fixed) return SdoAbort::LengthTooLow;
    // Strings and domains are bounded by the entry's maxSize, 4096 bytes by default.
    if (fixed == 0 && *size > e->maxSize) return SdoAbort::LengthTooHigh;
    return SdoAbort::None;
}

SdoAbort ObjectDictionary::Write(std::uint16_t index, std::uint8_t sub,
                                 std::span<const std::uint8_t> data) {
    if (SdoAbort a = CheckWrite(index, sub, data.size()); a != SdoAbort::None) return a;
    ObjectEntry& e = At(index, sub);
    // CheckWrite has guaranteed one byte here; a boolean accepts only 0 or 1.
    if (e.type == DataType::Boolean && data[0] > 1) return SdoAbort::InvalidValue;
    // A refusing hook leaves the old value stored.
    if (e.onWrite)
        if (SdoAbort a = e.onWrite(data); a != SdoAbort::None) return a;
    e.value.assign(data.begin(), data.end());
    return SdoAbort::None;
}

std::string ObjectDictionary::GetString(std::uint16_t index, std::uint8_t sub) const {
    // The bytes are returned as stored, with any trailing NUL kept; Raw throws if the object is
    // missing.
    const Bytes& b = Raw(index, sub);
    return std::string(b.begin(), b.end());
}

void ObjectDictionary::SetString(std::uint16_t index, std::uint8_t sub, std::string_view text) {
    SetRaw(index, sub, Bytes(text.begin(), text.end()));
}

}  // namespace vsm::sim
