/*
 * Provides the default trace buffer, which keeps the newest lines under a lock, and the default
 * time stamp in seconds on the shared clock.
 */
#include "controller/ControllerSeams.h"

#include "platform/Clock.h"

namespace vsm {

void ControllerTraceBuffer::AddTrace(int kind, const std::string& line) {
    std::lock_guard g(mutex_);
    // Past capacity the oldest lines are dropped, one per loop.
    lines_.push_back({kind, line});
    while (lines_.size() > capacity_) lines_.pop_front();
}

std::vector<ControllerTraceBuffer::Line> ControllerTraceBuffer::Lines() const {
    std::lock_guard g(mutex_);
    return {lines_.begin(), lines_.end()};
}

void ControllerTraceBuffer::Clear() {
    std::lock_guard g(mutex_);
    lines_.clear();
}

double ClockTimeStamp::VX_TimeStamp() {
    return std::chrono::duration<double>(clock_.Now()).count();
}

}  // namespace vsm
