#pragma once

#include <optional>
#include <string>

namespace vsm {

// The readings count of a window: frequency × duration rounded, 2..65535; 0
// when the frequency is not positive.
int ReadingsCount(double frequency, double duration);

// A module ADC count above the middle is a negative reading of the folded magnitude.
double FoldAdcCount(double count, double midCounts, double maxCounts);

// The warning when the motor's amplitude and the lock-in's disagree (absolute
// below 0.3 mm, relative from there); nothing when they agree or the motor
// reports no amplitude.
std::optional<std::string> AmplitudeDiscrepancy(double motorAmplitude, double lockinAmplitude);

// The error when the motor and the module sample a cycle at different points.
std::optional<std::string> WaveformMismatch(int motorPoints, int vsmPoints);

}  // namespace vsm
