#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "canlib/CanFrame.h"
#include "platform/NumberFormat.h"

namespace vsm {

using can::GetU16;
using can::GetU32;

// IEEE floats of a PDO or SDO payload, little-endian as the bus.
inline float GetF32(std::span<const std::uint8_t> b, std::size_t at) {
    float v;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}
inline double GetF64(std::span<const std::uint8_t> b, std::size_t at) {
    double v;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

// A module's text up to its first zero, trimmed: modules pad their strings.
inline std::string TextUpToZero(std::span<const std::uint8_t> b) {
    std::size_t n = 0;
    while (n < b.size() && b[n] != 0) ++n;
    return std::string(Trim(std::string_view(reinterpret_cast<const char*>(b.data()), n)));
}

}  // namespace vsm
