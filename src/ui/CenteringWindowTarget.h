#pragma once

#include <cstdint>
#include <functional>

#include "platform/MessageLoop.h"

namespace vsm {

class CenteringWindow;
struct RunState;

// What a host sends the centering window to run one of its methods as its
// Start button would: wParam the method (`CenteringWindow::Method`), the
// payload the location text (std::string) for a given center or a move. The
// answer is 1 when the sample is centered afterwards, else 0.
inline constexpr std::uint32_t kCenterSampleMessage = 0x0400 + 0x51;

// The centering window as a message target under its caption, so that a
// host without the window's controls can press its buttons. Host thread.
class CenteringWindowTarget final : public MessageTarget {
  public:
    CenteringWindowTarget(std::function<CenteringWindow&()> window, const RunState& run)
        : window_(std::move(window)), run_(run) {}
    std::intptr_t HandleMessage(Message& m) override;

  private:
    std::function<CenteringWindow&()> window_;
    const RunState& run_;
};

}  // namespace vsm
