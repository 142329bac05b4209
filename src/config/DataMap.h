#pragma once

#include <array>
#include <filesystem>

#include "config/SettingsFile.h"
#include "config/SystemSettings.h"
#include "platform/Paths.h"

namespace vsm {

// The data-type words of a channel, coded 1 to 10 in this order.
inline constexpr std::array<const char*, 10> DataMapTypeNames = {"S8",  "S16", "S32", "U8",  "U16",
                                                                 "U32", "FLT", "DBL", "STR", "HEX"};

// LoadDataMap results.
namespace DataMapLoad {
constexpr int Loaded = 0;
constexpr int BadSet = -1;
constexpr int Missing = 2;     // a file was named but is not there (reported)
constexpr int BadNumber = 3;   // a node, index or subindex is no number (reported)
constexpr int Unreadable = 4;  // reported by the reader
}  // namespace DataMapLoad

// The file a data map names: as given when absolute, else in "VSM\System\".
std::filesystem::path DataMapFilePath(const Paths& paths, const std::string& name);

// Loads the `DataMapFile` of `set` (0 interactive, 1 sequences) into its
// `DataMap` and `DataMapping`, then reports the leftover keys. Channel n is
// "CHANNELn" or "CHANNEL0n": "node,index,subindex,type,description". A channel
// with missing fields or an unknown type stays off and is reported. A load that
// fails clears every channel of the set, is reported, and returns non-zero;
// the caller carries on. Host thread only.
int LoadDataMap(int set, TSystemData& data, const Paths& paths, const SettingsReporter& report);

}  // namespace vsm
