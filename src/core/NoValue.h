#pragma once

namespace vsm {

// Marks a missing value in every record, reading and calibration value; data
// files write an empty field for it.
constexpr double NO_VALUE = -99999999.0;
// The same mark where a value travels as an integer.
constexpr int NO_VALUE_INT = -99999999;

}  // namespace vsm
