#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "config/SystemSettings.h"
#include "core/RunState.h"

namespace vsm {

// The option's module-wide state, one per option instance: the run state the
// subsystems share, and what only the option object uses. Values other
// threads read are atomic; the rest belong to the host thread.
struct OptionContext : RunState {
    std::int32_t hOption = 0;
    std::int32_t hWnd = 0;
    // Entries 1 to 7 by measurement kind; entry 0 unused.
    std::array<std::int32_t, 8> MeasurementHandles{};
    std::array<std::int32_t, 8> ClassItemHandles{};
    bool HostAvailable = false;

    // Settings values the option object itself needs.
    double DefaultAmplitude = 2.0;   // mm
    double DefaultFrequency = 40.0;  // Hz
    double AutoCenterMinutes = 10, AutoCenterKelvin = 10, AutoCenterOersted = 0;
    bool ShowLocateButton = false;
    int DebugPrompt = 0;

    // The settings file as last read; Install resets the record first.
    SystemSettings Settings;

    // Choice lists the dialogs share, made by Install.
    std::vector<std::string> FrequencyChoices;
    std::vector<std::string> KeepRatioChoices;
    std::vector<std::string> GainRangeNames;
};

}  // namespace vsm
