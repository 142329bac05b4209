#include "platform/VirtualClock.h"

#include <algorithm>
#include <vector>

#include "platform/NumberFormat.h"

namespace vsm {

VirtualClock::VirtualClock(WallTime wallOrigin)
    : wallOrigin_(wallOrigin), scheduler_([this] { Schedule(); }) {}

VirtualClock::~VirtualClock() {
    {
        std::lock_guard g(mutex_);
        stop_ = true;
    }
    scheduleCv_.notify_all();
    scheduler_.join();
}

WallTime VirtualClock::WallNow() const {
    return wallOrigin_ + std::chrono::duration_cast<WallTime::duration>(Now());
}

void VirtualClock::SetDeadlockObserver(std::function<void(const std::string&)> observer) {
    std::lock_guard g(mutex_);
    observer_ = std::move(observer);
}

int VirtualClock::BlockedParticipants() const {
    std::lock_guard g(mutex_);
    return static_cast<int>(participants_.size()) - running_;
}

VirtualClock::Participant* VirtualClock::ParticipantOfCallerLocked() {
    const auto self = std::this_thread::get_id();
    for (auto& [id, p] : participants_)
        if (p.thread == self) return &p;
    return nullptr;
}

std::uint64_t VirtualClock::AddParticipant(const std::string& name, bool bindToCaller) {
    std::lock_guard g(mutex_);
    if (bindToCaller) {
        for (auto& [id, p] : participants_)
            if (p.thread == std::this_thread::get_id()) {
                ++p.guards;
                return id;
            }
    }
    const std::uint64_t id = nextId_++;
    Participant& p = participants_[id];
    p.name = name;
    if (bindToCaller) p.thread = std::this_thread::get_id();
    ++running_;
    return id;
}

void VirtualClock::BindParticipant(std::uint64_t id) {
    std::lock_guard g(mutex_);
    auto it = participants_.find(id);
    if (it != participants_.end()) it->second.thread = std::this_thread::get_id();
}

void VirtualClock::RemoveParticipant(std::uint64_t id) {
    {
        std::lock_guard g(mutex_);
        auto it = participants_.find(id);
        if (it == participants_.end()) return;
        if (--it->second.guards > 0) return;
        if (!it->second.blocked) --running_;
        const std::thread::id gone = it->second.thread;
        participants_.erase(it);
        // What is left of a thread that stopped taking part ends by itself:
        // its joiners run, or time could jump (or a deadlock be seen) meanwhile.
        for (auto& [id, p] : participants_)
            if (p.joining && p.blocked && p.joinTarget == gone) {
                p.blocked = false;
                ++running_;
            }
    }
    scheduleCv_.notify_all();
}

void VirtualClock::WakeLocked(Waiter& w) {
    w.woken = true;
    if (w.participant) {
        w.participant->blocked = false;
        ++running_;
    }
}

void VirtualClock::Notify(std::condition_variable& cv) {
    std::lock_guard g(mutex_);
    for (Waiter* w : waiters_)
        if (w->cv == &cv && !w->woken) WakeLocked(*w);
    cv.notify_all();
}

void VirtualClock::JoinThread(std::thread& t) {
    Participant* self = nullptr;
    bool lastToBlock = false;
    {
        std::lock_guard g(mutex_);
        self = ParticipantOfCallerLocked();
        if (self) {
            self->joining = true;
            self->joinTarget = t.get_id();
            // Only a thread that still takes part may need time to pass (one
            // registered but not yet bound may be the joined one).
            const bool targetTakesPart =
                std::any_of(participants_.begin(), participants_.end(), [&](const auto& e) {
                    return e.second.thread == t.get_id() || e.second.thread == std::thread::id{};
                });
            if (targetTakesPart) {
                self->blocked = true;
                --running_;
            }
        }
        lastToBlock = running_ == 0;
    }
    if (lastToBlock) scheduleCv_.notify_all();
    t.join();
    if (!self) return;
    std::lock_guard g(mutex_);
    if (self->blocked) ++running_;
    self->blocked = self->joining = false;
}

// The caller holds `lock` from its own check of the waited-for state until
// the registration below, and the scheduler takes that mutex before it
// notifies: a wake-up cannot fall between the registration and the wait.
void VirtualClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                             Duration deadline) {
    Waiter self{lock.mutex(), &cv, deadline, nullptr};
    std::string deadlock;
    bool lastToBlock = false;
    {
        std::lock_guard g(mutex_);
        if (deadline != kNoDeadline && Now() >= deadline) return;
        self.participant = ParticipantOfCallerLocked();
        // The only participant running, due before anyone else: the scheduler
        // would wake this wait next, so time moves there at once, with no
        // thread switch (a thread polling alone costs no more than its work).
        if (self.participant && deadline != kNoDeadline && running_ == 1 && notifying_ == 0 &&
            EarliestDeadlineLocked() > deadline) {
            now_.store(deadline.count());
            return;
        }
        if (self.participant) {
            self.participant->blocked = true;
            --running_;
        }
        waiters_.push_back(&self);
        // The scheduler has work only once nobody runs; waking it before
        // costs a thread switch per wait.
        lastToBlock = running_ == 0;
    }
    if (lastToBlock) scheduleCv_.notify_all();
    cv.wait(lock);
    lock.unlock();
    {
        std::unique_lock g(mutex_);
        idle_.wait(g, [this] { return notifying_ == 0; });
        waiters_.remove(&self);
        if (!self.woken) WakeLocked(self);  // a spurious wake-up runs too
        if (self.deadlock) deadlock = deadlockText_;
    }
    lock.lock();
    if (!deadlock.empty()) throw ClockDeadlock(deadlock);
}

