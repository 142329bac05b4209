#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "measure/SpacingTypes.h"

namespace vsm {

// What the temperature spacing reads of a moment-versus-temperature command (values as the
// command holds them, defaults those of a new command off platform 2) and what it derives.
struct TemperatureSpacing {
    double StartTempr = 300;  // K, point 1
    double EndTempr = 1.9;    // K, the last point; above or below StartTempr
    double MeasureType = 0;   // 0 continuous, 1 linear, 2 T^2, 3 T^1/2, 4 1/T, 5 log(T)
    double SweepRate = 1;     // K/min
    double Duration = 1;      // averaging time, s
    double CountChecked = 1;
    double TemprCount = 25;
    double TemprIncrement = 50;
    double KeepIndex = 0;

    // Derived by GetNumFields.
    std::int32_t HysEndFieldN = 2;
    std::array<double, 8> HysEndFields{300, 1.9};  // start and end temperature at [0] and [1]
    double KeepRatio = 0;
    bool HysTimedContraint = false;  // the sweep cannot take every temperature asked for
};

// The number of temperatures of the run, deriving the record's derived fields afresh. Whatever
// the step mode, a run is capped at the averaging periods of one sweep. Refused with a
// status-line text, the record left as it was: a temperature that is no number, a rate or
// averaging time not above 0, a count or increment the count is made of that is not above 0,
// a keep choice beyond the choices, more than kMaxSpacingPoints temperatures.
SpacingCount GetNumFields(TemperatureSpacing& spacing);

// The temperature of point ix (1 ... nk) of a run of nk points.
double GetFieldFromIx(const TemperatureSpacing& spacing, int ix, int nk);

// The fractional index of temperature k in a layout of Trunc(TemprCount) points.
double GetIxFromField(const TemperatureSpacing& spacing, double k);

// Points 1 ... nk of the run.
std::vector<double> GetFieldList(const TemperatureSpacing& spacing, int nk);

}  // namespace vsm
