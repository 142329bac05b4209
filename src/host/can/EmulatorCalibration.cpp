/*
 * Produces calibration records for the emulated detection module by running the option's own
 * start-up calibration loader with a silent status sink and headless message boxes, so nothing is
 * shown or reported.
 */
#include "host/can/EmulatorCalibration.h"

#include <system_error>

#include "config/SystemSettings.h"
#include "config/calibration/Calibration.h"
#include "platform/MessageBoxes.h"
#include "platform/StatusSink.h"

namespace vsm::host {

TCalibrationRecords LoadInstrumentCalibration(const Paths& paths, Platform platformKind,
                                              const Clock& clock) {
    StatusSink silent;
    HeadlessMessageBoxes boxes;
    SystemSettings settings;
    std::error_code ec;
    // Settings are read only when the settings file exists; otherwise the default SystemSettings
    // go to the loader, and an error from exists counts as no file.
    if (std::filesystem::exists(SettingsFilePath(paths), ec)) {
        const SettingsEnvironment env{platformKind, 0, paths, clock, silent, boxes, {}};
        ReadSystemSettings(env, settings);
    }
    TCalibrationRecords cal;
    const CalibrationEnvironment env{platformKind, 0, silent, boxes};
    // The nullptr means no SROM source, so only the settings and the calibration files feed the
    // records.
    LoadStartupCalibration(env, nullptr, settings, cal);
    return cal;
}

TCalibrationRecords DefaultInstrumentCalibration() {
    StatusSink silent;
    HeadlessMessageBoxes boxes;
    SystemSettings settings;
    TCalibrationRecords cal;
    // Runs as the Cryx platform with default settings and no SROM source.
    LoadStartupCalibration({Platform::Cryx, 0, silent, boxes}, nullptr, settings, cal);
    return cal;
}

}  // namespace vsm::host
