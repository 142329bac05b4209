/*
 * Runs a host-thread message queue with window targets and timers, guarded by one mutex and woken
 * through the clock. Post and cross-thread Send append to the queue and notify wake_.
 * WaitAndProcess sleeps until a message, a Wake, Quit or the next timer due, then ProcessMessages
 * fires due timers and drains the queue. A cross-thread Send blocks on a per-message event that is
 * set when the message is handled, dropped with its window, stranded by Quit or left at
 * destruction.
 */
#include "platform/MessageLoop.h"

#include <algorithm>
#include <vector>

#include "platform/Event.h"

namespace vsm {

struct MessageLoop::Pending {
    WindowHandle target;
    Message message;
    // Set for a Send from another thread: the sender waits on `done`.
    std::unique_ptr<Event> done;
    // Stays 0 when the message is dropped or its window is gone, which is what a waiting sender
    // then gets back.
    std::intptr_t result = 0;
};

namespace {

// Every live loop, so that a join on a host thread finds the loop to pump.
struct LoopRegistry {
    std::mutex mutex;
    std::vector<MessageLoop*> loops;
};

LoopRegistry& Loops() {
    static LoopRegistry registry;
    return registry;
}

}  // namespace

MessageLoop::MessageLoop(Clock& clock)
    : clock_(clock), hostThread_(std::this_thread::get_id()), hostParticipant_(clock, "host") {
    std::lock_guard g(Loops().mutex);
    Loops().loops.push_back(this);
}

MessageLoop* MessageLoop::OfThisThread() {
    std::lock_guard g(Loops().mutex);
    const auto& loops = Loops().loops;
    // Searched newest first, so if several loops were made on this thread, the latest one is
    // returned.
    for (auto it = loops.rbegin(); it != loops.rend(); ++it)
        if ((*it)->IsHostThread()) return *it;
    return nullptr;
}

MessageLoop::~MessageLoop() {
    {
        std::lock_guard g(Loops().mutex);
        auto& loops = Loops().loops;
        loops.erase(std::find(loops.begin(), loops.end(), this));
    }
    std::deque<std::shared_ptr<Pending>> rest;
    {
        std::lock_guard g(mutex_);
        quit_ = true;
        windows_.clear();
        rest.swap(queue_);
    }
    // Each waiting sender is released with result 0; queued posts are discarded unhandled.
    for (auto& p : rest)
        if (p->done) p->done->Set();
}

WindowHandle MessageLoop::RegisterWindow(MessageTarget& target, std::string name) {
    std::lock_guard g(mutex_);
    WindowHandle h = nextHandle_++;
    windows_[h] = {&target, std::move(name)};
    return h;
}

void MessageLoop::UnregisterWindow(WindowHandle h) {
    std::vector<std::shared_ptr<Pending>> dropped;
    {
        std::lock_guard g(mutex_);
        windows_.erase(h);
        for (auto it = queue_.begin(); it != queue_.end();) {
            if ((*it)->target == h) {
                dropped.push_back(*it);
                // Messages for the removed window are taken out under the lock. Their senders are
                // released after the lock is dropped, because Event::Set takes its own lock and
                // notifies through the clock.
                it = queue_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& p : dropped)
        if (p->done) p->done->Set();
}

WindowHandle MessageLoop::FindWindow(std::string_view name) const {
    std::lock_guard g(mutex_);
    // When names repeat, the first entry the map yields wins; 0 means no window has that name.
    for (const auto& [h, w] : windows_)
        if (w.second == name) return h;
    return 0;
}

MessageTarget* MessageLoop::TargetOf(WindowHandle h) const {
    std::lock_guard g(mutex_);
    auto it = windows_.find(h);
    return it == windows_.end() ? nullptr : it->second.first;
}

bool MessageLoop::Post(WindowHandle h, Message m) {
    {
        std::lock_guard g(mutex_);
        if (!windows_.count(h)) return false;
        queue_.push_back(std::make_shared<Pending>(Pending{h, std::move(m), nullptr, 0}));
    }
    clock_.Notify(wake_);
    return true;
}

std::intptr_t MessageLoop::Send(WindowHandle h, Message m) {
    // On the host thread the target is called directly, skipping the queue, because waiting for
    // the loop here would block the thread that runs it. An unknown handle gives 0.
    if (IsHostThread()) {
        MessageTarget* t = TargetOf(h);
        return t ? t->HandleMessage(m) : 0;
    }
    auto p = std::make_shared<Pending>(
        Pending{h, std::move(m), std::make_unique<Event>(clock_, Event::Reset::Manual), 0});
    {
        std::lock_guard g(mutex_);
        // A quitting loop refuses the message, so the sender never waits on a loop that will not
        // handle it; the result is 0.
        if (!windows_.count(h) || quit_) return 0;
        queue_.push_back(p);
    }
    clock_.Notify(wake_);
    // Waits with no deadline; the event is set only by HandleOne, UnregisterWindow, Quit or the
    // destructor.
    p->done->Wait();
    return p->result;
}

std::size_t MessageLoop::QueuedMessages() const {
    std::lock_guard g(mutex_);
    return queue_.size();
}

bool MessageLoop::HandleOne() {
    std::shared_ptr<Pending> p;
    {
        std::lock_guard g(mutex_);
        if (queue_.empty()) return false;
        p = queue_.front();
        queue_.pop_front();
    }
    if (MessageTarget* t = TargetOf(p->target)) {
        try {
            p->result = t->HandleMessage(p->message);
        } catch (...) {
            // The sender is released before the exception leaves the loop, and its result is still
            // 0.
            if (p->done) p->done->Set();
            throw;
        }
    }
    if (p->done) p->done->Set();
    return true;
}

int MessageLoop::ProcessMessages() {
    int handled = 0;
    // A timer whose handler outlasts its interval is due again at once: one
    // firing per timer and pass lets the pass end.
    std::vector<int> fired;
    for (;;) {
        // Timers fire before messages in each round. The rounds repeat until one fires and handles
        // nothing, so messages posted by handlers are also handled in this call.
        int n = FireDueTimers(fired);
        while (HandleOne()) ++n;
        if (n == 0) return handled;
        handled += n;
    }
}

bool MessageLoop::WaitAndProcess(Duration deadline) {
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (quit_ || !queue_.empty() || woken_) break;
            // Wakes at the earlier of the caller's deadline and the next timer due. Creating or
            // changing a timer notifies wake_, so this bound is recomputed.
            Duration until = std::min(deadline, NextTimerDueLocked());
            if (clock_.Now() >= until) break;
            clock_.WaitUntil(lock, wake_, until);
        }
        // Cleared on every exit from the wait, so a Wake counts only once, even when a message
        // also arrived.
        woken_ = false;
        if (quit_) return false;
    }
    ProcessMessages();
    // False once Quit was called, even if this pass handled messages.
    return !QuitRequested();
}

void MessageLoop::Wake() {
    {
        std::lock_guard g(mutex_);
        woken_ = true;
    }
    clock_.Notify(wake_);
}

void MessageLoop::Run() {
    while (WaitAndProcess(kNoDeadline)) {
    }
}

void MessageLoop::Quit() {
    std::vector<std::shared_ptr<Pending>> stranded;
    {
        std::lock_guard g(mutex_);
        quit_ = true;
        // Posted messages may still be handled; a sender must not wait on a loop
        // that is ending.
        for (auto it = queue_.begin(); it != queue_.end();) {
            if ((*it)->done) {
                stranded.push_back(*it);
                it = queue_.erase(it);
            } else {
                ++it;
            }
        }
    }
    clock_.Notify(wake_);
    for (auto& p : stranded) p->done->Set();
}

bool MessageLoop::QuitRequested() const {
    std::lock_guard g(mutex_);
    return quit_;
}

int MessageLoop::RegisterTimerLocked(Timer* t) {
    int id = nextTimerId_++;
    timers_[id] = t;
    return id;
}

Duration MessageLoop::NextTimerDueLocked() const {
    Duration next = kNoDeadline;
    for (const auto& [id, t] : timers_)
        if (t->Active() && t->due_ < next) next = t->due_;
    return next;
}

int MessageLoop::FireDueTimers(std::vector<int>& fired) {
    const Duration now = clock_.Now();
    std::vector<int> due;
    {
        std::lock_guard g(mutex_);
        for (const auto& [id, t] : timers_)
            if (t->Active() && t->due_ <= now &&
                std::find(fired.begin(), fired.end(), id) == fired.end())
                due.push_back(id);
    }
    int n = 0;
    for (int id : due) {
        Timer* t = nullptr;
        {
            std::lock_guard g(mutex_);
            // An earlier handler, or another thread, may have freed or stopped it.
            auto it = timers_.find(id);
            if (it == timers_.end() || !it->second->Active() || it->second->due_ > now) continue;
            t = it->second;
            // Missed ticks coalesce into one, as a window's timer does.
            const Duration period = Milliseconds(t->intervalMs_);
            t->due_ = SaturatingAdd(t->due_, period);
            // For example, with a 100 ms interval, due at 1000 and handled at 1350: due becomes
            // 1100, which is still past, so it is set to 1450 and the timer fires once rather than
            // four times.
            if (t->due_ <= now) t->due_ = SaturatingAdd(now, period);
        }
        fired.push_back(id);
        ++n;
        // The handler runs without the loop mutex, so it may stop, retime or destroy timers; each
        // later id is looked up again.
        t->onTimer_(*t);
    }
    return n;
}

Timer::Timer(MessageLoop& loop, Handler onTimer, double intervalMs, bool enabled)
    : loop_(loop), onTimer_(std::move(onTimer)), intervalMs_(intervalMs), enabled_(enabled) {
    {
        std::lock_guard g(loop_.mutex_);
        id_ = loop_.RegisterTimerLocked(this);
        RestartLocked();
    }
    // Notified after the lock is released, so a waiting loop takes this timer's due time into its
    // bound.
    loop_.clock_.Notify(loop_.wake_);
}

Timer::~Timer() {
    std::lock_guard g(loop_.mutex_);
    loop_.timers_.erase(id_);
}

double Timer::Interval() const {
    std::lock_guard g(loop_.mutex_);
    return intervalMs_;
}

bool Timer::Enabled() const {
    std::lock_guard g(loop_.mutex_);
    return enabled_;
}

int Timer::Tag() const {
    std::lock_guard g(loop_.mutex_);
    return tag_;
}

void Timer::SetTag(int tag) {
    std::lock_guard g(loop_.mutex_);
    tag_ = tag;
}

// A loop waiting for the old due time wakes to take the new one.
void Timer::SetInterval(double ms) {
    {
        std::lock_guard g(loop_.mutex_);
        intervalMs_ = ms;
        RestartLocked();
    }
    loop_.clock_.Notify(loop_.wake_);
}

void Timer::SetEnabled(bool on) {
    {
        std::lock_guard g(loop_.mutex_);
        // Setting the current state leaves the due time untouched and wakes no one.
        if (on == enabled_) return;
        enabled_ = on;
        RestartLocked();
    }
    loop_.clock_.Notify(loop_.wake_);
}

void Timer::RestartLocked() {
    // Each restart, enabling included, counts one full interval from now.
    due_ = loop_.GetClock().DeadlineIn(Milliseconds(intervalMs_));
}

}  // namespace vsm
