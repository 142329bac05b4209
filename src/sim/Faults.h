#pragma once

#include <cstdint>
#include <optional>

#include "canlib/SdoAbort.h"

namespace vsm::sim {

// A scripted misbehaviour of an emulated node's SDO server: "N good
// requests, then fail M times". It matches the requests for one object (or
// any), and strikes the initiate request or the k-th segment of a transfer.
struct SdoFault {
    enum class Kind {
        NoAnswer,   // stays silent: the master times out (result -38, 0x05040000)
        Abort,      // answers with `abortCode` (result 10 at the master)
        Garble,     // answers with an invalid command (result -38, 0x05040001)
        BadToggle,  // a segment answer with the wrong toggle bit (result -38, 0x05030000)
    };
    Kind kind = Kind::Abort;
    std::uint32_t abortCode = static_cast<std::uint32_t>(can::SdoAbort::DataNotStoredDeviceState);
    std::optional<std::uint16_t> index;  // nullopt: any object
    std::optional<std::uint8_t> subindex;
    int atSegment = 0;  // 0: the initiate request; k: the k-th segment request
    int skip = 0;       // matching requests served normally first
    int times = 1;      // then this many fail; -1: every one

    // The retryable results the option acts on.
    static SdoFault Result10(std::uint16_t index, std::uint8_t sub, int times = 1) {
        return {Kind::Abort, static_cast<std::uint32_t>(can::SdoAbort::DataNotStoredDeviceState),
                index,       sub,
                0,           0,
                times};
    }
    static SdoFault ResultMinus38(std::uint16_t index, std::uint8_t sub, int times = 1) {
        return {Kind::Garble, 0, index, sub, 0, 0, times};
    }
};

// A scripted misbehaviour of a transmit PDO.
struct PdoFault {
    enum class Kind {
        Drop,      // not sent
        Corrupt,   // every data byte inverted
        Truncate,  // sent with `length` bytes only
    };
    Kind kind = Kind::Drop;
    int pdo = 0;  // PDO number; 0: any
    std::uint8_t length = 0;
    int skip = 0;
    int times = 1;
};

}  // namespace vsm::sim
