#pragma once

#include <cstdint>

namespace vsm {

// What new sequence commands take from the option's settings and calibration, and the settings
// that shape their editor texts. The option owns one and updates it as the settings and the VSM
// calibration are read; the values here are those in force before either is read.
struct SequenceDefaults {
    // 0 unknown, 1 Cryx, 2 Benchex, 3 Glacient: decides the default data items and the default
    // end temperature of moment-versus-temperature runs.
    int PlatformKind = 0;
    // Peak vibration amplitude of a new command, mm.
    double DefaultAmplitude = 2.0;
    // Vibration frequency of a new command, Hz: `DefaultFrequency` of the VSM calibration.
    double DefaultFrequency = 40.0;
    // Automatic-centering thresholds of a new measurement: minutes, K, Oe.
    double DefaultDeltaTime = 10.0;
    double DefaultDeltaTemperature = 10.0;
    double DefaultDeltaField = 0.0;
    // Setting "SHOW LOCATE DIALOG" non-zero: the control center shows its Locate button.
    bool ShowLocateDialog = false;
};

// Controller data items every command records on this platform: items 0, 1, 2, 15 and 21 on
// platform 1, item 21 elsewhere.
std::int32_t PlatformDefaultDataFlags(int platformKind);

}  // namespace vsm
