#pragma once

#include <thread>

#include "positioning/Positioning.h"

namespace vsm {

// Keeps positioning operations from overlapping: held by one thread at a time,
// and again by that thread for an operation nested in its own. Never blocks:
// another thread's operation is refused instead, so no wait hides outside the
// clock.
class TPositioning::Guard {
  public:
    explicit Guard(TPositioning& p) : p_(p) {
        const std::thread::id self = std::this_thread::get_id();
        std::thread::id none{};
        if (p_.owner_.compare_exchange_strong(none, self) || none == self) {
            ++p_.depth_;
            held_ = true;
        }
    }
    ~Guard() {
        if (held_ && --p_.depth_ == 0) p_.owner_.store(std::thread::id{});
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    bool Held() const { return held_; }

  private:
    TPositioning& p_;
    bool held_ = false;
};

}  // namespace vsm
