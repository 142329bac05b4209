#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/Clock.h"
#include "platform/Event.h"

namespace vsm {

class StatusSink;

// A worker with one owner: cooperative stop request, an interruptible wait,
// join with time-out. The body runs on the worker thread; any exception it
// throws is reported as an "Exception: " status line, never lost.
//
// Declare it after everything its body uses, so it is stopped and joined
// before those are destroyed.
class WorkerThread {
public:
    enum class Start { Running, Suspended };
    using Body = std::function<void(WorkerThread&)>;

    WorkerThread(Clock& clock, StatusSink& status, std::string name, Body body,
                 Start start = Start::Running);
    // Stops and joins; waits as long as the body takes to see the stop request.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Lets a suspended worker run; does nothing once started.
    void Resume();
    void RequestStop();
    bool StopRequested() const { return stop_.load(); }
    bool Finished() const { return finished_.IsSet(); }
    // True when the body has ended within `timeout` and the thread is joined.
    bool Join(Duration timeout = Event::kInfinite);

    // For the body: waits up to `timeout`, ending early on a stop request.
    // Returns true when stop was requested.
    bool WaitForStop(Duration timeout);

    const std::string& Name() const { return name_; }

private:
    void Run();

    Clock& clock_;
    StatusSink& status_;
    std::string name_;
    Body body_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> started_{false};
    Event stopEvent_;
    Event finished_;
    std::thread thread_;
};

}  // namespace vsm
