#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vsm::can {

// Result codes of the VX_* calls: 16-bit, 0 for success. The values the
// option acts on are fixed (9 empty queue; 10 and -38 after which a read may
// be retried); the others are this library's own. The codes 3 and 6 are
// left unused because the module classes return them for their own reasons
// ("parameter not in the table", "no CAN card") beside the library's codes.
namespace VxResult {
constexpr std::int16_t Ok = 0;
constexpr std::int16_t InvalidBoard = 1;     // no board open, a wrong handle, or already open
constexpr std::int16_t InvalidArgument = 2;  // node, PDO number, length or channel out of range
constexpr std::int16_t NotInitialized = 4;   // VX_InitInterface not called yet
constexpr std::int16_t TransportError = 5;   // the frame could not be sent, or opening failed
constexpr std::int16_t NoAnswer = 7;         // VX_SearchNode: the node did not answer
constexpr std::int16_t UnknownPdo = 8;       // VX_WritePDO of a PDO not created for sending
constexpr std::int16_t QueueEmpty = 9;       // the queue readers: nothing left
constexpr std::int16_t SdoAborted = 10;      // the node aborted the transfer; code filled
constexpr std::int16_t BufferTooSmall = 11;  // the upload is longer than the buffer; code filled
constexpr std::int16_t WrongThread = 12;     // VX_ReleaseBoard from inside a callback
constexpr std::int16_t SdoFailed = -38;      // no answer in time or a broken reply; code filled
}  // namespace VxResult

// The results after which the option may retry an SDO read.
constexpr bool IsRetryable(std::int16_t result) {
    return result == VxResult::SdoAborted || result == VxResult::SdoFailed;
}

std::string_view VxResultText(std::int16_t result);

// One line for an SDO failure, with context:
// "node 10: SDO 0x2001/0 aborted: 0x05040000 SDO protocol timed out".
std::string DescribeSdoFailure(int node, std::uint16_t index, std::uint8_t subindex,
                               std::int16_t result, std::uint32_t abortCode);

}  // namespace vsm::can
