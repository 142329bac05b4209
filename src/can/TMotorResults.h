#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vsm {

// The motor's result block (parameter 30): the motion's amplitude and phase
// over one run of cycles, in millimetres after the scaling.
struct TMotorResults {
    float Ampl_i = 0, Ampl_q = 0;    // x 1000 after reading
    float Ampl_i2 = 0, Ampl_q2 = 0;  // x 1e6 after reading
    std::uint16_t Cycles = 0;
    std::uint8_t ErrorCode = 0;
    std::uint8_t Signature = 0;

    static constexpr std::size_t kBlockBytes = 20;
};

// The block from its bytes as the module sends them, scaled; false (and an
// all-zero record) when fewer than kBlockBytes arrived.
bool DecodeMotorResults(std::span<const std::uint8_t> bytes, TMotorResults& results);

}  // namespace vsm
