#pragma once

#include "platform/Event.h"
#include "platform/WorkerThread.h"

namespace vsm {

class Clock;
class StatusSink;
struct RunState;

// The locate thread: created running at Install, waits on its auto-reset
// locate event with a 25 ms time-out and runs the locate requests.
class TLocate {
  public:
    TLocate(Clock& clock, StatusSink& status, RunState& run);
    ~TLocate();

    Event& LocateEvent() { return locateEvent_; }
    void Terminate();
    bool Join(Duration timeout) { return thread_.Join(timeout); }

  private:
    void Execute(WorkerThread& self);

    RunState& run_;
    Event locateEvent_;
    WorkerThread thread_;  // last: joined before the members it uses go
};

}  // namespace vsm
