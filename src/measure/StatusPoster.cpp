/*
 * Shows each status line through the sink, but holds back a text equal to the last one shown if it
 * comes less than 1000 ms later.
 */
#include "measure/StatusPoster.h"

#include "platform/StatusSink.h"

namespace vsm {

namespace {
constexpr double kRepeatHoldMs = 1000;
}

bool StatusPoster::Post(int level, const std::string& text, double nowMs) {
    {
        std::lock_guard g(mutex_);
        if (any_ && text == lastText_ && nowMs - lastMs_ < kRepeatHoldMs) return false;
        any_ = true;
        lastText_ = text;
        lastMs_ = nowMs;
    }
    sink_.ShowStatus(level, text);
    return true;
}

}  // namespace vsm
