#pragma once

#include "config/SystemSettings.h"
#include "host/HostRuntime.h"
#include "host/ReportLog.h"

namespace vsm::cli {

// The hardware initialization's reading of the settings as the inspection
// commands replay it: the folders and the default file when missing, then the
// host's simulation request, the keys and "FORCE ON". False when the folders
// or the file could not be made (the reasons are in `log`).
bool ReadStartupSettings(HostRuntime& runtime, ReportLog& log, SystemSettings& settings);

}  // namespace vsm::cli
