/*
 * Reads a module's SROM table into "name=value" lines over SDO, in two phases. First the device
 * number is written to the control object; while the module answers "device busy" the reader keeps
 * polling, and then it polls the loading flag until that reads 0. Both waits share one 10 s budget
 * counted from the start of the call, and both stop early when the option shuts down. Then entries
 * are selected one by one on the entry object, each entry's name and type are read, and the value
 * is read from the value object at the subindex equal to its type. Every failure path ends in one
 * status line, through ReportedSromFailure or tableEnd.
 */
#include "can/SromReader.h"

#include <array>
#include <cstdint>

#include "can/CanBytes.h"
#include "can/CanStatus.h"
#include "can/ISdoAccess.h"
#include "canlib/SdoAbort.h"
#include "canlib/VxResult.h"
#include "platform/Clock.h"
#include "platform/NumberFormat.h"
#include "platform/StatusSink.h"

namespace vsm {
namespace {

constexpr std::uint16_t kSromControl = 0x2050;  // /1 chosen device, /2 choose, /3 loading
constexpr std::uint16_t kSromEntry = 0x2051;    // /1 entry number, /2 name, /3 type
constexpr std::uint16_t kSromValue = 0x2052;    // /t the value at its type t

// True only for an SDO abort whose code is DataNotStoredDeviceState. That is the module's busy
// answer, the one refusal the reader waits out.
bool DeviceBusy(std::int16_t result, std::uint32_t abortCode) {
    return result == can::VxResult::SdoAborted &&
           abortCode == static_cast<std::uint32_t>(can::SdoAbort::DataNotStoredDeviceState);
}

// Names the step and the module's reason, without the status prefix.
std::string Refusal(const char* what, int node, std::uint16_t index, std::uint8_t sub,
                    std::int16_t result, std::uint32_t abortCode) {
    return std::string(what) + " (" + can::DescribeSdoFailure(node, index, sub, result, abortCode) +
           ")";
}

}  // namespace

// Common exit of every failed read: the partial lines are dropped so the caller never gets half a
// table from here, one log-only line is written, and the given code is returned unchanged.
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
    Clock& clock = delay_.clock;
    const Duration start = clock.Now();
    // One budget serves both waits, so time spent waiting on a busy device also counts against the
    // loading wait.
    auto timeLeft = [&] { return clock.Now() - start < Milliseconds(kWaitLimitMs); };
    // 256 bytes, the size ISdoAccess takes; each SDO read below overwrites both it and `length`.
    std::array<std::uint8_t, 256> buf{};
    std::uint16_t length = 0;
    std::uint32_t abortCode = 0;

    // The reader reports every failure itself, in one line, so the SDO calls
    // are quiet.
    const std::uint8_t dev = static_cast<std::uint8_t>(device);
    // Only the first attempt writes the device. While the module is busy, the loop polls subindex
    // 1 instead of writing again, and the last answer decides what follows.
    std::int16_t r = sdo_.WriteSDO(node, kSromControl, 2, 1, &dev, true, &abortCode);
    while (DeviceBusy(r, abortCode) && timeLeft() && !ShuttingDown()) {
        Delay(delay_, kPollMs);
        r = sdo_.ReadSDO(node, kSromControl, 1, length, buf, true, &abortCode);
    }
    // Shutdown is checked before the busy result, so a stop during the wait is reported as a
    // shutdown and not as a time-out.
    if (ShuttingDown())
        return ReportedSromFailure(node, device, kSromShutdown, "the option is shutting down",
                                   lines);
    if (DeviceBusy(r, abortCode))
        return ReportedSromFailure(node, device, kSromNotReady, "the module stayed busy for 10 s",
                                   lines);
    if (r != 0)
        return ReportedSromFailure(
            node, device, r,
            Refusal("the module refused the device", node, kSromControl, 2, r, abortCode), lines);

