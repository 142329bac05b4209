#pragma once

#include <cstdint>

namespace vsm {

// The ADC extremes of the last block (parameter 25): the first 16 bytes of a
// 256-byte record.
union TVsmAdcBuffer {
    struct {
        std::int32_t ch1Min, ch1Max, ch2Min, ch2Max;
    } extremes;
    std::uint8_t Buf[256];
};

}  // namespace vsm
