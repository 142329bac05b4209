#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ui/LogMemo.h"

namespace vsm {

class TraceList;

struct StatusLogInputs {
    // d: the current date and time.
    std::function<std::string()> dateTimeText;
    // c: the controller time text.
    std::function<std::string()> controllerTimeText;
    // Every line also goes to the trace; null: no trace.
    TraceList* trace = nullptr;
    // The control center's status line shows the "too large" notice.
    std::function<void(const std::string&)> notice;
};

// The status log window ("VSM Log") and "VsmLog.txt". The file is opened at
// its first line after `SetFile` and stays open; at that opening a file over
// 2 MB is copied to ".bak" and cut to its last 524288 characters. Host thread.
class StatusLog {
  public:
    static constexpr std::uintmax_t kSizeLimit = 0x200000;
    static constexpr std::size_t kKeepChars = 0x80000;

    explicit StatusLog(StatusLogInputs in) : in_(std::move(in)) {}

    // Empty: lines reach the window and the trace only.
    void SetFile(std::filesystem::path file);
    void Close();

    void TTLogMessage(int level, const std::string& msg);

    const LogMemo& Memo() const { return memo_; }
    // A line above level 2 shows the window.
    bool WindowShown() const { return shown_; }
    void SetWindowShown(bool shown) { shown_ = shown; }

  private:
    void OpenFile();

    StatusLogInputs in_;
    LogMemo memo_{300, 100};
    bool shown_ = false;
    std::filesystem::path path_;
    std::ofstream file_;
    std::vector<std::string> queued_;
};

}  // namespace vsm
