#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/NoValue.h"

namespace vsm {

// One reading of the controller's data items: index 0 the time in seconds,
// index k + 1 data item k (1 status word, 2 temperature K, 3 field Oe, 4 sample
// position). An item that was not read holds NO_VALUE.
using TFields = std::array<double, 31>;

// The controller command channel as the option object uses it. Callable from
// any thread (host, measurement, locate, thermometer); implementations
// serialize their exchanges.
class IControllerChannel {
  public:
    virtual ~IControllerChannel() = default;
    // 0 success, 1 failure.
    virtual int SendCommand(const std::string& command, std::string& reply) = 0;
    // 0 success, 1 failure.
    virtual int ReadSystemStatus(int& temperature, int& field, int& chamber, int& fourth) = 0;
    virtual bool SequenceRunning(bool byDefault) = 0;

    // The data items of `mask` (bit k: item k) with the time when `withTime`;
    // 0 success, 1 failure. Entries not read hold NO_VALUE.
    virtual int ReadSystemData(std::int32_t mask, bool withTime, TFields& fields, int count) {
        (void)mask, (void)withTime, (void)count;
        fields.fill(NO_VALUE);
        return 1;
    }
    // Seconds on the time-stamp clock of the readings (TFields index 0).
    virtual double ControllerTime() { return 0; }
    // ControllerTime with three decimals.
    virtual std::string ControllerTimeText() { return "0.000"; }
    // The system pressure; NO_VALUE when unavailable.
    virtual double ReadPressure() { return NO_VALUE; }
    // Temperature set-point redirects of the platform-1 communication library:
    // the registration (0: failure), and its release.
    virtual std::int32_t RegisterForRedirects(std::int32_t hWnd, std::uint32_t message) {
        (void)hWnd, (void)message;
        return 0;
    }
    virtual void UnregisterFromRedirects(std::int32_t registration) { (void)registration; }
};

// True when `command` is a hold-off to route to the host, with `hold` 0 for a
// release ("HOLDOFF -1": a "-" ninth character) and 1 otherwise.
bool IsHostHoldoff(const std::string& command, int& hold);

}  // namespace vsm
