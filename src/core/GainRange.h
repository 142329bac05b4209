#pragma once

#include <array>
#include <string_view>

namespace vsm {

// The detection module's gain ranges from 0 (least sensitive), each ten times
// more sensitive than the one before.
inline constexpr std::array<std::string_view, 5> kGainRangeNames = {"250mV", "25mV", "2.5mV",
                                                                    "250\xC2\xB5V", "25\xC2\xB5V"};
// The ranges an operator can fix in the dialogs and sequence lines.
inline constexpr int kFixedGainRangeCount = 4;

}  // namespace vsm
