#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QWidget>
#include <cstddef>

#include "ui/LogMemo.h"

namespace vsm {

class ErrorCount;
class StatusLog;
class TraceList;

// "VSM Log": the status log's memo; shows itself when the log asks.
class StatusLogWindow : public QWidget {
  public:
    explicit StatusLogWindow(StatusLog& model, QWidget* parent = nullptr);
    void Refresh();

  protected:
    // Closed by the operator: hidden until the log asks again.
    void closeEvent(QCloseEvent* event) override;

  private:
    StatusLog& model_;
    QPlainTextEdit* memo_;
    std::size_t shownAdded_ = 0;
};

// "Error Count": the count, the list, Reset and Close.
class ErrorCountWindow : public QWidget {
  public:
    explicit ErrorCountWindow(ErrorCount& model, QWidget* parent = nullptr);
    void Refresh();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    ErrorCount& model_;
    QLabel* count_;
    QPlainTextEdit* list_;
    std::size_t shownLines_ = static_cast<std::size_t>(-1);
};

// "VSM Debug Log": the trace lines, taken on the GUI thread.
class DebugLogWindow : public QWidget {
  public:
    explicit DebugLogWindow(TraceList& trace, QWidget* parent = nullptr);
    void Refresh();
    const LogMemo& Memo() const { return memo_; }

  protected:
    // Lines taken while hidden appear when the window does.
    void showEvent(QShowEvent* event) override;

  private:
    TraceList& trace_;
    LogMemo memo_{600, 100};
    QPlainTextEdit* text_;
};

}  // namespace vsm
