#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vsm::sim {

// A module's factory table as its SROM service hands it out, entry by entry:
// name, type code and value bytes. Type codes as the option reads them:
// 1 S8, 2 S16, 3 S32, 4 U8, 5 U16, 6 U32 (1 or 4: one byte, 2 or 5: two,
// 3 or 6: four), 7 FLT, 8 DBL, 9 STR (text, sent with its closing zero),
// 10 HEX (raw bytes, written as hexadecimal pairs).
struct SromEntry {
    std::string name;
    int type = 0;
    std::vector<std::uint8_t> value;
};

using SromTable = std::vector<SromEntry>;
// Tables by device number (1 the module, 2 its preamplifier or head).
using SromTables = std::map<int, SromTable>;

// Parses the fixture text:
//   # comment (also ";")
//   [device 1]
//   FLT CALIBRATION:XPHASEM = 0.016753
//   STR HEADER:DEVICE_NAME = VSM Module
// Lines before the first [device N] belong to device 1. Throws
// std::invalid_argument naming the line for anything it cannot take.
SromTables ParseSromTables(std::string_view text);
// Reads and parses a fixture file; throws std::runtime_error when unreadable.
SromTables LoadSromTables(const std::filesystem::path& file);

// The type code for "S8" ... "HEX"; 0 when unknown.
int SromTypeCode(std::string_view name);

}  // namespace vsm::sim
