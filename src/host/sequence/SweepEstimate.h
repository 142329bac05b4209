#pragma once

#include <optional>
#include <string>

#include "core/Platform.h"

namespace vsm::host {

// How long a sweep line runs, s, as the sweep dialogs estimate it: the
// sweeping share of the loop or the temperature range, a fixed overhead, and
// in the step modes the measuring and waiting at each point. Nullopt for a
// line that is not a sweep (`keyword` VSMMH or VSMMT) or whose spacing its
// settings refuse.
std::optional<double> SweepSeconds(const std::string& keyword, const std::string& parameters,
                                   Platform platform);

}  // namespace vsm::host
