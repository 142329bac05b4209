/*
 * Decodes the motor's 20-byte result block: four floats, the 16-bit cycle count and two status
 * bytes are copied from fixed offsets in host byte order, then the amplitudes are scaled up.
 */
#include "can/TMotorResults.h"

#include <cstring>

namespace vsm {

bool DecodeMotorResults(std::span<const std::uint8_t> bytes, TMotorResults& r) {
    r = TMotorResults{};
    if (bytes.size() < TMotorResults::kBlockBytes) return false;
    const std::uint8_t* b = bytes.data();
    std::memcpy(&r.Ampl_i, b + 0, 4);
    std::memcpy(&r.Ampl_q, b + 4, 4);
    std::memcpy(&r.Ampl_i2, b + 8, 4);
    std::memcpy(&r.Ampl_q2, b + 12, 4);
    std::memcpy(&r.Cycles, b + 16, 2);
    r.ErrorCode = b[18];
    r.Signature = b[19];
    r.Ampl_i *= 1000.0f;
    r.Ampl_q *= 1000.0f;
    r.Ampl_i2 *= 1.0e6f;
    r.Ampl_q2 *= 1.0e6f;
    return true;
}

}  // namespace vsm
