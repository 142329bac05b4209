/*
 * Builds the settings layout, then reads the system settings with an environment made from the
 * runtime's platform, simulation flags, paths, clock and status.
 */
#include "host/cli/StartupSettings.h"

#include "host/cryostat/CryostatRig.h"

namespace vsm::cli {

bool ReadStartupSettings(HostRuntime& runtime, ReportLog& log, SystemSettings& settings) {
    const SettingsReporter reporter{runtime.Status(), log};
    // A nonzero result from CreateSettingsLayout stops here with false before anything is read.
    if (CreateSettingsLayout(runtime.GetPaths(), reporter) != 0) return false;
    const Platform kind = PlatformKindOf(runtime.Options().platform);
    std::int32_t nextMenuId = 1;  // the inspection commands have no host menus
    const SettingsEnvironment env{
        kind,
        HostSimulationFlags(runtime.Options().simulate, kind),
        runtime.GetPaths(),
        runtime.GetClock(),
        runtime.Status(),
        log,
        [&nextMenuId](const std::string&) { return nextMenuId++; },
    };
    // PrepareSecondReading runs on SystemData before ReadSystemSettings fills the settings.
    PrepareSecondReading(settings.SystemData);
    ReadSystemSettings(env, settings);
    return true;
}

}  // namespace vsm::cli
