/*
 * Runs a body on its own thread as a participant of the clock, with a manual-reset stop event the
 * body can wait on and a manual-reset finished event that joiners wait for. Resume starts the
 * thread at most once, registering the clock participant before the thread exists. Run binds that
 * participant, runs the body, reports any exception through the status sink, sets finished, wakes
 * the host loops pumping in Join and only then leaves the clock. Join waits for finished, pumping
 * the caller's message loop if it has one, and then joins the thread through the clock.
 */
#include "platform/WorkerThread.h"

#include <algorithm>
#include <exception>

#include "platform/MessageLoop.h"
#include "platform/StatusSink.h"

namespace vsm {

WorkerThread::WorkerThread(Clock& clock, StatusSink& status, std::string name, Body body,
                           Start start)
    : clock_(clock),
      status_(status),
      name_(std::move(name)),
      body_(std::move(body)),
      stopEvent_(clock, Event::Reset::Manual),
      finished_(clock, Event::Reset::Manual) {
    // With Start::Suspended no thread exists until Resume is called.
    if (start == Start::Running) Resume();
}

WorkerThread::~WorkerThread() {
    RequestStop();
    Join();
}

void WorkerThread::Resume() {
    std::lock_guard g(threadMutex_);
    bool expected = false;
    // Only the first call sees false and goes on, so repeated or concurrent calls create one
    // thread; threadMutex_ also keeps JoinThread from seeing a half-assigned thread_.
    if (!started_.compare_exchange_strong(expected, true)) return;
    // Registered before the thread exists, so time cannot pass its first steps.
    participant_.emplace(clock_, name_, ClockParticipant::Bind::Later);
    thread_ = std::thread([this] { Run(); });
}

void WorkerThread::RequestStop() {
    stop_.store(true);
    stopEvent_.Set();
}

bool WorkerThread::Join(Duration timeout) {
    // A worker that was never resumed counts as joined at once, so destroying a suspended worker
    // returns without waiting.
    if (!started_.load()) return true;
    // One deadline serves both the pumping and the wait on finished_, so the timeout is not spent
    // twice.
    const Duration deadline = clock_.DeadlineIn(timeout);
    if (MessageLoop* loop = MessageLoop::OfThisThread()) PumpUntilFinished(*loop, deadline);
    // Reached also when the loop quit early; on time-out the thread stays joinable, so a later
    // Join can still complete it.
    if (!finished_.WaitUntil(deadline)) return false;
    JoinThread();
    return true;
}

void WorkerThread::PumpUntilFinished(MessageLoop& loop, Duration deadline) {
    // Registered before looking at `finished_`, so the body's end cannot slip
    // in between and leave the loop waiting; unregistered even when a handler
    // throws.
    struct Registration {
        WorkerThread& w;
        MessageLoop& loop;
        Registration(WorkerThread& w, MessageLoop& loop) : w(w), loop(loop) {
            std::lock_guard g(w.joinersMutex_);
            w.pumpingLoops_.push_back(&loop);
        }
        ~Registration() {
            std::lock_guard g(w.joinersMutex_);
            w.pumpingLoops_.erase(std::find(w.pumpingLoops_.begin(), w.pumpingLoops_.end(), &loop));
        }
    } registration(*this, loop);
    while (!finished_.IsSet() && !loop.QuitRequested() && clock_.Now() < deadline)
        loop.WaitAndProcess(deadline);
}

void WorkerThread::JoinThread() {
    std::lock_guard g(threadMutex_);
    // Skipped when the body itself ends up here, for example by destroying its own WorkerThread,
    // because a thread cannot join itself.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        clock_.JoinThread(thread_);
}

bool WorkerThread::WaitForStop(Duration timeout) {
    if (stop_.load()) return true;
    // The result comes from stop_, not from the wait, so a wait that merely times out returns
    // false; the manual-reset event stays set, so later calls return at once.
    stopEvent_.Wait(timeout);
    return stop_.load();
}

void WorkerThread::Run() {
    // Bound here, on the new thread, because the participant was created on the thread that called
    // Resume.
    participant_->BindToThisThread();
    try {
        body_(*this);
    } catch (const std::exception& e) {
        status_.ShowStatus(StatusLevel::Error,
                           std::string("Exception: ") + e.what() + " (" + name_ + ")");
    } catch (...) {
        status_.ShowStatus(StatusLevel::Error, "Exception: unknown error (" + name_ + ")");
    }
    // The joiners are woken (and run) before this thread stops taking part.
    finished_.Set();
    {
        std::lock_guard g(joinersMutex_);
        // Under joinersMutex_ so no Registration is erased during the loop; a loop registered
        // after this point sees finished_ already set and does not pump.
        for (MessageLoop* loop : pumpingLoops_) loop->Wake();
    }
    // Leaving last keeps virtual time from jumping ahead before the woken joiners have run.
    participant_->Leave();
}

}  // namespace vsm
