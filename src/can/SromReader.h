#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/calibration/SromSource.h"
#include "platform/Delay.h"

namespace vsm {

class ISdoAccess;
class StatusSink;

// Reads a module's SROM table entry by entry over SDO: the calibration's
// ISromSource once the bus is up. Host thread.
//
// The hand-shake: the device is chosen once; a module still starting answers
// "device busy" and is asked for its chosen device until it answers, then for
// the table's readiness until it reads 0. Only "device busy" keeps the reader
// waiting (10 s at most); any other refusal ends the read at once with one
// status line. The module refusing the entry past the last one is the table's
// normal end and is not reported.
class SromReader final : public ISromSource {
  public:
    // Results besides 0 and the library's codes.
    static constexpr int kSromNotReady = 100;  // the module stayed busy or loading for 10 s
    static constexpr int kSromTooLong = 101;   // the table did not end within kMaxSromEntries
    static constexpr int kSromShutdown = 102;  // the option is shutting down
    static constexpr int kMaxSromEntries = 1000;
    static constexpr double kWaitLimitMs = 10000;
    static constexpr double kPollMs = 100;

    SromReader(ISdoAccess& sdo, DelayContext delay, StatusSink& status)
        : sdo_(sdo), delay_(std::move(delay)), status_(status) {}

    int ReadSromData(int node, int device, std::vector<std::string>& lines) override;

  private:
    int ReportedSromFailure(int node, int device, int code, const std::string& what,
                            std::vector<std::string>& lines);
    bool ShuttingDown() const { return delay_.shuttingDown && delay_.shuttingDown(); }

    ISdoAccess& sdo_;
    DelayContext delay_;
    StatusSink& status_;
};

}  // namespace vsm
