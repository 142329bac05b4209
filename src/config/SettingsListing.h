#pragma once

#include <string>
#include <vector>

#include "config/SystemSettings.h"

namespace vsm {

// The settings as "name = value" lines: every field of TSystemData in
// declaration order (the data-map channels come last), then the other values
// a reading sets. Numbers in the general format, Booleans 0 or 1, text as is;
// arrays as Name[i], record fields as Name[i].Field. Data-map channels are
// listed by set and channel number (1 to 30), only those that hold anything;
// then the forced-live mark, the debug-log, "CRYX Position" lock and the
// debug menu identifiers.
std::vector<std::string> ListSystemSettings(const SystemSettings& settings);

}  // namespace vsm
