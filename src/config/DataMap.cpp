/*
 * Loads one data-map set from a settings file into TSystemData. The set is cleared first. Each
 * CHANNELn value, for n up to DataMapChannels, is then split into node, index, subindex, type name
 * and description. A field that does not parse as a number clears the whole set and ends the load.
 * A channel that fails the validity test is stored switched off with node 0. DataMapping records
 * whether any channel is usable, and leftover settings are reported at the end.
 */
#include "config/DataMap.h"

#include <optional>
#include <string>
#include <system_error>

#include "platform/NumberFormat.h"

namespace vsm {

namespace fs = std::filesystem;

namespace {

// The next field up to the first ",". Nothing is taken, and the text stays
// as it is, when there is no comma or the comma comes first.
std::optional<std::string> TakeField(std::string& rest) {
    // Example: "5, 8193,0,INT16,Speed" gives "5" and leaves " 8193,0,INT16,Speed". The field is
    // trimmed, but the rest is not.
    const auto comma = rest.find(',');
    if (comma == std::string::npos || comma == 0) return std::nullopt;
    std::string field(Trim(std::string_view(rest).substr(0, comma)));
    rest.erase(0, comma + 1);
    return field;
}

std::int32_t TypeCode(const std::string& word) {
    // Matching is case-insensitive. The code is the name's position plus 1, and no match gives 0,
    // which fails the DataType > 0 test.
    const std::string upper = ToUpper(word);
    for (std::size_t i = 0; i < DataMapTypeNames.size(); ++i)
        if (upper == DataMapTypeNames[i]) return static_cast<std::int32_t>(i + 1);
    return 0;
}

void ClearSet(TSystemData& data, int set) {
    for (TDataMap& channel : data.DataMap[static_cast<std::size_t>(set)]) channel = TDataMap{};
    data.DataMapping[static_cast<std::size_t>(set)] = false;
}

}  // namespace

fs::path DataMapFilePath(const Paths& paths, const std::string& name) {
    // An absolute name is resolved case-insensitively as given. A relative name is looked up under
    // VSM\System through paths.Map.
    if (fs::path(name).is_absolute()) return Paths::FindCaseInsensitive(name);
    return paths.Map("VSM\\System\\" + name);
}

int LoadDataMap(int set, TSystemData& data, const Paths& paths, const SettingsReporter& report) {
    if (set < 0 || set >= DataMapSets) return DataMapLoad::BadSet;
    const auto s = static_cast<std::size_t>(set);
    ClearSet(data, set);
    const std::string& name = data.DataMapFile[s];
    // A blank file name leaves the set cleared and still counts as Loaded.
    if (Trim(name).empty()) return DataMapLoad::Loaded;

    const fs::path file = DataMapFilePath(paths, name);
    SettingsList list;
    const int loaded = LoadSettingsFile(file, list, report);
    if (loaded == SettingsLoad::Missing || loaded == SettingsLoad::EmptyPath) {
        report.Report(BoxLevel::Warning, "Data map file not found: " + file.string());
        return DataMapLoad::Missing;
    }
    if (loaded == SettingsLoad::Unreadable) return DataMapLoad::Unreadable;

    const std::string fileName = file.filename().string();
    bool anyValid = false;
    for (int n = 1; n <= DataMapChannels; ++n) {
        std::string value;
        ReadSettingString(list, "CHANNEL" + std::to_string(n), value);
        // For n = 1 the fallback key is "CHANNEL01", and for n = 12 it is "CHANNEL012".
        if (value.empty()) ReadSettingString(list, "CHANNEL0" + std::to_string(n), value);
        if (value.empty()) continue;

        TDataMap channel;
        std::string rest = value;
        std::int32_t* numbers[] = {&channel.Node, &channel.Index, &channel.SubIndex};
        for (std::int32_t* target : numbers) {
            const auto field = TakeField(rest);
            // A missing field keeps the TDataMap default. A value that starts with a comma is
            // never consumed, so every later field is skipped too.
            if (!field) continue;
            const auto number = ParseSettingInteger(*field);
            if (!number) {
                // The whole map is refused rather than half used.
                ClearSet(data, set);
                report.Report(BoxLevel::Error, fileName + " Channel " + std::to_string(n) + ": \"" +
                                                   *field +
                                                   "\" is not a number; the data map is not used");
                return DataMapLoad::BadNumber;
            }
            *target = *number;
        }
        // The type is set only if a comma follows it. So "5,8193,0,INT16" leaves the type unset
        // and stores "INT16" as the untrimmed description.
        if (const auto word = TakeField(rest)) channel.DataType = TypeCode(*word);
        if (!rest.empty()) channel.Description = rest;

        const bool valid =
            channel.Node > 0 && channel.Index > 0 && channel.SubIndex >= 0 && channel.DataType > 0;
        if (valid) {
            anyValid = true;
        } else {
            // Node 0 switches a channel off on purpose; anything else is a mistake.
            if (channel.Node != 0)
                report.Status(fileName + " Channel " + std::to_string(n) +
                              " is off, expected node,index,subindex,type,description: " + value);
            // The slot is still stored, but with node 0, so it stays switched off.
            channel.Node = 0;
        }
        data.DataMap[s][static_cast<std::size_t>(n - 1)] = std::move(channel);
    }
    data.DataMapping[s] = anyValid;
    ReportLeftoverSettings(file, list, report);
    return DataMapLoad::Loaded;
}

}  // namespace vsm
