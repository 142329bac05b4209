#pragma once

#include <string>
#include <vector>

#include "config/calibration/SromSource.h"

namespace vsm {

class Clock;
class ISdoAccess;
class StatusSink;

// Reads a module's SROM table entry by entry over SDO: the calibration's
// ISromSource once the bus is up. Host thread.
class SromReader final : public ISromSource {
  public:
    // Results besides 0 and the library's codes.
    static constexpr int kSromNotReady = 100;  // the module never got the table ready
    static constexpr int kSromTooLong = 101;   // the table did not end within kMaxSromEntries
    static constexpr int kMaxSromEntries = 1000;

    SromReader(ISdoAccess& sdo, Clock& clock, StatusSink& status)
        : sdo_(sdo), clock_(clock), status_(status) {}

    int ReadSromData(int node, int device, std::vector<std::string>& lines) override;

  private:
    int ReportedSromFailure(int node, int device, int code, const std::string& what,
                            std::vector<std::string>& lines);

    ISdoAccess& sdo_;
    Clock& clock_;
    StatusSink& status_;
};

}  // namespace vsm
