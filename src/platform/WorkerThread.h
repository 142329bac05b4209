#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Event.h"

namespace vsm {

class MessageLoop;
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
    // Stops and joins (as `Join`); waits as long as the body takes to see the
    // stop request.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Lets a suspended worker run; does nothing once started.
    void Resume();
    void RequestStop();
    bool StopRequested() const { return stop_.load(); }
    bool Finished() const { return finished_.IsSet(); }
    // True when the body has ended within `timeout` and the thread is joined.
    // On a host thread it handles the loop's messages meanwhile, so a body in
    // `Send` to that thread can end. Any number of threads may join.
    bool Join(Duration timeout = Event::kInfinite);

    // For the body: waits up to `timeout`, ending early on a stop request.
    // Returns true when stop was requested.
    bool WaitForStop(Duration timeout);

    const std::string& Name() const { return name_; }

  private:
    void Run();
    // Pumps `loop` until the body ends, the loop quits or the deadline passes.
    void PumpUntilFinished(MessageLoop& loop, Duration deadline);
    void JoinThread();

    Clock& clock_;
    StatusSink& status_;
    std::string name_;
    Body body_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> started_{false};
    Event stopEvent_;
    Event finished_;
    // Host loops pumping in Join, woken when the body ends.
    std::mutex joinersMutex_;
    std::vector<MessageLoop*> pumpingLoops_;
    // From Resume until the body ends (set before the thread starts).
    std::optional<ClockParticipant> participant_;
    // Serializes starting and joining the thread.
    std::mutex threadMutex_;
    std::thread thread_;
};

}  // namespace vsm
