#pragma once

#include <cstdint>
#include <vector>

#include "can/ResultBlock.h"

namespace vsm {

// What turns the detection module's raw block into volts at the coil.
struct RawBlockScaling {
    double preampGain = 1;   // channel 1
    double preampGain2 = 1;  // channel 2
    double rangeFactor = 1;  // 10^range
    double midAdcCounts = 0;
    double maxAdcVoltage = 0;
    bool fluxJumps = false;  // a cycle count follows the status byte
    std::int32_t count = 0;  // cycles asked for, when the block has no count
    double timestamp = 0;    // the controller's time at the read
};

// Bytes of a raw block: ten singles and the status byte; two more with the count.
inline constexpr std::size_t kRawBlockSize = 41;
inline constexpr std::size_t kRawBlockSizeWithCycles = 43;

// Decodes a little-endian raw block; false when it is too short. The motor
// channel is not part of it and stays 0.
bool DecodeRawResultBlock(const std::vector<std::uint8_t>& block, const RawBlockScaling& scaling,
                          TVsmResults& out);

}  // namespace vsm
