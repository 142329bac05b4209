#pragma once

#include <cstdint>
#include <string>

namespace vsm {

class TMeasureCmd;

// What a caller hands the measurement thread: the measure command's values
// the run reads, and the sweep kind. Plain measurements carry sweep kind 0.
struct MeasureRequest {
    std::int32_t DataFlags = 7;
    std::int32_t VmapFlags = 0;
    double MeasureType = 0;  // 0 continuous, else single
    double Duration = 1;     // s
    double Interval = 0;     // s
    double Frequency = 40;   // Hz
    double Amplitude = 2;    // mm
    double AutorangeMode = 2;
    double FixedGain = 0;
    std::int32_t Interactive = 1;
    std::string TestModeData;
    std::int32_t Hysteresis = 0;      // sweep mode 0-3
    std::int32_t HysteresisType = 0;  // 0 plain, 1 field, 2 temperature, 3 FORC

    // A plain measurement of `command` (sweep kind 0).
    static MeasureRequest FromCommand(const TMeasureCmd& command);
};

}  // namespace vsm
