#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "config/DataMap.h"
#include "config/SettingsListing.h"
#include "config/SystemSettings.h"
#include "host/ReportLog.h"
#include "host/cryostat/CryostatRig.h"
#include "host/cli/CommandRegistry.h"

namespace vsm::cli {
namespace {

void AddSettingsCommand(CLI::App& app, const HostOptions& options, int& exitCode) {
    auto* cmd = app.add_subcommand(
        "settings", "Read Vsm.ini as the option's start-up does and print the settings");
    cmd->callback([&options, &exitCode] {
        HostRuntime runtime(options);
        ReportLog log(runtime.Status(), runtime.Boxes());
        const SettingsReporter reporter{runtime.Status(), log};

        if (CreateSettingsLayout(runtime.GetPaths(), reporter) != 0) {
            for (const std::string& line : log.Lines()) std::cerr << "tessaly: " << line << "\n";
            exitCode = 1;
            return;
        }

        // The hardware initialization's reading: the host's request first,
        // then the keys, then "FORCE ON"; then the interactive data map.
        const int kind = PlatformKindOf(options.platform);
        std::int32_t nextMenuId = 1;
        const SettingsEnvironment env{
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
        ReadSystemSettings(env, settings);
        LoadDataMap(0, settings.SystemData, runtime.GetPaths(), reporter);

        for (const std::string& line : ListSystemSettings(settings)) std::cout << line << "\n";
        for (const std::string& line : log.Lines()) std::cout << line << "\n";
        exitCode = 0;
    });
}

const RegisterCommand registered(AddSettingsCommand);

}  // namespace
}  // namespace vsm::cli
