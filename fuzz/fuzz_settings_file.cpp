// The settings syntax: a file read into its entries, looked up by the names
// it holds, one key written back, and the integers of the settings files.

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/SettingsFile.h"
#include "fuzz/FuzzSupport.h"
#include "platform/MessageBoxes.h"
#include "platform/StatusSink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vsm;
    const std::string_view text = fuzz::AsText(data, size);
    const auto file = fuzz::ScratchDir() / "settings.ini";
    fuzz::WriteFile(file, text);

    StatusSink status;
    HeadlessMessageBoxes boxes;
    const SettingsReporter report{status, boxes};
    SettingsList list;
    LoadSettingsFile(file, list, report);

    std::int32_t i = 0;
    double r = 0;
    std::string s;
    std::string firstKey;
    for (std::size_t k = 0; k < list.entries.size() && k < 8; ++k) {
        const std::string name = list.entries[k].Name();
        if (k == 0) firstKey = name;
        ReadSettingInteger(list, name, i, 7);
        ReadSettingReal(list, name, r, 1.5);
        ReadSettingString(list, name, s, "x");
        ParseSettingInteger(list.entries[k].value);
    }
    FindSettingsKey(list, text.substr(0, 16));
    ReportLeftoverSettings(file, list, report);

    // A key taken from the file replaced, and one that may be new added.
    WriteSettingValue(file, firstKey.empty() ? "KEY" : firstKey, "value", report);
    WriteSettingValue(file, "SECTION:NEW KEY", text.substr(0, 32), report);
    ParseSettingInteger(text);
    return 0;
}
