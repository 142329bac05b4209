/*
 * Decodes the detection module's raw result block: ten little-endian singles at byte offsets
 * 0..36, a status byte at 40, and, with flux jumps, a 16-bit cycle count at 41..42. Means are
 * divided by the channel's preamp gain and mean squares by its square. The ADC magnitudes are
 * scaled by the range factor and converted to counts.
 */
#include "measure/RawResultBlock.h"

#include <cmath>
#include <cstring>

namespace vsm {

namespace {

// Assembles the bytes low first, so the value does not depend on the host's byte order, then
// copies the bits into a float.
float SingleAt(const std::vector<std::uint8_t>& b, std::size_t offset) {
    const std::uint32_t bits = std::uint32_t(b[offset]) | std::uint32_t(b[offset + 1]) << 8 |
                               std::uint32_t(b[offset + 2]) << 16 |
                               std::uint32_t(b[offset + 3]) << 24;
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// An uncalibrated gain of 0 leaves the value as the module gave it.
double Usable(double gain) {
    return gain != 0 ? gain : 1;
}

}  // namespace

bool DecodeRawResultBlock(const std::vector<std::uint8_t>& block, const RawBlockScaling& s,
                          TVsmResults& out) {
    const std::size_t need = s.fluxJumps ? kRawBlockSizeWithCycles : kRawBlockSize;
    if (block.size() < need) return false;
    float v[10];
    for (std::size_t k = 0; k < 10; ++k) v[k] = SingleAt(block, 4 * k);
    const double g1 = Usable(s.preampGain), g2 = Usable(s.preampGain2);
    out = TVsmResults{};
    out.i1mean = float(v[0] / g1);
    out.q1mean = float(v[1] / g1);
    out.i2mean = float(v[2] / g2);
    out.q2mean = float(v[3] / g2);
    out.i1sqr = float(v[4] / (g1 * g1));
    out.q1sqr = float(v[5] / (g1 * g1));
    out.i2sqr = float(v[6] / (g2 * g2));
    out.q2sqr = float(v[7] / (g2 * g2));
    out.iq1sqr = float(v[8] / (g1 * g1));
    out.iq2sqr = float(v[9] / (g2 * g2));
    out.status = block[40];
    out.AdcSignal = float(std::hypot(double(v[0]), double(v[1])) * s.rangeFactor);
    out.AdcSignal2 = float(std::hypot(double(v[2]), double(v[3])) * s.rangeFactor);
    // A zero maximum voltage gives zero counts instead of a division by zero.
    const double perVolt = s.maxAdcVoltage != 0 ? s.midAdcCounts / s.maxAdcVoltage : 0;
    out.AdcCount = float(out.AdcSignal * perVolt);
    out.AdcCount2 = float(out.AdcSignal2 * perVolt);
    out.cycles = s.fluxJumps ? std::int32_t(block[41] | block[42] << 8) : s.count;
    out.timestamp = s.timestamp;
    return true;
}

}  // namespace vsm
