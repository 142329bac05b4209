/*
 * Builds the refusal and count results that spacing calculations return, formats their refusal
 * texts, and turns fractional layout indices into whole ones. Each Check function returns nothing
 * when the value passes and a zero-count refusal otherwise, so a caller can return the first
 * refusal it meets.
 */
#include "measure/SpacingChecks.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "measure/SpacingKeepRatio.h"
#include "platform/NumberFormat.h"

namespace vsm {

namespace {

// A NaN or infinite index becomes 1. With n = 10, 2.9999999999 snaps to 3 and 12.4 is bounded to
// 11.
double SnappedIndex(double ix, long long n) {
    if (!std::isfinite(ix)) return 1;
    const double whole = std::round(ix);
    if (std::fabs(ix - whole) < 1e-9) ix = whole;
    return std::clamp(ix, 0.0, static_cast<double>(n + 1));
}

}  // namespace

SpacingCount Refused(std::string text) {
    return SpacingCount{0, std::move(text)};
}

SpacingCount Counted(int count) {
    return SpacingCount{count, {}};
}

std::optional<SpacingCount> CheckNumber(const char* what, const char* name, double value,
                                        const char* unit) {
    // Only NaN and infinities are refused; 0 and negative values pass.
    if (std::isfinite(value)) return std::nullopt;
    return Refused(std::string(what) + name + " " + FormatGeneral(value) + unit +
                   " is not a number");
}

std::optional<SpacingCount> CheckAbove0(const char* what, const char* name, double value,
                                        const char* unit) {
    // Positive infinity passes value > 0, so isfinite is what refuses it.
    if (std::isfinite(value) && value > 0) return std::nullopt;
    return Refused(std::string(what) + name + " " + FormatGeneral(value) + unit +
                   " must be above 0");
}

std::optional<SpacingCount> CheckPointCount(const char* what, const char* noun, double wanted) {
    // The text reports the wanted count rounded up, so 1000.2 appears as 1001.
    if (wanted <= kMaxSpacingPoints) return std::nullopt;
    return Refused(std::string(what) + FormatGeneral(std::ceil(wanted)) + " " + noun +
                   " asked for, at most " + FormatGeneral(kMaxSpacingPoints));
}

SpacingCount RefusedKeepIndex(const char* what, double keepIndex) {
    return Refused(std::string(what) + "keep choice " + FormatGeneral(keepIndex) +
                   " is outside 0 to " + std::to_string(KeepRatioChoices.size() - 1));
}

long long TruncIndex(double ix, long long n) {
    return static_cast<long long>(std::trunc(SnappedIndex(ix, n)));
}

long long CeilIndex(double ix, long long n) {
    return static_cast<long long>(std::ceil(SnappedIndex(ix, n)));
}

}  // namespace vsm
