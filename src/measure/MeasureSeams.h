#pragma once

#include <functional>
#include <string>

#include "measure/ICentering.h"
#include "measure/MeasurementRecords.h"

namespace vsm {

// The measure dialog as the measurement thread asks things of it. The thread
// never touches a window: an implementation hands each call to the host
// thread (posted messages), and copies what it shows.
class IMeasureDisplay {
  public:
    virtual ~IMeasureDisplay() = default;
    // Start button down with "Stop", parameter page selected.
    virtual void ShowRunning() {}
    // Stop measuring with `mode` (1 a limit, 2 the run ended, 3 a motor fault).
    virtual void StopMeasuring(int /*mode*/) {}
    // The latest results, a copy of the record.
    virtual void DisplayResults(const TVsmMeasurement& /*measurement*/) {}
    // The control center's module-reset state.
    virtual void ModulesResetting() {}
    virtual void ResetFinished(bool /*ready*/) {}
};

// Where computed measurements go: the moment computation and the data file.
class IMeasurementOutput {
  public:
    virtual ~IMeasurementOutput() = default;
    // 0 computed, 1 the window was not valid.
    virtual int ComputeResults(TVsmMeasurement& measurement) = 0;
    virtual std::string FormatDataLine(TVsmMeasurement& measurement) = 0;
    // Appends to the current data file; 0 written, 1 failed (and reported).
    virtual int AppendDataLine(bool interactive, const std::string& line) = 0;
};

// FORC, which runs inside a measurement run (the field and temperature sweeps
// are the thread's own). Until it exists a request for one is refused.
class IMeasureSweeps {
  public:
    virtual ~IMeasureSweeps() = default;
    // Whether runs of `type` (3 FORC) can run.
    virtual bool Available(int /*type*/) const { return false; }
};

// The automatic centering and the pending locate, run between cycles.
struct CenteringHooks {
    std::function<bool()> due;              // a re-centering is due
    std::function<int()> recenter;          // 0 success
    std::function<bool()> locatePending;    // a locate waits for the thread
    std::function<int()> runPendingLocate;  // 0 success
};

// The hooks of positioning's automatic centering.
inline CenteringHooks HooksFrom(ICentering& c) {
    return {[&c] { return c.CenteringDue() == 1; }, [&c] { return c.Recenter(); },
            [&c] { return c.LocatePending() > 0; }, [&c] { return c.RunPendingLocate(); }};
}

}  // namespace vsm
