#pragma once

#include <any>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Clock.h"

namespace vsm {

using WindowHandle = std::int32_t;

// A window message. The message owns its payload: whatever a sender puts in
// `payload` is released with the message, on whichever side it ends.
struct Message {
    std::uint32_t msg = 0;
    std::intptr_t wParam = 0;
    std::intptr_t lParam = 0;
    std::any payload;
};

// Anything that receives messages: the windows of the option and the host.
class MessageTarget {
  public:
    virtual ~MessageTarget() = default;
    virtual std::intptr_t HandleMessage(Message& m) = 0;
};

class Timer;

// The host thread's message loop: windows by handle, posted and sent messages,
// timers. The thread that creates the loop is its host thread. Every wait and
// every wake-up goes through the clock.
class MessageLoop {
  public:
    explicit MessageLoop(Clock& clock);
    ~MessageLoop();
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;

    Clock& GetClock() const { return clock_; }
    bool IsHostThread() const { return std::this_thread::get_id() == hostThread_; }
    // The loop whose host is the calling thread (the latest made), or null.
    static MessageLoop* OfThisThread();

    // Host thread only. Handles are never 0 and never reused.
    WindowHandle RegisterWindow(MessageTarget& target, std::string name);
    // Drops the window's queued messages; pending Sends to it return 0.
    void UnregisterWindow(WindowHandle h);
    // Any thread. 0 when no window has this name.
    WindowHandle FindWindow(std::string_view name) const;

    // Any thread. False when the window does not exist.
    bool Post(WindowHandle h, Message m);
    // On the host thread the handler runs at once; from another thread the
    // message is queued and the caller waits for the host thread to handle
    // it. 0 when the window does not exist or goes away first.
    std::intptr_t Send(WindowHandle h, Message m);

    // Any thread: messages posted or sent and not yet handled.
    std::size_t QueuedMessages() const;

    // Host thread only: handles every queued message and due timer, including
    // messages that arrive while handling; each timer fires at most once per
    // call. Returns how many were handled.
    int ProcessMessages();
    // Host thread only: waits (through the clock) for a message, a due timer or
    // `Quit`, at most until `deadline`; then processes. False once quit.
    bool WaitAndProcess(Duration deadline);
    // Any thread: ends the current or next wait of WaitAndProcess, so its
    // caller looks again at a condition of its own.
    void Wake();
    // Host thread only: processes until Quit is called.
    void Run();
    // Any thread. Sends still queued return 0 at once, as not delivered.
    void Quit();
    bool QuitRequested() const;

  private:
    friend class Timer;
    struct Pending;

    int RegisterTimerLocked(Timer* t);
    bool HandleOne();
    // Skips the timers in `fired` and adds those it fires.
    int FireDueTimers(std::vector<int>& fired);
    Duration NextTimerDueLocked() const;
    MessageTarget* TargetOf(WindowHandle h) const;

    Clock& clock_;
    const std::thread::id hostThread_;
    // The host thread takes part in the clock's scheduling while it has a loop.
    ClockParticipant hostParticipant_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Pending>> queue_;
    std::map<WindowHandle, std::pair<MessageTarget*, std::string>> windows_;
    WindowHandle nextHandle_ = 0x100;
    bool quit_ = false;
    bool woken_ = false;

    // Guarded by `mutex_`, like the state of every timer: timers are switched
    // from any thread.
    std::map<int, Timer*> timers_;
    int nextTimerId_ = 1;
};

// A timer of the host thread, like a window's timer control: interval, enabled
// flag and tag. Fires on the host thread from the message loop. Made and
// destroyed on the host thread; switched and read from any thread. Once
// `SetEnabled(false)` returns no new firing starts (one already running ends).
class Timer {
  public:
    using Handler = std::function<void(Timer&)>;

    Timer(MessageLoop& loop, Handler onTimer, double intervalMs = 1000, bool enabled = false);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    double Interval() const;
    void SetInterval(double ms);
    bool Enabled() const;
    void SetEnabled(bool on);
    int Tag() const;
    void SetTag(int tag);

  private:
    friend class MessageLoop;
    // Caller holds the loop's mutex, and wakes the loop after releasing it.
    void RestartLocked();
    // A zero interval keeps the timer enabled but silent, as a timer control does.
    bool Active() const { return enabled_ && intervalMs_ > 0; }

    MessageLoop& loop_;
    const Handler onTimer_;
    double intervalMs_;
    bool enabled_;
    int tag_ = 0;
    int id_;
    Duration due_{};
};

}  // namespace vsm
