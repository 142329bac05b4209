#pragma once

#include <functional>

#include "platform/MessageLoop.h"

namespace vsm {

class StatusSink;

// What the control center's messages show.
struct ControlCenterMessagesInputs {
    MessageLoop& loop;
    StatusSink& status;
    // The locate window's location, with 3 decimals.
    std::function<void(double center)> showCenter;
    // A locate command's thresholds (min, K, Oe) into the locate window.
    std::function<void(double dT, double dK, double dH)> showAutoCenter;
    // The windows changed: views refresh.
    std::function<void()> changed;
};

// The control center as the other threads reach it: a new sample center
// (sent, so it is shown before the caller goes on), a locate command's
// automatic-centering thresholds and the macro state (posted). Made and
// destroyed on the host thread; the calls come from any thread.
class ControlCenterMessages final : public MessageTarget {
  public:
    explicit ControlCenterMessages(ControlCenterMessagesInputs in);
    ~ControlCenterMessages() override;
    ControlCenterMessages(const ControlCenterMessages&) = delete;
    ControlCenterMessages& operator=(const ControlCenterMessages&) = delete;

    void UpdateCenter(double center);
    void AutoCenterUpdate(double deltaTime, double deltaTemperature, double deltaField);
    void MacroState(int state);

    std::intptr_t HandleMessage(Message& m) override;
    WindowHandle Handle() const { return handle_; }

  private:
    ControlCenterMessagesInputs in_;
    WindowHandle handle_;
};

}  // namespace vsm
