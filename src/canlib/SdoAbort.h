#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace vsm::can {

// SDO abort codes of CiA 301 (7.2.4.3.17), with their real values. A server
// sends one to refuse a transfer; the client sends one to end a transfer it
// cannot continue (time-out, toggle error, buffer too small).
enum class SdoAbort : std::uint32_t {
    None = 0,
    ToggleBit = 0x05030000,
    Timeout = 0x05040000,
    UnknownCommand = 0x05040001,
    InvalidBlockSize = 0x05040002,
    InvalidSequence = 0x05040003,
    CrcError = 0x05040004,
    OutOfMemory = 0x05040005,
    UnsupportedAccess = 0x06010000,
    WriteOnly = 0x06010001,
    ReadOnly = 0x06010002,
    NoObject = 0x06020000,
    NotMappable = 0x06040041,
    PdoLengthExceeded = 0x06040042,
    ParameterIncompatible = 0x06040043,
    InternalIncompatible = 0x06040047,
    HardwareError = 0x06060000,
    LengthMismatch = 0x06070010,
    LengthTooHigh = 0x06070012,
    LengthTooLow = 0x06070013,
    NoSubindex = 0x06090011,
    InvalidValue = 0x06090030,
    ValueTooHigh = 0x06090031,
    ValueTooLow = 0x06090032,
    MaxLessThanMin = 0x06090036,
    ResourceNotAvailable = 0x060A0023,
    GeneralError = 0x08000000,
    DataNotStored = 0x08000020,
    DataNotStoredLocalControl = 0x08000021,
    DataNotStoredDeviceState = 0x08000022,
    NoObjectDictionary = 0x08000023,
    NoDataAvailable = 0x08000024,
};

// The CiA 301 text of a code; "unknown abort code" for values it does not list.
std::string_view SdoAbortText(SdoAbort code);
inline std::string_view SdoAbortText(std::uint32_t code) {
    return SdoAbortText(static_cast<SdoAbort>(code));
}

// "0x05040000 SDO protocol timed out".
std::string FormatSdoAbort(std::uint32_t code);

// The error category of SDO aborts, so a code can travel as std::error_code.
const std::error_category& SdoAbortCategory();
inline std::error_code make_error_code(SdoAbort code) {
    return {static_cast<int>(code), SdoAbortCategory()};
}

}  // namespace vsm::can

template <>
struct std::is_error_code_enum<vsm::can::SdoAbort> : std::true_type {};
