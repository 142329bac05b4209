#pragma once

#include "core/Platform.h"

namespace vsm {

// What new sequence commands take from the option's settings and calibration, and the settings
// that shape their editor texts. The option owns one and updates it as the settings and the VSM
// calibration are read; the values here are those in force before either is read.
struct SequenceDefaults {
    // Decides the default data items and the default end temperature of
    // moment-versus-temperature runs.
    Platform PlatformKind = Platform::Unknown;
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

}  // namespace vsm
