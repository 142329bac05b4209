#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "measure/SweepStatus.h"

namespace vsm {

class MeasureRunner;
struct SweepPlan;
struct TMeasurementData;

// What the sweep state machine asks of the set-point it drives (the magnet or
// the temperature control): sending targets, and reading what a measurement
// says about the current target. Measurement thread only.
class ISweepSetpoint {
  public:
    virtual ~ISweepSetpoint() = default;
    // 0 sent, 1 failed (and reported).
    virtual int SendFirst(double target) = 0;
    virtual int SendNext(double target) = 0;
    // After the last target: the field goes to the loop's last end field.
    virtual int SendFinal() = 0;
    // The outcome of a measurement in MEASURE, and its trace.
    virtual SweepOutcome Classify(const SweepStates& states, double value,
                                  SweepOutcome previous) = 0;
    // The controller's states of each measurement, whatever the state.
    virtual void Observe(const SweepStates& states) = 0;
    // Whether the controller has taken the last set-point: the value is near
    // the target, or the controller was seen to leave the stable state since
    // (one that says "stable" for a while after a new set-point has not).
    virtual bool Taken(double value) const = 0;
    // The value the scan rule follows: the field, or the sample temperature.
    virtual double ValueOf(const TMeasurementData& data) const = 0;
    virtual double ScanTolerance() const = 0;
    // The set-point's change: target minus the value read when it was sent;
    // 0 when nothing had to be sent.
    virtual double SignedChange() const = 0;
    virtual double Target() const = 0;
    virtual const char* ErrorText() const = 0;
};

// What the magnet driver remembers from one run to the next.
struct FieldSetpointMemory {
    int lastModeSent = 0;
    std::optional<double> lastTarget;
    // Bit 3 of the controller's "$DIP?": it reports stable until it moves.
    std::optional<bool> stableUntilMoving;
};

std::unique_ptr<ISweepSetpoint> MakeFieldSetpoint(MeasureRunner& runner, const SweepPlan& plan,
                                                  FieldSetpointMemory& memory);
std::unique_ptr<ISweepSetpoint> MakeTemperatureSetpoint(MeasureRunner& runner,
                                                        const SweepPlan& plan);

// Sends `command`, "FORCE " first while the host's sequence runs, and once
// more after 1000 ms when it fails; the traces name each attempt. 0 sent.
int SendSetpointCommand(MeasureRunner& runner, const std::string& command,
                        const std::string& traceFirst, const std::string& traceResend);

// Waits `waitSteps` steps of 100 ms, then polls every 100 ms while
// `keepPolling` holds, `maxSteps` steps in all, ending early on cancel.
void WaitThenPoll(MeasureRunner& runner, int waitSteps, int maxSteps,
                  const std::function<bool()>& keepPolling);

}  // namespace vsm
