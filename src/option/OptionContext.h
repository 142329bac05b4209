#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "config/SystemSettings.h"
#include "config/calibration/CalibrationRecords.h"

namespace vsm {

constexpr double NO_VALUE = -99999999.0;

// Bits of SimulationFlags.
namespace SimBit {
constexpr int Controller = 0x01;
constexpr int CanBus = 0x02;
constexpr int VsmModule = 0x04;
constexpr int MotorModule = 0x08;
constexpr int OvenModule = 0x10;
}  // namespace SimBit

// The option's module-wide state, one per option instance. Values other
// threads read are atomic; the rest belong to the host thread.
struct OptionContext {
    // 1 while Install runs, 0 installed, -1 after Uninstall (final).
    std::atomic<int> OptionState{0};
    // 0 unknown, 1 Cryx, 2 Benchex, 3 Glacient.
    int platformKind = 0;
    std::atomic<int> SimulationFlags{0};
    // 0 ready, 1 initializing, 2 not operational.
    std::atomic<int> SystemReadyState{2};
    // 0 none submitted, 1 controller-run sequence, 2 host-run sequence or macro.
    std::atomic<int> SequenceRunMode{0};
    std::atomic<int> MacroRunning{0};
    std::int32_t hOption = 0;
    std::int32_t hWnd = 0;
    std::thread::id hostThread;
    // Entries 1 to 7 by measurement kind; entry 0 unused.
    std::array<std::int32_t, 8> MeasurementHandles{};
    std::array<std::int32_t, 8> ClassItemHandles{};
    bool HostAvailable = false;
    bool HostHasGetField = false;
    std::atomic<bool> OptionPresent{false};

    // Shared instrument values other subsystems own; reset by Install.
    std::atomic<double> SampleLocation{NO_VALUE};
    // 0 idle, 1 measuring, 2 stopped by a failure or a limit, 3 re-centering.
    std::atomic<int> MeasuringState{0};

    // Settings values the option object itself needs.
    double DefaultAmplitude = 2.0;   // mm
    double DefaultFrequency = 40.0;  // Hz
    double AutoCenterMinutes = 10, AutoCenterKelvin = 10, AutoCenterOersted = 0;
    bool ShowLocateButton = false;
    int DebugPrompt = 0;

    // The settings file as last read; Install resets the record first.
    SystemSettings Settings;
    // The calibration records, loaded when the hardware comes up.
    TCalibrationRecords Calibration;

    // Choice lists the dialogs share, made by Install.
    std::vector<std::string> FrequencyChoices;
    std::vector<std::string> KeepRatioChoices;
    std::vector<std::string> GainRangeNames;
};

// Texts shown when the hardware is not ready, by SystemReadyState.
const char* RefusalText(int systemReadyState);

// The platform kind from the host executable's file name: "cryxtsl" 1,
// "benchex" 2, "glacient" 3 before the first ".exe" (any case); else 0.
int PlatformKindFromExecutable(const std::string& executableName);

}  // namespace vsm
