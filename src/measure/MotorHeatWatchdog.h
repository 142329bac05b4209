#pragma once

#include <optional>
#include <string>

namespace vsm {

// Stops a measurement when the motor module's heatsink or board stays above
// its limit for longer than the delay. A limit of 0 or less is off.
class MotorHeatWatchdog {
  public:
    struct Limits {
        double sinkMax = 0;   // °C
        double boardMax = 0;  // °C
        double delayMs = 0;
    };

    // Both timers from `nowMs`.
    void Restart(double nowMs);
    // The stop message when a temperature has been over its limit for longer
    // than the delay (the board's when both are); nullopt otherwise. A
    // temperature not read (nullopt) restarts its timer.
    std::optional<std::string> Check(const Limits& limits, std::optional<double> sinkC,
                                     std::optional<double> boardC, double nowMs);

  private:
    double sinkSince_ = 0;
    double boardSince_ = 0;
};

}  // namespace vsm
