/*
 * Builds classic CAN frames from a payload, formats a frame as readable trace text, and names the
 * NMT states a node reports in its heartbeat; Make clips any payload to the 8 data bytes a classic
 * frame can carry.
 */
#include "canlib/CanFrame.h"

#include <algorithm>
#include <cstdio>

namespace vsm::can {

CanFrame CanFrame::Make(std::uint32_t id, std::span<const std::uint8_t> payload) {
    CanFrame f;
    f.id = id;
    // Example: a 10-byte span gives dlc 8, and only its first 8 bytes are copied; bytes past dlc
    // keep the zeros of the default-initialised array.
    f.dlc = static_cast<std::uint8_t>(std::min<std::size_t>(payload.size(), 8));
    std::copy_n(payload.begin(), f.dlc, f.data.begin());
    return f;
}

CanFrame CanFrame::Make(std::uint32_t id, std::initializer_list<std::uint8_t> payload) {
    return Make(id, std::span<const std::uint8_t>(payload.begin(), payload.size()));
}

std::string ToString(const CanFrame& frame) {
    char buf[64];
    std::snprintf(buf, sizeof buf, frame.extended ? "0x%08X" : "0x%03X", frame.id);
    std::string s = buf;
    s += frame.rtr ? " RTR [" : " [";
    s += std::to_string(frame.dlc);
    s += "]";
    for (std::uint8_t i = 0; i < frame.dlc && i < 8; ++i) {
        std::snprintf(buf, sizeof buf, " %02X", frame.data[i]);
        s += buf;
    }
    return s;
}

std::string_view NmtStateName(NmtState state) {
    switch (state) {
        case NmtState::BootUp:
            return "boot-up";
        case NmtState::Stopped:
            return "stopped";
        case NmtState::Operational:
            return "operational";
        case NmtState::PreOperational:
            return "pre-operational";
    }
    return "unknown";
}

}  // namespace vsm::can
