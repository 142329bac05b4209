#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "measure/SpacingTypes.h"

namespace vsm {

// What the field spacing reads of a moment-versus-field command (values as the command holds
// them, defaults those of a new command) and what it derives for the sweep and the command.
struct FieldSpacing {
    // Quadrant boundaries 1 to 8 (integer parts): 1 and 3 are Ho, 2 HMax, 4 HMin, period 4.
    double HysStart = 1;
    double HysEnd = 6;
    double HysHMin = -5000;  // Oe
    double HysHo = 0;
    double HysHMax = 5000;
    double MeasureType = 0;  // 0 continuous, 1 linear, 2 H^2, 3 H^1/2, 4 1/H, 5 log(H)
    double SweepRate = 10;   // Oe/s
    double Duration = 1;     // averaging time, s
    double CountChecked = 1;
    double FieldCount = 25;  // fields from HMin to HMax
    double FieldIncrement = 50;
    double StepMode = 2;  // 0 persistent, 1 driven at each field, 2 sweep
    double KeepIndex = 0;

    // Derived by GetNumFields.
    std::int32_t HysEndFieldN = 0;         // used entries of HysEndFields
    std::array<double, 8> HysEndFields{};  // turning points and end field, boundary 1 at [0]
    double KeepRatio = 0;                  // percent of the measurements a timed run keeps
    std::int32_t HysQuadCount = 0;         // N, the points from HMin to HMax
    bool HysTimedContraint = false;        // a sweep cannot take every point asked for
    double HysHoIx = 0;                    // fractional index of Ho among the N points
};

// The field of boundary k: HysHo for k mod 4 = 1 or 3, HysHMax for 2, HysHMin for 0.
double BoundaryField(const FieldSpacing& spacing, int boundary);

// The number of points of the whole run, deriving every derived field of the record afresh.
// Settings that give no run (a boundary outside 1 to 8, a rate, averaging time, count or
// increment the count is computed from that is not above 0, a keep choice beyond the choices,
// Ho outside the field range where the run starts or ends at Ho, more points than
// kMaxSpacingPoints) are refused with a status-line text, and the record is left as it was.
// Start and end boundary equal: one point, and only the end fields and HysTimedContraint are
// derived.
SpacingCount GetNumFields(FieldSpacing& spacing);

// The field of point ix (1 ... nh) of a run of nh = GetNumFields points, from the record as
// GetNumFields left it.
double GetFieldFromIx(const FieldSpacing& spacing, int ix, int nh);

// The fractional index of field h among the HysQuadCount points from HMin to HMax.
double GetIxFromField(const FieldSpacing& spacing, double h);

// Points 1 ... nh of the run, the list a step run visits and a sweep records at.
std::vector<double> GetFieldList(const FieldSpacing& spacing, int nh);

}  // namespace vsm
