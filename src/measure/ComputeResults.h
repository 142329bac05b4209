#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "config/SystemSettings.h"
#include "config/calibration/CalibrationRecords.h"
#include "core/NoValue.h"
#include "measure/MeasurementRecords.h"

namespace vsm {

// Values other threads hand to the next computed measurement; one set per
// option instance.
struct TMomentComments {
    // Set to 1 by the measurement thread each time it wakes: the next result
    // carries the sample offset as its comment.
    std::atomic<int> SampleOffsetComment{0};
    // Bottom position of the last touchdown, NO_VALUE when none (written by
    // touchdown, taken and cleared by the next result).
    std::atomic<double> PendingTouchdown{NO_VALUE};
};

// Receives one debug line of the phasor trace; the caller posts it to the
// debug log window. Called on the computing thread.
using PhasorTraceSink = std::function<void(const std::string& line)>;

// What the computation reads besides the measurement. The records are read
// without locks: they change only while no measurement runs.
struct TMomentContext {
    const TSystemData& system;         // TwoAxis, VsmCrossover, DebugMode
    TCalibrationRecords& calibration;  // not const: tables sort on first use
    TMomentComments& comments;
    // TFields index of the user temperature item (the coil thermometer's
    // CoilTempIndex), 0 when none.
    int userTempIndex = 0;
    PhasorTraceSink trace;  // may be empty
};

// Turns the window in `m.fMeasureData` into calibrated results: 0 when
// computed, 1 when the window is not valid (nothing changes then). Replaces
// fSignal and fSignal_ch2 by the amplitude-normalized signals, so it is
// meaningful once per window. A moment, deviation or error that cannot be
// computed (zero or missing frequency, non-finite factor, missing motor
// readings) is NO_VALUE.
int ComputeResults(TVsmMeasurement& m, const TMomentContext& ctx);

// "<time>    Phasor, <label>, %.4g, %.4g".
std::string PhasorTraceLine(const std::string& timeText, const std::string& label, double a,
                            double b);

// Mode 1 lines always, mode 2 lines (second channel, two-axis quantities)
// only with a two-axis coil set; both only with DebugMode bit 0.
void TracePhasor(const TMomentContext& ctx, const std::string& timeText, int mode,
                 const std::string& label, TComplex value);

}  // namespace vsm
