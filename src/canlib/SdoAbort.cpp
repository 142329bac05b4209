/*
 * Maps SDO abort codes to their CiA 301 texts and lets them travel as std::error_code.
 * SdoAbortText switches over the enumerators, and any value that matches none falls through to
 * "unknown abort code". FormatSdoAbort puts the hexadecimal value in front of that text. The
 * category's message is built from FormatSdoAbort, so an error_code made by make_error_code prints
 * as, for example, "0x05040000 SDO protocol timed out".
 */
#include "canlib/SdoAbort.h"

#include <cstdio>

namespace vsm::can {

// A uint32 cast to SdoAbort may hold a value with no enumerator. Such a value matches no case and
// leaves the switch to reach the return after it.
std::string_view SdoAbortText(SdoAbort code) {
    switch (code) {
        case SdoAbort::None:
            return "no error";
        case SdoAbort::ToggleBit:
            return "toggle bit not alternated";
        case SdoAbort::Timeout:
            return "SDO protocol timed out";
        case SdoAbort::UnknownCommand:
            return "client/server command specifier not valid or unknown";
        case SdoAbort::InvalidBlockSize:
            return "invalid block size";
        case SdoAbort::InvalidSequence:
            return "invalid sequence number";
        case SdoAbort::CrcError:
            return "CRC error";
        case SdoAbort::OutOfMemory:
            return "out of memory";
        case SdoAbort::UnsupportedAccess:
            return "unsupported access to an object";
        case SdoAbort::WriteOnly:
            return "attempt to read a write only object";
        case SdoAbort::ReadOnly:
            return "attempt to write a read only object";
        case SdoAbort::NoObject:
            return "object does not exist in the object dictionary";
        case SdoAbort::NotMappable:
            return "object cannot be mapped to the PDO";
        case SdoAbort::PdoLengthExceeded:
            return "the number and length of the objects to be mapped would exceed PDO length";
        case SdoAbort::ParameterIncompatible:
            return "general parameter incompatibility reason";
        case SdoAbort::InternalIncompatible:
            return "general internal incompatibility in the device";
        case SdoAbort::HardwareError:
            return "access failed due to a hardware error";
        case SdoAbort::LengthMismatch:
            return "data type does not match, length of service parameter does not match";
        case SdoAbort::LengthTooHigh:
            return "data type does not match, length of service parameter too high";
        case SdoAbort::LengthTooLow:
            return "data type does not match, length of service parameter too low";
        case SdoAbort::NoSubindex:
            return "sub-index does not exist";
        case SdoAbort::InvalidValue:
            return "invalid value for parameter";
        case SdoAbort::ValueTooHigh:
            return "value of parameter written too high";
        case SdoAbort::ValueTooLow:
            return "value of parameter written too low";
        case SdoAbort::MaxLessThanMin:
            return "maximum value is less than minimum value";
        case SdoAbort::ResourceNotAvailable:
            return "resource not available: SDO connection";
        case SdoAbort::GeneralError:
            return "general error";
        case SdoAbort::DataNotStored:
            return "data cannot be transferred or stored to the application";
        case SdoAbort::DataNotStoredLocalControl:
            return "data cannot be transferred or stored to the application because of local "
                   "control";
        case SdoAbort::DataNotStoredDeviceState:
            return "data cannot be transferred or stored to the application because of the "
                   "present device state";
        case SdoAbort::NoObjectDictionary:
            return "object dictionary dynamic generation fails or no object dictionary is present";
        case SdoAbort::NoDataAvailable:
            return "no data available";
    }
    // Reached for any code outside the enumeration, for example 0x12345678 received from a device.
    return "unknown abort code";
}

std::string FormatSdoAbort(std::uint32_t code) {
    // "0x", eight digits, a space and the terminator take 12 bytes, so 16 holds every 32-bit
    // value.
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X ", code);
    // The uint32 overload of SdoAbortText casts to SdoAbort, so 0x06020000 gives "0x06020000
    // object does not exist in the object dictionary".
    return buf + std::string(SdoAbortText(code));
}

namespace {
// Reachable only through SdoAbortCategory, because it sits in an anonymous namespace.
class Category final : public std::error_category {
  public:
    const char* name() const noexcept override { return "CANopen SDO"; }
    std::string message(int code) const override {
        // error_code stores the value as an int. Every listed code is below 0x80000000, so casting
        // back restores it unchanged.
        return FormatSdoAbort(static_cast<std::uint32_t>(code));
    }
};
}  // namespace

const std::error_category& SdoAbortCategory() {
    // error_code compares categories by address, so each call must return this same object. A
    // function-local static is initialised once, even with concurrent callers.
    static const Category category;
    return category;
}

}  // namespace vsm::can
