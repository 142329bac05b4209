#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/Platform.h"
#include "host/cryostat/Cryostat.h"
#include "option/api/Automation.h"

namespace vsm {

// The cryostat's face as automation methods (platforms 2 and 3, and the
// field query hosts of platform 1 offer): GetField/SetField,
// GetTemperature/SetTemperature, GetChamber/SetChamber, GetPressure,
// GetMagnetLimits, GetTempLimits, GetChamberTemp (platform 2),
// BaseSys_GetTemperature (platform 3). Arguments by reference; out values are
// written back. The result is 0 on success, 1 when the cryostat refused.
// nullopt when `method` is none of these on `platformKind`.
std::optional<HResult> InvokeCryostatMethod(Cryostat& cryostat, Platform platformKind,
                                            std::string_view method, std::span<Variant> args,
                                            Variant& result, std::string& error);

}  // namespace vsm
