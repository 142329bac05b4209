#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "measure/MeasurementRecords.h"

namespace vsm {

// CheckDataFile results.
namespace DataFileCheck {
constexpr int Good = 0;
constexpr int Unreadable = -1;
constexpr int NotADataFile = 117;
}  // namespace DataFileCheck

// Good when the first line begins with "[HEADER]" and a line before the
// "[DATA]" line begins with `identification` (lines compared upper-cased);
// NotADataFile otherwise; Unreadable when the file cannot be read.
int CheckDataFile(const std::filesystem::path& path, const std::string& identification);

// Who reports a CheckDataFile result.
enum class DataFileChooser { ControlCenter, Sequence };

// The text a chooser reports for a failed check; empty for Good.
std::string CheckDataFileText(int result, const std::string& path, DataFileChooser chooser);

// What the header of an existing data file says.
struct TDataFileHeaderContents {
    std::string title;
    std::optional<int> units;  // MOMENT_UNITS
    // The seven sample strings (sTitle, Offset and Mass untouched).
    TSampleDescription sample;
};

// Reads the header up to the "[DATA]" line: 0, or -1 when the file cannot be
// read. Texts come back as UTF-8.
int ReadDataFileHeaderContents(const std::filesystem::path& path, TDataFileHeaderContents& out);

// The sample mass in mg from its text: 1 when it is not a positive number.
double SampleMassFromText(const std::string& text);

}  // namespace vsm
