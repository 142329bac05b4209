/*
 * Maps the 16-bit VX_* result codes to fixed English text, with "unknown result" for any other
 * value. It also builds a one-line SDO failure message that starts with the node and object
 * address. The three results that carry an abort code are described through FormatSdoAbort; every
 * other result gets its text and its number.
 */
#include "canlib/VxResult.h"

#include <cstdio>

#include "canlib/SdoAbort.h"

namespace vsm::can {

std::string_view VxResultText(std::int16_t result) {
    switch (result) {
        case VxResult::Ok:
            return "ok";
        case VxResult::InvalidBoard:
            return "invalid board handle";
        case VxResult::InvalidArgument:
            return "invalid argument";
        case VxResult::NotInitialized:
            return "interface not initialized";
        case VxResult::TransportError:
            return "CAN transport error";
        case VxResult::NoAnswer:
            return "node did not answer";
        case VxResult::UnknownPdo:
            return "PDO not created";
        case VxResult::QueueEmpty:
            return "queue empty";
        case VxResult::SdoAborted:
            return "SDO aborted by the node";
        case VxResult::BufferTooSmall:
            return "SDO data longer than the buffer";
        case VxResult::WrongThread:
            return "not allowed on the library's thread";
        case VxResult::SdoFailed:
            return "SDO failed";
        default:
            return "unknown result";
    }
}

std::string DescribeSdoFailure(int node, std::uint16_t index, std::uint8_t subindex,
                               std::int16_t result, std::uint32_t abortCode) {
    char head[64];
    // The longest possible head is about 33 characters, so the 64-byte buffer holds it. Index
    // 0x2001 prints as "0x2001", and index 0x1A prints as "0x001A".
    std::snprintf(head, sizeof head, "node %d: SDO 0x%04X/%u ", node, index, subindex);
    std::string s = head;
    switch (result) {
        case VxResult::SdoAborted:
        case VxResult::SdoFailed:
        case VxResult::BufferTooSmall:
            s += "aborted: ";
            s += FormatSdoAbort(abortCode);
            break;
        // Example: node 10, 0x2001/0, result 7 gives "node 10: SDO 0x2001/0 failed: node did not
        // answer (7)".
        default:
            s += "failed: ";
            s += VxResultText(result);
            s += " (" + std::to_string(result) + ")";
    }
    return s;
}

}  // namespace vsm::can
