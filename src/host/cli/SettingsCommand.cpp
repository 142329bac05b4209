/*
 * Adds "settings", which replays the option start-up's reading of Vsm.ini through
 * ReadStartupSettings, loads the data map from the system data, and prints the settings listing
 * followed by the start-up's reports collected in a ReportLog. When the settings cannot be read,
 * it prints the reports gathered so far, writes the root problem or a generic reason to stderr and
 * sets exit code 1.
 */
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "config/DataMap.h"
#include "config/SettingsListing.h"
#include "config/SystemSettings.h"
#include "host/ReportLog.h"
#include "host/cli/CommandRegistry.h"
#include "host/cli/StartupSettings.h"
#include "host/cryostat/CryostatRig.h"

namespace vsm::cli {
namespace {

void AddSettingsCommand(CLI::App& app, HostOptions& options, int& exitCode) {
    auto* cmd = app.add_subcommand(
        "settings", "Read Vsm.ini as the option's start-up does and print the settings");
    cmd->callback([&options, &exitCode] {
        HostRuntime runtime(options);
        ReportLog log(runtime.Status(), runtime.Boxes());
        SystemSettings settings;
        if (!ReadStartupSettings(runtime, log, settings)) {
            // The start-up's reports as on success; the reason on stderr.
            for (const std::string& line : log.Lines()) std::cout << line << "\n";
            std::cerr << "tessaly: "
                      << runtime.RootProblem().value_or("the settings could not be read") << "\n";
            exitCode = 1;
            return;
        }
        const SettingsReporter reporter{runtime.Status(), log};
        // LoadDataMap reports into the same log, so its messages appear among the log lines
        // printed after the listing.
        LoadDataMap(0, settings.SystemData, runtime.GetPaths(), reporter);

        for (const std::string& line : ListSystemSettings(settings)) std::cout << line << "\n";
        // The listing comes first, then every report from the reading and the data map load.
        for (const std::string& line : log.Lines()) std::cout << line << "\n";
        exitCode = 0;
    });
}

const RegisterCommand registered(AddSettingsCommand);

}  // namespace
}  // namespace vsm::cli
