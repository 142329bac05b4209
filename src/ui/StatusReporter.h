#pragma once

#include <functional>
#include <string>

#include "platform/MessageLoop.h"

namespace vsm {

class ErrorCount;
class StatusLine;
class StatusLog;
class StatusSink;

struct StatusReporterInputs {
    StatusLine& line;
    StatusLog& log;
    ErrorCount& errors;
    // The option's millisecond clock.
    std::function<double()> nowMs;
    // OptionState is -1.
    std::function<bool()> uninstalled;
    // h: the current time alone, for the error count's lines.
    std::function<std::string()> timeText;
    // The status line changed: views repaint.
    std::function<void()> changed;
};

// `ShowStatus` of the control center: the status line, the status log and,
// for counted levels, the error count. Host thread; other threads reach it
// through `StatusWindow`.
class StatusReporter {
  public:
    explicit StatusReporter(StatusReporterInputs in) : in_(std::move(in)) {}
    void ShowStatus(int levelNumber, const std::string& text);
    // The poll tick's fade of the status colours.
    void FadeTick();

  private:
    StatusReporterInputs in_;
};

// The window that receives UM_SHOW_STATUS and UM_LOG_ERROR, with the text by
// value in each message. Subscribed to a status sink, it posts every line to
// itself, so lines from any thread reach the reporter on the host thread in
// order. Made and destroyed on the host thread.
class StatusWindow final : public MessageTarget {
  public:
    StatusWindow(MessageLoop& loop, StatusReporter& reporter,
                 std::function<void(int code, const std::string&)> logError = {});
    ~StatusWindow() override;
    StatusWindow(const StatusWindow&) = delete;
    StatusWindow& operator=(const StatusWindow&) = delete;

    void Subscribe(StatusSink& sink);
    WindowHandle Handle() const { return handle_; }
    std::intptr_t HandleMessage(Message& m) override;

  private:
    MessageLoop& loop_;
    StatusReporter& reporter_;
    std::function<void(int, const std::string&)> logError_;
    WindowHandle handle_;
    StatusSink* sink_ = nullptr;
    int subscription_ = 0;
};

}  // namespace vsm
