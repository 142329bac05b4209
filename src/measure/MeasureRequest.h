#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vsm {

class TMeasureCmd;
class THysteresisFieldCmd;
class THysteresisTemprCmd;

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
    // The sweep's own command, a copy the thread owns: set for HysteresisType 1
    // and 2 respectively.
    std::shared_ptr<THysteresisFieldCmd> FieldSweep;
    std::shared_ptr<THysteresisTemprCmd> TemperatureSweep;

    // A plain measurement of `command` (sweep kind 0).
    static MeasureRequest FromCommand(const TMeasureCmd& command);
    // A field sweep of kind `hysteresis` (1-3) over a copy of `command`.
    static MeasureRequest FromFieldSweep(const THysteresisFieldCmd& command,
                                         std::int32_t hysteresis);
    static MeasureRequest FromTemperatureSweep(const THysteresisTemprCmd& command,
                                               std::int32_t hysteresis);
};

}  // namespace vsm
