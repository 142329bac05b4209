#pragma once

#include <algorithm>
#include <cmath>
#include <string>

namespace vsm {

// The most points one field or temperature layout may have: a larger count is a list no run
// could measure, and its turning points would overflow the counts of a field loop.
inline constexpr double kMaxSpacingPoints = 1'000'000;

// The number of points of a run, or the reason the run's settings give none: a text to show
// on the status line. Count is at least 1 when Error is empty.
struct SpacingCount {
    int Count = 0;
    std::string Error;

    bool Ok() const { return Error.empty(); }
};

// Measurements at each point of a run: the integer part of a command's `Repetitions`; 0, less
// or no number counts as 1.
inline int RepetitionsPerPoint(double repetitions) {
    if (!(repetitions >= 1)) return 1;
    return static_cast<int>(std::min(std::trunc(repetitions), 2147483647.0));
}

}  // namespace vsm
