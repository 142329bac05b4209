/*
 * Checks and reads back the header of an existing data file. CheckDataFile accepts a file whose
 * first line starts with "[HEADER]" and which has a line starting with the given identification
 * before the "[DATA]" marker, and CheckDataFileText turns its result into a message for the
 * chooser. ReadDataFileHeaderContents reads the title, the moment units and the sample strings
 * from TITLE and INFO lines, converting each line from the file's code page first. Both stop
 * scanning at the "[DATA]" line.
 */
#include "measure/DataFileHeader.h"

#include <array>
#include <utility>
#include <vector>

#include "measure/FileCodePage.h"
#include "platform/NumberFormat.h"
#include "platform/TextFile.h"

namespace vsm {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool IsDataMarker(const std::string& line) {
    // Only the first six characters are upper-cased, so "[data]" at the start of a line also ends
    // the header.
    return StartsWith(ToUpper(line.substr(0, 6)), "[DATA]");
}

// The value of an "INFO,<value>,<key>" line when its key is `key`.
std::optional<std::string> InfoValue(std::string_view rest, std::string_view key) {
    // The key is matched from the end, so a value that contains commas, e.g. "Fe,
    // Ni,SAMPLE_MATERIAL", gives "Fe, Ni"; the key match is case-sensitive.
    const std::string_view trimmed = Trim(rest);
    const std::string suffix = "," + std::string(key);
    if (trimmed.size() < suffix.size() || trimmed.substr(trimmed.size() - suffix.size()) != suffix)
        return std::nullopt;
    return std::string(trimmed.substr(0, trimmed.size() - suffix.size()));
}

}  // namespace

int CheckDataFile(const std::filesystem::path& path, const std::string& identification) {
    std::vector<std::string> lines;
    // The error_code overload reports a missing path or a failed check as Unreadable instead of
    // throwing.
    if (std::error_code ec; !std::filesystem::is_regular_file(path, ec))
        return DataFileCheck::Unreadable;
    if (!ReadLines(path, lines, nullptr)) return DataFileCheck::Unreadable;
    if (lines.empty() || !StartsWith(ToUpper(lines.front()), "[HEADER]"))
        return DataFileCheck::NotADataFile;
    for (const auto& line : lines) {
        if (IsDataMarker(line)) break;
        // Only the line is upper-cased, so an identification containing lowercase letters never
        // matches.
        if (StartsWith(ToUpper(line), identification)) return DataFileCheck::Good;
    }
    return DataFileCheck::NotADataFile;
}

std::string CheckDataFileText(int result, const std::string& path, DataFileChooser chooser) {
    const bool sequence = chooser == DataFileChooser::Sequence;
    switch (result) {
        case DataFileCheck::Good:
            return "";
        case DataFileCheck::NotADataFile:
            return sequence ? "Unable to Change Datafile, Not a VSM Datafile: " + path
                            : "Datafile: " + path + " has incorrect format";
        case DataFileCheck::Unreadable:
            return sequence ? "Unable to Change Datafile, Unable to read Datafile: " + path
                            : "Unable to read Datafile: " + path;
        // Any result other than the three known codes is reported as an incorrect software version
        // by Sequence and as unreadable by ControlCenter.
        default:
            return sequence ? "Unable to Change Datafile, Incorrect VSM Software Version: " + path
                            : "Unable to read Datafile: " + path;
    }
}

int ReadDataFileHeaderContents(const std::filesystem::path& path, TDataFileHeaderContents& out) {
    std::vector<std::string> lines;
    if (std::error_code ec; !std::filesystem::is_regular_file(path, ec)) return -1;
    if (!ReadLines(path, lines, nullptr)) return -1;
    TSampleDescription& s = out.sample;
    const std::array<std::pair<const char*, std::string*>, 7> keys = {{
        {"SAMPLE_MATERIAL", &s.sMaterial},
        {"SAMPLE_COMMENT", &s.sComment},
        {"SAMPLE_MASS", &s.sMass},
        {"SAMPLE_VOLUME", &s.sVolume},
        {"SAMPLE_MOLECULAR_WEIGHT", &s.sMolWt},
        {"SAMPLE_SIZE", &s.sSize},
        {"SAMPLE_SHAPE", &s.sShape},
    }};
    for (const auto& raw : lines) {
        if (IsDataMarker(raw)) break;
        // The marker is checked on the raw line; the code-page conversion is needed only for lines
        // that are kept.
        const std::string line = FromFileCodePage(raw);
        const std::string upper = ToUpper(line.substr(0, 6));
        if (StartsWith(upper, "TITLE,")) {
            out.title = line.substr(6);
            continue;
        }
        if (!StartsWith(upper, "INFO,")) continue;
        const std::string_view rest = std::string_view(line).substr(5);
        if (auto v = InfoValue(rest, "MOMENT_UNITS")) {
            // A MOMENT_UNITS value that does not parse leaves out.units as it was.
            if (auto n = ParseInt(Trim(*v))) out.units = static_cast<int>(*n);
            continue;
        }
        for (const auto& [key, field] : keys) {
            // When a key appears on more than one line, the last one wins, since each match
            // overwrites the field.
            if (auto v = InfoValue(rest, key)) {
                *field = *v;
                break;
            }
        }
    }
    // Returns 0 even when no TITLE or INFO line was found; the fields then keep their earlier
    // values.
    return 0;
}

double SampleMassFromText(const std::string& text) {
    const auto v = ParseDouble(Trim(text));
    // "12.5" gives 12.5, while "", "abc", "0" and "-2" all give 1.
    return v && *v > 0 ? *v : 1;
}

}  // namespace vsm
