#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/Platform.h"
#include "platform/MessageLoop.h"

namespace vsm {

// What the message window's answers look at.
struct MessageWindowInputs {
    std::function<bool()> controlCenterInitializing;
    std::function<bool()> wizardVisible;
    // Measuring state above 0.
    std::function<bool()> measuring;
    // Stops the running measurement (StopMeasure mode 0 of the measure window).
    std::function<void()> stopMeasure;
    // The host's EnableMenuItem by the item's text.
    std::function<void(const std::string& item, bool enabled)> enableMenuItem;
};

// The host menu items the sample queue's state switches.
struct QueueMenuStates {
    bool installRemove = false;
    bool manualLocate = false;
    bool measure = false;
    bool operator==(const QueueMenuStates&) const = default;
};
QueueMenuStates QueueStateMenus(int queueState);

inline constexpr const char* kMessageWindowCaption = "VSM Message Window";
inline constexpr const char* kSampleQueueWindowCaption = "Sample Queue Message Window";

// The invisible "VSM Message Window": another application asks whether the
// option is busy, asks it to stop measuring and announces its own state.
// Host thread.
class MessageWindow final : public MessageTarget {
  public:
    MessageWindow(MessageLoop& loop, MessageWindowInputs in);
    ~MessageWindow() override;
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    // 1 idle, 2 initializing, 3 the install wizard is visible, 4 measuring;
    // the later ones take precedence.
    int QueryState() const;
    // 1 nothing ran; 2 a measurement ran and was stopped.
    int StopRequest();
    void QueueState(int state);

    std::intptr_t HandleMessage(Message& m) override;
    WindowHandle Handle() const { return handle_; }

  private:
    MessageLoop& loop_;
    MessageWindowInputs in_;
    WindowHandle handle_;
};

// The sample queue's state as this option sees it; 7 means no sample queue.
// Only platform 2 has one: the queue's message window is asked, and its
// answer r gives r - 1 (0 or no window: 7).
int SampleQueueState(Platform platform, MessageLoop& loop);

}  // namespace vsm
