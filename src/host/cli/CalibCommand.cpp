#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "config/SystemSettings.h"
#include "config/calibration/Calibration.h"
#include "host/ReportLog.h"
#include "host/cryostat/CryostatRig.h"
#include "host/cli/CommandRegistry.h"
#include "platform/NumberFormat.h"

namespace vsm::cli {
namespace {

// Until the host can open a CAN bus, no module's SROM can be read: each
// attempt says so, and the loaders fall back to the SROM defaults.
class UnavailableSromSource final : public ISromSource {
  public:
    explicit UnavailableSromSource(StatusSink& status) : status_(status) {}

    int ReadSromData(int node, int device, std::vector<std::string>& lines) override {
        lines.clear();
        status_.ShowStatus(StatusLevel::Warning,
                           "SROM table of node " + std::to_string(node) + " (device " +
                               std::to_string(device) +
                               ") not read: no CAN bus is available to this host");
        return 1;
    }

  private:
    StatusSink& status_;
};

void AddCalibCommand(CLI::App& app, const HostOptions& options, int& exitCode) {
    auto* cmd = app.add_subcommand(
        "calib", "Load the calibration as the option's start-up does and print the records");
    cmd->callback([&options, &exitCode] {
        HostRuntime runtime(options);
        ReportLog log(runtime.Status(), runtime.Boxes());
        const SettingsReporter reporter{runtime.Status(), log};

        if (CreateSettingsLayout(runtime.GetPaths(), reporter) != 0) {
            for (const std::string& line : log.Lines()) std::cerr << "tessaly: " << line << "\n";
            exitCode = 1;
            return;
        }

        // The hardware initialization's reading of the settings, then the
        // calibration loads of the module bring-up.
        const int kind = PlatformKindOf(options.platform);
        std::int32_t nextMenuId = 1;
        const SettingsEnvironment settingsEnv{
            kind,
            HostSimulationFlags(options.simulate, kind),
            runtime.GetPaths(),
            runtime.GetClock(),
            runtime.Status(),
            log,
            [&nextMenuId](const std::string&) { return nextMenuId++; },
        };
        SystemSettings settings;
        PrepareSecondReading(settings.SystemData);
        ReadSystemSettings(settingsEnv, settings);

        const CalibrationEnvironment env{kind, settings.SimulationFlags, runtime.Status(), log};
        UnavailableSromSource srom(runtime.Status());
        TCalibrationRecords cal;
        LoadStartupCalibration(env, &srom, settings, cal);

        for (const std::string& line : ListCalibration(cal)) std::cout << line << "\n";
        // What the loads set outside the records.
        const TSystemData& d = settings.SystemData;
        std::cout << "SystemData.InUseVSM = " << d.InUseVSM << "\n"
                  << "SystemData.InUsePreamp = " << d.InUsePreamp << "\n"
                  << "SystemData.InUseMOTOR = " << d.InUseMOTOR << "\n"
                  << "SystemData.InUseMOTORHEAD = " << d.InUseMOTORHEAD << "\n"
                  << "SystemData.InUseOVEN = " << d.InUseOVEN << "\n"
                  << "SystemData.TwoAxis = " << FormatGeneral(d.TwoAxis) << "\n"
                  << "Settings.LockCryxPosition = " << (settings.LockCryxPosition ? 1 : 0) << "\n";
        for (const std::string& line : log.Lines()) std::cout << line << "\n";
        exitCode = 0;
    });
}

const RegisterCommand registered(AddCalibCommand);

}  // namespace
}  // namespace vsm::cli
