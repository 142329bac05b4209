#pragma once

#include <optional>
#include <string>

#include "measure/SpacingTypes.h"

namespace vsm {

// The refusals and index conversions the field and temperature spacing share. `what` starts
// each text ("Moment vs Field: "); units start with their blank.

SpacingCount Refused(std::string text);
SpacingCount Counted(int count);

// A value that is a number (not NaN or infinite).
std::optional<SpacingCount> CheckNumber(const char* what, const char* name, double value,
                                        const char* unit);
// A value the count is divided by or made of: a number above 0.
std::optional<SpacingCount> CheckAbove0(const char* what, const char* name, double value,
                                        const char* unit);
// A wanted number of points no larger than kMaxSpacingPoints.
std::optional<SpacingCount> CheckPointCount(const char* what, const char* noun, double wanted);
SpacingCount RefusedKeepIndex(const char* what, double keepIndex);

// Trunc and Ceil of a fractional index among n points. An index within 1e-9 of a whole number
// counts as that number, so that rounding in a layout never moves a point to its neighbour;
// the result is bounded to 0 ... n + 1.
long long TruncIndex(double ix, long long n);
long long CeilIndex(double ix, long long n);

}  // namespace vsm
