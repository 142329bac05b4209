/*
 * Pure helpers for one acquisition window. They turn frequency and duration into a readings count
 * clamped to 2..65535, fold module ADC counts into magnitudes, and check the motor against the
 * detection module, returning a formatted warning text or nothing.
 */
#include "measure/AcquisitionChecks.h"

#include <cmath>
#include <cstdio>

namespace vsm {

int ReadingsCount(double frequency, double duration) {
    if (!(frequency > 0)) return 0;
    const double n = std::nearbyint(frequency * duration);
    // The negated test also sends a NaN product to 2. For example, 40 Hz × 0.02 s = 0.8 rounds to
    // 1 and is raised to 2.
    if (!(n >= 2)) return 2;
    if (n > 65535) return 65535;
    return static_cast<int>(n);
}

double FoldAdcCount(double count, double midCounts, double maxCounts) {
    // With midCounts 32767 and maxCounts 65535, a count of 65535 folds to 1 and 40000 folds to
    // 25536. Counts at or below the middle pass through unchanged.
    return count > midCounts ? maxCounts + 1 - count : count;
}

std::optional<std::string> AmplitudeDiscrepancy(double motorAmplitude, double lockinAmplitude) {
    if (!(motorAmplitude > 0)) return std::nullopt;
    const double diff = std::fabs(lockinAmplitude - motorAmplitude);
    // For example, motor 1.0 mm against lock-in 1.25 mm differs by 25 % and warns; motor 0.2 mm
    // against 0.25 mm differs by 0.05 mm and does not.
    const bool disagree = motorAmplitude < 0.3 ? diff > 0.06 : diff / motorAmplitude > 0.2;
    if (!disagree) return std::nullopt;
    char text[96];
    std::snprintf(text, sizeof text, "amplitude discrepancy, Motor = %.3gmm, Lockin = %.3gmm",
                  motorAmplitude, lockinAmplitude);
    return std::string(text);
}

std::optional<std::string> WaveformMismatch(int motorPoints, int vsmPoints) {
    if (motorPoints == vsmPoints) return std::nullopt;
    char text[96];
    std::snprintf(text, sizeof text, "Motor/Vsm waveform point mismatch, Motor = %d, VSM = %d",
                  motorPoints, vsmPoints);
    return std::string(text);
}

}  // namespace vsm
