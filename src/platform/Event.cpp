#include "platform/Event.h"

namespace vsm {

Event::Event(Clock& clock, Reset mode, bool initiallySet)
    : clock_(clock), mode_(mode), set_(initiallySet) {}

void Event::Set() {
    std::lock_guard g(mutex_);
    set_ = true;
    // Every waiter wakes, also for an auto-reset event: the first to look
    // takes the event, the others wait again.
    clock_.Notify(cv_);
}

void Event::ResetEvent() {
    std::lock_guard g(mutex_);
    set_ = false;
}

bool Event::IsSet() const {
    std::lock_guard g(mutex_);
    return set_;
}

bool Event::WaitUntil(Duration deadline) {
    std::unique_lock lock(mutex_);
    while (!set_) {
        if (clock_.Now() >= deadline) return false;
        clock_.WaitUntil(lock, cv_, deadline);
    }
    if (mode_ == Reset::Auto) set_ = false;
    return true;
}

}  // namespace vsm
