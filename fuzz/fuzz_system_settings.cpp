// The system settings file ("Vsm.ini") as the option reads it at start-up,
// read twice as the hardware initialization does, then listed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "config/SettingsListing.h"
#include "config/SystemSettings.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/Paths.h"
#include "platform/StatusSink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vsm;
    if (size < 1) return 0;
    const Paths paths(fuzz::ScratchDir() / "root");
    fuzz::WriteFile(SettingsFilePath(paths), fuzz::AsText(data + 1, size - 1));

    ManualClock clock;
    StatusSink status;
    HeadlessMessageBoxes boxes;
    int menus = 0;
    // The first byte is split: its value modulo 4 picks the platform, and bits 2 to 6 give a
    // number from 0 to 31 for the environment's second field. Bit 7 is unused.
    const auto platform = static_cast<Platform>(data[0] % 4);
    const SettingsEnvironment env{
        platform, (data[0] >> 2) & 0x1F, paths, clock, status, boxes, [&](const std::string&) {
            return std::optional<std::int32_t>(++menus);
        }};
    SystemSettings settings;
    ReadAdvancedGraphics(SettingsFilePath(paths));
    // One settings object is read twice, with PrepareSecondReading in between, so the second pass
    // starts from what the first one left.
    ReadSystemSettings(env, settings);
    PrepareSecondReading(settings.SystemData);
    ReadSystemSettings(env, settings);
    ListSystemSettings(settings);
    return 0;
}
