/*
 * ShowStatus sends one status line through the status line, the log, the error count and then the
 * refresh callback, in that order. StatusWindow brings lines from the StatusSink, raised on any
 * thread, onto the loop by posting them. FadeTick is the poll tick's fade.
 */
#include "ui/StatusReporter.h"

#include "platform/StatusSink.h"
#include "ui/ErrorCount.h"
#include "ui/StatusLine.h"
#include "ui/StatusLog.h"
#include "ui/WindowMessages.h"

namespace vsm {

void StatusReporter::ShowStatus(int levelNumber, const std::string& text) {
    const bool uninstalled = in_.uninstalled && in_.uninstalled();
    // The status line decides first; a line ignored after uninstall also skips the log and the
    // error count.
    const auto parts = in_.line.Show(levelNumber, text, in_.nowMs(), uninstalled);
    if (!parts) return;
    // The log gets the split level, so 101 is logged as level 1 and also counted as an error.
    in_.log.TTLogMessage(parts->level, text);
    if (parts->counted) in_.errors.AddError(text, in_.timeText ? in_.timeText() : std::string());
    if (in_.changed) in_.changed();
}

void StatusReporter::FadeTick() {
    if (in_.line.Fade(in_.nowMs()) && in_.changed) in_.changed();
}

StatusWindow::StatusWindow(MessageLoop& loop, StatusReporter& reporter,
                           std::function<void(int, const std::string&)> logError)
    : loop_(loop),
      reporter_(reporter),
      logError_(std::move(logError)),
      handle_(loop.RegisterWindow(*this, "VSM Status")) {}

StatusWindow::~StatusWindow() {
    // Unsubscribing before unregistering stops posts to a handle that is gone.
    if (sink_) sink_->Unsubscribe(subscription_);
    loop_.UnregisterWindow(handle_);
}

void StatusWindow::Subscribe(StatusSink& sink) {
    sink_ = &sink;
    // The level travels in wParam and the text as the payload; posting makes the reporter run on
    // the loop's thread.
    subscription_ = sink.Subscribe([this](int level, const std::string& text) {
        loop_.Post(handle_, Message{WindowMessage::ShowStatus, level, 0, text});
    });
}

std::intptr_t StatusWindow::HandleMessage(Message& m) {
    // A bad message never disturbs the loop.
    try {
        const auto* text = std::any_cast<std::string>(&m.payload);
        // Both messages need a string payload; anything else is answered with 0.
        if (!text) return 0;
        if (m.msg == WindowMessage::ShowStatus) {
            reporter_.ShowStatus(static_cast<int>(m.wParam), *text);
            return 1;
        }
        // LogError is handled only when a callback was given; otherwise it answers 0.
        if (m.msg == WindowMessage::LogError && logError_) {
            logError_(static_cast<int>(m.wParam), *text);
            return 1;
        }
    } catch (...) {
    }
    return 0;
}

}  // namespace vsm
