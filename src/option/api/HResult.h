#pragma once

#include <cstdint>

namespace vsm {

// The result of every call across the plug-in boundary: 0 success, negative
// failure. Values follow the COM codes hosts already know.
struct HResult {
    std::int32_t code = 0;

    constexpr bool Succeeded() const { return code >= 0; }
    constexpr bool Failed() const { return code < 0; }
    constexpr bool operator==(const HResult&) const = default;
};

constexpr HResult S_Ok{0};
constexpr HResult E_NotImpl{static_cast<std::int32_t>(0x80004001u)};
constexpr HResult E_Fail{static_cast<std::int32_t>(0x80004005u)};
constexpr HResult E_InvalidArg{static_cast<std::int32_t>(0x80070057u)};
// A late-bound call named a method the object does not have.
constexpr HResult E_UnknownName{static_cast<std::int32_t>(0x80020006u)};
// A late-bound call raised inside the object.
constexpr HResult E_Exception{static_cast<std::int32_t>(0x80020009u)};

}  // namespace vsm
