#pragma once

#include <cstdint>

namespace vsm {

// The option's window messages. Texts travel by value in the message's
// payload (a std::string), never as a block two messages share.
namespace WindowMessage {
constexpr std::uint32_t ShowStatus = 0x401;  // wParam level, payload text
constexpr std::uint32_t LogError = 0x402;    // wParam code, payload text
constexpr std::uint32_t DisplayResults = 0x403;
constexpr std::uint32_t Trace = 0x404;  // wParam 1: write at once, payload text
constexpr std::uint32_t LocatePosition = 0x405;
constexpr std::uint32_t Redirect = 0x406;
constexpr std::uint32_t AutocenterUpdate = 0x407;
constexpr std::uint32_t MacroState = 0x408;
constexpr std::uint32_t StopMeasure = 0x409;  // wParam mode
constexpr std::uint32_t ForcProgress = 0x40A;
constexpr std::uint32_t ForcDiagram = 0x40B;
constexpr std::uint32_t QueryState = 0x8000;
constexpr std::uint32_t StopRequest = 0x8001;
constexpr std::uint32_t QueueState = 0x8002;  // wParam the sample queue's state
}  // namespace WindowMessage

}  // namespace vsm
