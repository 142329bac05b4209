#pragma once

namespace vsm::host {

// The emulated modules' SROM tables under a root folder: "VSM/Emulator".
inline constexpr const char* kEmulatorFolder = "VSM/Emulator";

}  // namespace vsm::host