    // Polls subindex 3 until its first byte is 0. A busy answer just polls again, and an empty
    // answer counts as not yet ready.
    bool ready = false;
    while (timeLeft() && !ShuttingDown()) {
        Delay(delay_, kPollMs);
        r = sdo_.ReadSDO(node, kSromControl, 3, length, buf, true, &abortCode);
        if (DeviceBusy(r, abortCode)) continue;
        if (r != 0)
            return ReportedSromFailure(
                node, device, r,
                Refusal("the module stopped answering", node, kSromControl, 3, r, abortCode),
                lines);
        if (length >= 1 && buf[0] == 0) {
            ready = true;
            break;
        }
    }
    if (ShuttingDown())
        return ReportedSromFailure(node, device, kSromShutdown, "the option is shutting down",
                                   lines);
    if (!ready)
        return ReportedSromFailure(node, device, kSromNotReady, "the table was not ready in 10 s",
                                   lines);

    // The table ends where the module refuses the next entry; that refusal is
    // expected and stays out of the status lines. A module that stops
    // answering instead is reported; the entries read so far are kept.
    int entry = 0;
    // Ends the read, keeping the lines gathered so far and returning 0. Only a failure other than
    // an SDO abort is logged, together with the entry number at which it happened.
    auto tableEnd = [&](std::int16_t result, std::uint16_t index, std::uint8_t sub) {
        if (result != can::VxResult::SdoAborted)
            ShowCanStatus(status_, StatusLevel::LogOnly,
                          "SROM table of node " + std::to_string(node) + " device " +
                              std::to_string(device) + " ends early at entry " +
                              std::to_string(entry) + ": " +
                              can::DescribeSdoFailure(node, index, sub, result, abortCode));
        return 0;
    };
    for (; entry < kMaxSromEntries; ++entry) {
        // The entry number is sent low byte first: entry 300 goes out as 0x2C, 0x01.
        const std::uint8_t idx[2] = {static_cast<std::uint8_t>(entry & 0xFF),
                                     static_cast<std::uint8_t>(entry >> 8)};
        if (const auto w = sdo_.WriteSDO(node, kSromEntry, 1, 2, idx, true, &abortCode))
            return tableEnd(w, kSromEntry, 1);
        // A failed name read does not end the table: length 0 makes the name empty and the entry
        // is still read.
        if (sdo_.ReadSDO(node, kSromEntry, 2, length, buf, true) != 0) length = 0;
        const std::string name = TextUpToZero(std::span(buf.data(), length));
        if (const auto t = sdo_.ReadSDO(node, kSromEntry, 3, length, buf, true, &abortCode))
            return tableEnd(t, kSromEntry, 3);
        // An empty type answer, or a type outside 1 to 10, ends the table quietly and keeps the
        // lines read so far.
        if (length < 1) return 0;
        const int type = buf[0];
        if (type < 1 || type > 10) return 0;
        // The value is read at the subindex equal to its type; for example, type 7 comes from
        // 0x2052/7.
        const auto sub = static_cast<std::uint8_t>(type);
        if (const auto v = sdo_.ReadSDO(node, kSromValue, sub, length, buf, true, &abortCode))
            return tableEnd(v, kSromValue, sub);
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
                // The 32-bit value is shown signed, so 0xFFFFFFFF becomes "-1"; types 1, 2, 4 and
                // 5 are shown unsigned.
                value = std::to_string(static_cast<std::int32_t>(GetU32(buf, 0)));
                break;
            case 7:
                if (length < 4) return 0;
                // Floats get 7 significant digits and doubles 15. Each numeric case first checks
                // the length it needs and ends the table quietly if the answer is short.
                value = FormatGeneral(GetF32(buf, 0), 7);
                break;
            case 8:
                if (length < 8) return 0;
                value = FormatGeneral(GetF64(buf, 0), 15);
                break;
            case 9: {
                // Type 9 stops at the first zero byte, while the default case (type 10) keeps
                // every byte received.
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
    // Reached only after kMaxSromEntries entries have all answered. The table is then treated as
    // too long, and the gathered lines are dropped.
    return ReportedSromFailure(node, device, kSromTooLong,
                               "more than " + std::to_string(kMaxSromEntries) + " entries", lines);
}

}  // namespace vsm
