#pragma once

#include <string>

#include "platform/Clock.h"

namespace vsm {

// Local date and time as the option shows it in status lines and file
// stamps: "MM/DD/YYYY HH:MM:SS".
std::string FormatDateTime(WallTime t);

}  // namespace vsm
