/*
 * Answers other applications over the message loop: whether the option is busy, a request to stop,
 * and the sample queue's state, which switches host menu items. A missing callback counts as
 * false. SampleQueueState asks the queue's own window in the other direction.
 */
#include "ui/MessageWindow.h"

#include "ui/WindowMessages.h"

namespace vsm {

namespace {
// An empty callback counts as false.
bool Ask(const std::function<bool()>& f) {
    return f && f();
}
}  // namespace

// State 7 enables all three items, and 6 enables locate and measure only. Any other state, for
// example 1, disables all three.
QueueMenuStates QueueStateMenus(int s) {
    const bool locateAndMeasure = s == 6 || s == 7;
    return {s == 7, locateAndMeasure, locateAndMeasure};
}

MessageWindow::MessageWindow(MessageLoop& loop, MessageWindowInputs in)
    : loop_(loop), in_(std::move(in)), handle_(loop.RegisterWindow(*this, kMessageWindowCaption)) {}

MessageWindow::~MessageWindow() {
    loop_.UnregisterWindow(handle_);
}

// Checked from the highest answer down, so measuring wins over the wizard and initializing.
int MessageWindow::QueryState() const {
    if (Ask(in_.measuring)) return 4;
    if (Ask(in_.wizardVisible)) return 3;
    if (Ask(in_.controlCenterInitializing)) return 2;
    return 1;
}

int MessageWindow::StopRequest() {
    // Nothing is measuring, so nothing is stopped.
    if (!Ask(in_.measuring)) return 1;
    if (in_.stopMeasure) in_.stopMeasure();
    return 2;
}

void MessageWindow::QueueState(int state) {
    // Without a menu callback, queue states are ignored.
    if (!in_.enableMenuItem) return;
    const QueueMenuStates menus = QueueStateMenus(state);
    in_.enableMenuItem("&Sample,VSM &Install/Remove...", menus.installRemove);
    in_.enableMenuItem("&Sample,VSM &Manual Locate...", menus.manualLocate);
    in_.enableMenuItem("&Measure,VSM &Measure...", menus.measure);
}

std::intptr_t MessageWindow::HandleMessage(Message& m) {
    switch (m.msg) {
        case WindowMessage::QueryState:
            return QueryState();
        case WindowMessage::StopRequest:
            return StopRequest();
        case WindowMessage::QueueState:
            QueueState(static_cast<int>(m.wParam));
            return 0;
        default:
            return 0;
    }
}

// The queue window's answer r gives r - 1, so 0 stays free to mean "not handled". For example, r =
// 2 gives state 1, which the measure dialog treats as busy.
int SampleQueueState(Platform platform, MessageLoop& loop) {
    if (platform != Platform::Benchex) return 7;
    const WindowHandle queue = loop.FindWindow(kSampleQueueWindowCaption);
    // A zero handle means no window has this caption.
    if (queue == 0) return 7;
    const std::intptr_t r = loop.Send(queue, Message{WindowMessage::QueryState, 0, 0, {}});
    return r == 0 ? 7 : static_cast<int>(r - 1);
}

}  // namespace vsm
