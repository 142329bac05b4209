#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "platform/Event.h"
#include "platform/WorkerThread.h"
#include "positioning/Centering.h"

namespace vsm {

class CenteringState;
class Clock;
class IControllerChannel;
class StatusSink;
class TPositioning;
struct RunState;

// A locate the sequence's locate command hands to the locate thread, with the
// command's automatic-centering settings the thread takes over afterwards.
struct LocateRequest {
    int kind = 0;         // 1 touchdown, 2 scan, 3 define the center, 4 move, 5 home
    double location = 0;  // mm
    double autoCenter = 0;
    double deltaTime = 0;         // min
    double deltaTemperature = 0;  // K
    double deltaField = 0;        // Oe
};

// What the locate thread works with once the hardware is up.
struct LocateLinks {
    TPositioning* positioning = nullptr;
    CenteringState* centering = nullptr;
    // Releases the sequence's hold ("HOLDOFF -1").
    IControllerChannel* controller = nullptr;
    // Shows a new sample center (synchronous into the host thread).
    std::function<void(double)> updateCenter = {};
    // The command's automatic-centering thresholds (min, K, Oe) for the
    // control center's locate window (posted there).
    std::function<void(double dT, double dK, double dH)> autoCenterUpdate = {};
    LocateDatafileUpdate updateDatafile = {};
};

// The locate thread: created running at Install, waits on its auto-reset
// locate event and runs the locate requests, so the
// host's sequence waits on its hold while the operator interface stays
// responsive.
class TLocate {
  public:
    TLocate(Clock& clock, StatusSink& status, RunState& run, LocateLinks links = {});
    ~TLocate();

    // Any thread. The links a request uses are taken when it starts.
    void Attach(LocateLinks links);
    // The locate command: sets the request and the locate event.
    void Request(const LocateRequest& request);
    // True while a request waits to be taken.
    bool RequestPending() const { return locateRequest_.load(); }

    Event& LocateEvent() { return locateEvent_; }
    void Terminate();
    bool Join(Duration timeout) { return thread_.Join(timeout); }

  private:
    void Execute(WorkerThread& self);
    void Serve(const LocateRequest& request, const LocateLinks& links);

    StatusSink& status_;
    RunState& run_;
    mutable std::mutex mutex_;
    LocateLinks links_;
    LocateRequest request_;
    std::atomic<bool> locateRequest_{false};
    Event locateEvent_;
    WorkerThread thread_;  // last: joined before the members it uses go
};

// The automatic-centering mode of a locate command's AutoCenter: the nearest
// integer, halves to even.
int AutoCenterMode(double autoCenter);

}  // namespace vsm
