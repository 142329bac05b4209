#pragma once

#include <atomic>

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
  public:
    TRunMeasure(Clock& clock, StatusSink& status, RunState& run);
    ~TRunMeasure();

    Event& MeasureEvent() { return measureEvent_; }
    std::atomic<bool> StartRequest{false};
    std::atomic<bool> CancelRequest{false};
    std::atomic<bool> PauseRequest{false};

    // Sets the terminated flag and the measure event; the thread ends within
    // one wait.
    void Terminate();
    bool Join(Duration timeout) { return thread_.Join(timeout); }

  private:
    void Execute(WorkerThread& self);

    StatusSink& status_;
    RunState& run_;
    Event measureEvent_;
    WorkerThread thread_;  // last: joined before the members it uses go
};

}  // namespace vsm
