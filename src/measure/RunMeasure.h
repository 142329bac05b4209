#pragma once

#include "measure/MeasureRunner.h"
#include "platform/Event.h"
#include "platform/WorkerThread.h"

namespace vsm {

class Clock;
class StatusSink;
struct RunState;

// The measurement thread: created running at Install, waits on its auto-reset
// measure event with a 25 ms time-out, and serves the start requests of the
// measure dialog and the sequence commands.
class TRunMeasure {
    MeasureControl control_;  // first: the request flags below refer to it

  public:
    TRunMeasure(Clock& clock, StatusSink& status, RunState& run);
    ~TRunMeasure();

    // Host thread: what the thread drives; taken at its next wake-up.
    void Attach(const MeasureParts& parts) { runner_.Attach(parts); }

    // Host thread: cancels a running measurement and hands this one over. A
    // sequence command passes `sequenceWaiting`: the thread sends "HOLDOFF -1"
    // once when the run ends.
    void RequestMeasurement(const MeasureRequest& request, bool sequenceWaiting);

    Event& MeasureEvent() { return measureEvent_; }
    MeasureControl& Control() { return control_; }
    std::atomic<bool>& StartRequest = control_.StartRequest;
    std::atomic<bool>& CancelRequest = control_.CancelRequest;
    std::atomic<bool>& PauseRequest = control_.PauseRequest;

    // The last request measures on until stopped (continuous, or a sweep).
    bool RequestedContinuous() const { return requestedContinuous_.load(); }

    // The latest data line written, for the displays.
    std::string LastDataLine() const { return runner_.LastDataLine(); }

    // Sets the terminated flag and the measure event; the thread ends within
    // one wait.
    void Terminate();
    bool Join(Duration timeout) { return thread_.Join(timeout); }

  private:
    void Execute(WorkerThread& self);

    StatusSink& status_;
    RunState& run_;
    Event measureEvent_;
    std::atomic<WorkerThread*> self_{nullptr};
    std::atomic<bool> requestedContinuous_{false};
    MeasureRunner runner_;
    WorkerThread thread_;  // last: joined before the members it uses go
};

}  // namespace vsm
