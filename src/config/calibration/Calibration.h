#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "config/SettingsFile.h"
#include "config/SystemSettings.h"
#include "config/calibration/CalibrationRecords.h"
#include "config/calibration/SromSource.h"
#include "core/Platform.h"
#include "core/SimBit.h"
#include "platform/MessageBoxes.h"
#include "platform/StatusSink.h"

namespace vsm {

// What the loaders need from the option. Host thread only.
struct CalibrationEnvironment {
    Platform platformKind = Platform::Unknown;
    int SimulationFlags = 0;  // SimBit flags
    StatusSink& status;
    IMessageBoxes& boxes;

    SettingsReporter Reporter() const { return {status, boxes}; }
    bool ControllerLive() const { return (SimulationFlags & SimBit::Controller) == 0; }
    bool VsmLive() const { return (SimulationFlags & SimBit::VsmModule) == 0; }
    bool MotorLive() const { return (SimulationFlags & SimBit::MotorModule) == 0; }
    bool OvenLive() const { return (SimulationFlags & SimBit::OvenModule) == 0; }
};

// An SROM table as a list the settings look-ups search: NAME=VALUE lines,
// both sides trimmed; a line without "=" is skipped.
SettingsList SromList(const std::vector<std::string>& lines);

// The VSM module and its preamplifier (module initialization, after the SROM
// tables were read; simulated modules pass empty tables). Fills
// `cal.Vsm`, `cal.Preamp`, `cal.RangeNames`, `cal.AllowedFrequencies` and the
// motor's MeasureFrequency; sets InUseVSM and InUsePreamp. 1 when the
// preamplifier file was illegal, else 0.
int LoadVsmCalibration(const CalibrationEnvironment& env,
                       const std::vector<std::string>& SromDataModule,
                       const std::vector<std::string>& SromDataPreamp, SystemSettings& settings,
                       TCalibrationRecords& cal);

// The motor module and its head. Sets InUseMOTOR and InUseMOTORHEAD. 1 when
// the motor file was illegal and the controller is live, else 0.
int LoadMotorCalibration(const CalibrationEnvironment& env,
                         const std::vector<std::string>& SromDataModule,
                         const std::vector<std::string>& SromDataHead, SystemSettings& settings,
                         TCalibrationRecords& cal);

// The oven module, once it answered. Sets InUseOVEN. 1 when the oven file was
// illegal, else 0.
int LoadOvenCalibration(const CalibrationEnvironment& env,
                        const std::vector<std::string>& SromDataModule, SystemSettings& settings,
                        TCalibrationRecords& cal);

// "HEATERSTICK.CFG" into `cal.HeaterStick`. 1 when the file was illegal.
int LoadHeaterStick(const CalibrationEnvironment& env, const SystemSettings& settings,
                    TCalibrationRecords& cal);

// The coil set's file at `path`, its tables and the two-axis decision (sets
// TwoAxis and the "CRYX Position" lock with a live VSM module). Non-zero when
// a two-axis correction table is illegal, else 0.
int LoadCoilCalibration(const CalibrationEnvironment& env, const std::filesystem::path& path,
                        SystemSettings& settings, TCalibrationRecords& cal);

// The gain-range captions for `MaxGain` and the preamplifier's gain over the
// ADC's input range.
std::vector<std::string> GainRangeNames(std::int32_t MaxGain, double preampGain,
                                        double MaxADCVoltage);

// The settings' follow-error and shut-down values into the motor record. The
// option calls it after each reading of the settings, before the motor
// initialization (which may clear EnableFollowError for old firmware).
void ApplyMotorLimits(const TMotorLimits& limits, TMotorCalibration& motor);

// Every load of the start-up, in its order, with the SROM tables from
// `srom` (nullptr: none can be read): the motor (live), the VSM module and
// preamplifier (with a simulated module also the motor and the coil set), the
// oven and its heater stick when "OVEN TYPE" is above 0, and the coil set.
// `settings` is the reading the start-up just made. The sum of the results
// (0 when every load was clean).
int LoadStartupCalibration(const CalibrationEnvironment& env, ISromSource* srom,
                           SystemSettings& settings, TCalibrationRecords& cal);

// "record.field = value" lines of every field, numbers in the general format.
std::vector<std::string> ListCalibration(const TCalibrationRecords& cal);

}  // namespace vsm
