#include "measure/MotorHeatWatchdog.h"

#include "platform/NumberFormat.h"

namespace vsm {

void MotorHeatWatchdog::Restart(double nowMs) {
    sinkSince_ = nowMs;
    boardSince_ = nowMs;
}

std::optional<std::string> MotorHeatWatchdog::Check(const Limits& limits,
                                                    std::optional<double> sinkC,
                                                    std::optional<double> boardC, double nowMs) {
    // A timer runs from the last time its temperature was within the limit;
    // one that cannot be read is not known to be hot.
    const auto overFor = [&](double max, std::optional<double> t, double& since) {
        if (!(max > 0)) return false;
        if (!t || *t <= max) {
            since = nowMs;
            return false;
        }
        return nowMs - since > limits.delayMs;
    };
    const bool sinkHot = overFor(limits.sinkMax, sinkC, sinkSince_);
    const bool boardHot = overFor(limits.boardMax, boardC, boardSince_);
    if (boardHot)
        return "Motor module board temperature exceeds maximum " + FormatGeneral(limits.boardMax) +
               "\xC2\xB0"
               "C, stopping measuring";
    if (sinkHot)
        return "Motor module heatsink temperature exceeds maximum " +
               FormatGeneral(limits.sinkMax) +
               "\xC2\xB0"
               "C, stopping measuring";
    return std::nullopt;
}

}  // namespace vsm
