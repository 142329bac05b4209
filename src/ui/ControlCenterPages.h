#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/Platform.h"

namespace vsm {

class IMessageBoxes;

// The constants the control center fixes by platform at its creation.
struct PlatformConstants {
    int fieldApproach = 1;
    int drivenMode = 1;
    int persistentMode = 0;
    double forcPointOverhead = 5;                         // s
    double defaultFieldRate = 200;                        // Oe/s
    double highestField = 160000, lowestField = -160000;  // Oe
    std::string applicationName;
    std::string oneAxisId, twoAxisId;
    std::string datafileValue;  // the preferences value of the data file
    std::string mapfileValue;
    std::int32_t defaultDataFlags = 0;
    int mapColumnCount = 0;
};
PlatformConstants PlatformConstantsFor(Platform p);

// The control center's buttons that refuse while the system is not ready or busy.
enum class CenterButton { Configure, InstallRemove, FrictionScan, OvenDiagnostics };
struct CenterState {
    int systemReadyState = 0;
    bool measuring = false;
    bool sequenceRunning = false;
    int sampleQueueState = 7;
};
// The refusal the button shows in a level-0 box; nullopt when it may go on.
std::optional<std::string> ButtonRefusal(CenterButton button, const CenterState& state);

enum class CenterPage { Install, Datafile, Sample, Advanced, Diagnostic };
// The help topic of the page showing.
std::string HelpTopic(CenterPage page);

// The "Units of Measure" choice: 0 emu, 1 Am2.
struct UnitsSwitch {
    std::int32_t& uuUnits;
    double& emuToUu;
    IMessageBoxes& boxes;
    // The measure window shows the unit and rescales its shown results.
    std::function<void(double emuToUu, const std::string& unit)> showUnits;
    // Writes "MOMENT UNITS" to the settings file.
    std::function<void(std::int32_t units)> writeSetting;
};
// `fromHeader`: the data file's header switched the units (no question).
void SelectUnits(UnitsSwitch& s, int index, bool fromHeader);

}  // namespace vsm
