#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MessageBoxes.h"
#include "platform/StatusSink.h"

namespace vsm {

// Where the reports of the settings readers go: a warning status line and,
// at the same time, one message box per report. Host thread only.
struct SettingsReporter {
    StatusSink& status;
    IMessageBoxes& boxes;

    // Status level 1 and a message box of `boxLevel` with an OK button.
    void Report(int boxLevel, const std::string& text) const;
    // Status line only (level 1): failures the caller decides about.
    void Status(const std::string& text) const;
};

// Longest value kept; a longer one is cut and reported.
constexpr std::size_t MaxSettingValueLength = 9999;

// One key line of a loaded file. `pending` is the system's pending marker:
// set on load, cleared when a look-up finds the entry; entries still pending
// after all look-ups are reported as misspelled or duplicate.
struct SettingsEntry {
    std::string section;  // empty above the first section header
    std::string key;      // trimmed
    std::string value;    // trimmed, at most MaxSettingValueLength characters
    bool pending = true;

    // SECTION:KEY, or KEY above the first section header.
    std::string Name() const;
    // The stored form: SECTION:KEY=VALUE or KEY=VALUE.
    std::string Text() const { return Name() + "=" + value; }
};

// The entries of one file in file order. Owned by one reading pass.
struct SettingsList {
    std::vector<SettingsEntry> entries;
};

// LoadSettingsFile results.
namespace SettingsLoad {
constexpr int Loaded = 0;
constexpr int EmptyPath = 1;
constexpr int Missing = 2;
constexpr int IllegalLines = 3;
// The file exists but could not be read (reported with the reason).
constexpr int Unreadable = 4;
}  // namespace SettingsLoad

// Reads `file` into `list` (emptied first). Every legal line is kept, even
// when others are illegal; each illegal line and each cut value is reported.
int LoadSettingsFile(const std::filesystem::path& file, SettingsList& list,
                     const SettingsReporter& report);

// Index of the first entry whose name equals `key` (case ignored), marking it
// as read; -1 when there is none.
int FindSettingsKey(SettingsList& list, std::string_view key);

// Typed reads. With a default the target is set to it first; an empty value
// or one that does not convert completely leaves the target as it was, and
// the key still counts as read.
void ReadSettingInteger(SettingsList& list, std::string_view key, std::int32_t& target);
void ReadSettingInteger(SettingsList& list, std::string_view key, std::int32_t& target,
                        std::int32_t defaultValue);
void ReadSettingReal(SettingsList& list, std::string_view key, double& target);
void ReadSettingReal(SettingsList& list, std::string_view key, double& target, double defaultValue);
void ReadSettingString(SettingsList& list, std::string_view key, std::string& target);
void ReadSettingString(SettingsList& list, std::string_view key, std::string& target,
                       const std::string& defaultValue);

// Reports every entry nobody asked for (misspelled, duplicate or unknown
// keys), once each. Returns 0.
int ReportLeftoverSettings(const std::filesystem::path& file, SettingsList& list,
                           const SettingsReporter& report);

// WriteSettingValue results.
namespace SettingsWrite {
constexpr int Written = 0;
constexpr int NoPath = 1;
constexpr int Failed = 2;
}  // namespace SettingsWrite

// Sets one key of the settings file to `value`, leaving every other line as
// it was. `key` is a name as the reader sees it (KEY, or SECTION:KEY); the
// line of that whole name is replaced by "KEY=value", or a new line is added
// where the reader will find it. The new file is written completely beside the
// old one ("<file>.tmp") and renamed into place; the previous version stays as
// "<file>.bak". A failure is reported on the status line and leaves the old
// file as it was.
int WriteSettingValue(const std::filesystem::path& settingsFile, std::string_view key,
                      std::string_view value, const SettingsReporter& report);

// An integer as the settings files write it: decimal with an optional sign, or
// hexadecimal after "$" or "0x"; the whole text, within 32 bits.
std::optional<std::int32_t> ParseSettingInteger(std::string_view text);

}  // namespace vsm
