#pragma once

#include <optional>
#include <string>

namespace vsm::host {

// The host's `--can` choice ("virtual" or "socketcan:IFACE"), as parsed from
// the command line; empty when not given (VSM_CAN, else virtual, applies).
std::optional<std::string>& CanChoice();

// The emulated modules' SROM tables under a root folder: "VSM/Emulator".
inline constexpr const char* kEmulatorFolder = "VSM/Emulator";

}  // namespace vsm::host