Duration VirtualClock::EarliestDeadlineLocked() const {
    Duration next = kNoDeadline;
    for (const Waiter* w : waiters_)
        if (!w->woken) next = std::min(next, w->deadline);
    return next;
}

bool VirtualClock::HasWorkLocked() const {
    if (running_ != 0) return false;
    for (const Waiter* w : waiters_) {
        if (w->woken) continue;
        if (w->deadline != kNoDeadline) return true;
        if (w->participant) return true;
    }
    return false;
}

void VirtualClock::Schedule() {
    std::unique_lock g(mutex_);
    for (;;) {
        scheduleCv_.wait(g, [this] { return stop_ || HasWorkLocked(); });
        if (stop_) return;
        const Duration next = EarliestDeadlineLocked();
        std::vector<Waiter*> due;
        bool deadlocked = false;
        if (next != kNoDeadline) {
            if (next.count() > now_.load()) now_.store(next.count());
            for (Waiter* w : waiters_)
                if (!w->woken && w->deadline <= next) due.push_back(w);
        } else {
            // Every participant waits on something only another can give.
            deadlocked = true;
            std::vector<std::string> names;
            for (Waiter* w : waiters_)
                if (!w->woken && w->participant) {
                    due.push_back(w);
                    names.push_back(w->participant->name);
                }
            for (const auto& [id, p] : participants_)
                if (p.joining && p.blocked) names.push_back(p.name + " (joining a thread)");
            std::sort(names.begin(), names.end());
            deadlockText_ = "Virtual clock deadlock at " + FormatFixed(ToMilliseconds(Now()), 3) +
                            " ms: every thread waits with no deadline pending:";
            for (std::size_t i = 0; i < names.size(); ++i)
                deadlockText_ += (i ? ", " : " ") + names[i];
        }
        for (Waiter* w : due) {
            WakeLocked(*w);
            w->deadlock = deadlocked;
        }
        ++notifying_;
        const auto observer = deadlocked ? observer_ : nullptr;
        const std::string text = deadlockText_;
        g.unlock();
        if (observer) observer(text);
        for (Waiter* w : due) {
            std::lock_guard l(*w->mutex);
            w->cv->notify_all();
        }
        g.lock();
        --notifying_;
        idle_.notify_all();
    }
}

}  // namespace vsm
