#include "can/SromReader.h"

#include <array>
#include <cstdint>

#include "can/CanBytes.h"
#include "can/CanStatus.h"
#include "can/ISdoAccess.h"
#include "canlib/VxResult.h"
#include "platform/Clock.h"
#include "platform/NumberFormat.h"
#include "platform/StatusSink.h"

namespace vsm {

int SromReader::ReportedSromFailure(int node, int device, int code, const std::string& what,
                                    std::vector<std::string>& lines) {
    lines.clear();
    ShowCanStatus(status_, StatusLevel::LogOnly,
                  "SROM table of node " + std::to_string(node) + " device " +
                      std::to_string(device) + " not read: " + what);
    return code;
}

int SromReader::ReadSromData(int node, int device, std::vector<std::string>& lines) {
    lines.clear();
    const Duration limit = Milliseconds(10000);
    const Duration start = clock_.Now();
    std::array<std::uint8_t, 256> buf{};
    std::uint16_t length = 0;

    // A module still starting refuses the device (10) for a while.
    const std::uint8_t dev = static_cast<std::uint8_t>(device);
    std::int16_t r = sdo_.WriteSDO(node, 0x2050, 2, 1, &dev);
    while (r == can::VxResult::SdoAborted && clock_.Now() - start < limit) {
        clock_.SleepFor(Milliseconds(100));
        r = sdo_.WriteSDO(node, 0x2050, 2, 1, &dev);
    }
    if (r != 0) return ReportedSromFailure(node, device, r, "the module refused the device", lines);

    bool ready = false;
    while (clock_.Now() - start < limit) {
        clock_.SleepFor(Milliseconds(100));
        length = 0;
        r = sdo_.ReadSDO(node, 0x2050, 3, length, buf);
        if (r != 0)
            return ReportedSromFailure(node, device, r, "the module stopped answering", lines);
        if (length >= 1 && buf[0] == 0) {
            ready = true;
            break;
        }
    }
    if (!ready) return ReportedSromFailure(node, device, kSromNotReady, "not ready in 10 s", lines);

    // The table ends where the module stops answering for the next entry.
    for (int i = 0; i < kMaxSromEntries; ++i) {
        const std::uint8_t idx[2] = {static_cast<std::uint8_t>(i & 0xFF),
                                     static_cast<std::uint8_t>(i >> 8)};
        if (sdo_.WriteSDO(node, 0x2051, 1, 2, idx) != 0) return 0;
        if (sdo_.ReadSDO(node, 0x2051, 2, length, buf, true) != 0) return 0;
        const std::string name = TextUpToZero(std::span(buf.data(), length));
        if (sdo_.ReadSDO(node, 0x2051, 3, length, buf) != 0 || length < 1) return 0;
        const int type = buf[0];
        if (type < 1 || type > 10) return 0;
        if (sdo_.ReadSDO(node, 0x2052, static_cast<std::uint8_t>(type), length, buf) != 0) return 0;
        std::string value;
        switch (type) {
            case 1:
            case 4:
                if (length < 1) return 0;
                value = std::to_string(buf[0]);
                break;
            case 2:
            case 5:
                if (length < 2) return 0;
                value = std::to_string(GetU16(buf, 0));
                break;
            case 3:
            case 6:
                if (length < 4) return 0;
                value = std::to_string(static_cast<std::int32_t>(GetU32(buf, 0)));
                break;
            case 7:
                if (length < 4) return 0;
                value = FormatGeneral(GetF32(buf, 0), 7);
                break;
            case 8:
                if (length < 8) return 0;
                value = FormatGeneral(GetF64(buf, 0), 15);
                break;
            case 9: {
                std::size_t n = 0;
                while (n < length && buf[n] != 0) ++n;
                value.assign(reinterpret_cast<const char*>(buf.data()), n);
                break;
            }
            default:
                value.assign(reinterpret_cast<const char*>(buf.data()), length);
                break;
        }
        lines.push_back(name + "=" + value);
    }
    return ReportedSromFailure(node, device, kSromTooLong,
                               "more than " + std::to_string(kMaxSromEntries) + " entries", lines);
}

}  // namespace vsm
