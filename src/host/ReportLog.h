#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/MessageBoxes.h"
#include "platform/StatusSink.h"

namespace vsm {

// Status lines and message boxes, in the order they happened, as the host's
// inspection commands print them: "status <level>: <text>" and
// "box <level>: <text>". Boxes are answered by the wrapped message boxes.
class ReportLog final : public IMessageBoxes {
  public:
    ReportLog(StatusSink& status, IMessageBoxes& boxes);
    ~ReportLog() override;
    ReportLog(const ReportLog&) = delete;
    ReportLog& operator=(const ReportLog&) = delete;

    int ShowMessageBox(int level, const std::string& text, BoxButtons buttons) override;
    std::vector<std::string> Lines() const;

  private:
    void Add(std::string line);

    StatusSink& status_;
    IMessageBoxes& boxes_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    int id_;
};

}  // namespace vsm
