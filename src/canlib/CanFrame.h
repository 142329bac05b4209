#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace vsm::can {

// A change of the adapter's own state on the bus (its error counters), which
// a transport reports as a frame with no data.
enum class CanBusState : std::uint8_t {
    None,          // a data frame
    ErrorActive,   // back to normal after a warning, error-passive or bus-off
    ErrorPassive,  // many errors: the adapter only listens for errors passively
    BusOff,        // too many errors: the adapter has left the bus
};

// One classic CAN frame as the transports carry it: an 11-bit (or 29-bit
// extended) identifier and up to 8 data bytes. Bytes past `dlc` are zero.
struct CanFrame {
    std::uint32_t id = 0;
    std::uint8_t dlc = 0;
    std::array<std::uint8_t, 8> data{};
    bool extended = false;
    bool rtr = false;
    CanBusState busState = CanBusState::None;  // not None: a state report, no data

    // A frame with the given payload; more than 8 bytes are cut to 8.
    static CanFrame Make(std::uint32_t id, std::span<const std::uint8_t> payload);
    static CanFrame Make(std::uint32_t id, std::initializer_list<std::uint8_t> payload);

    std::span<const std::uint8_t> Payload() const { return {data.data(), dlc}; }
    bool operator==(const CanFrame&) const = default;
};

// "0x5A8 [8] 43 00 10 00 ..." for traces and test failures.
std::string ToString(const CanFrame& frame);

// CANopen function codes of the predefined connection set (CiA 301).
namespace cob {
constexpr std::uint32_t Nmt = 0x000;
constexpr std::uint32_t Sync = 0x080;
constexpr std::uint32_t EmcyBase = 0x080;
constexpr std::uint32_t Time = 0x100;
constexpr std::uint32_t SdoTxBase = 0x580;  // server -> client (responses)
constexpr std::uint32_t SdoRxBase = 0x600;  // client -> server (requests)
constexpr std::uint32_t NmtErrorControlBase = 0x700;
constexpr std::uint32_t StandardIdMask = 0x7FF;
}  // namespace cob

// NMT command specifiers.
enum class NmtCommand : std::uint8_t {
    Start = 0x01,
    Stop = 0x02,
    EnterPreOperational = 0x80,
    ResetNode = 0x81,
    ResetCommunication = 0x82,
};

// NMT states as a node reports them in its heartbeat (boot-up is 0).
enum class NmtState : std::uint8_t {
    BootUp = 0x00,
    Stopped = 0x04,
    Operational = 0x05,
    PreOperational = 0x7F,
};

std::string_view NmtStateName(NmtState state);

constexpr int kMaxNodeId = 127;
constexpr bool IsNodeId(int node) {
    return node >= 1 && node <= kMaxNodeId;
}

// Little-endian helpers: CANopen is little-endian on the wire.
inline std::uint16_t GetU16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t GetU32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline void PutU16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutU32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace vsm::can
