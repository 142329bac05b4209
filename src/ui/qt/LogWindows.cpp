/*
 * Three tool windows that mirror log models in read-only, unwrapped text views. Each Refresh reads
 * its model, shows the window when the model asks, and rebuilds the text only when a counter or
 * line count differs from what was last drawn. Closing the status log or error count window
 * reports it to the model, whose flags Refresh checks before showing the window again. The debug
 * log instead keeps the trace lines it takes in its own memo and draws them when visible.
 */
#include "ui/qt/LogWindows.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/ErrorCount.h"
#include "ui/StatusLog.h"
#include "ui/TraceList.h"

namespace vsm {

namespace {

QPlainTextEdit* ReadOnlyMemo(QWidget* parent) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    return memo;
}

// Joins the lines with '\n' and no trailing newline, then scrolls to the end so the newest line is
// in view; the whole text is replaced, which is why callers skip it when nothing changed.
template <class Lines>
void ShowLines(QPlainTextEdit* memo, const Lines& lines) {
    QString text;
    for (const auto& l : lines) {
        if (!text.isEmpty()) text += '\n';
        text += QString::fromStdString(l);
    }
    memo->setPlainText(text);
    memo->moveCursor(QTextCursor::End);
}

}  // namespace

StatusLogWindow::StatusLogWindow(StatusLog& model, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model), memo_(ReadOnlyMemo(this)) {
    setWindowTitle("VSM Log");
    setObjectName("frmVsmLog");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memo_);
    resize(640, 300);
}

void StatusLogWindow::closeEvent(QCloseEvent* event) {
    model_.SetWindowShown(false);
    QWidget::closeEvent(event);
}

void StatusLogWindow::Refresh() {
    if (model_.WindowShown() && !isVisible()) show();
    // An Added() value equal to the one last drawn means no new text, so the rebuild is skipped.
    if (model_.Memo().Added() == shownAdded_) return;
    shownAdded_ = model_.Memo().Added();
    ShowLines(memo_, model_.Memo().Lines());
}

ErrorCountWindow::ErrorCountWindow(ErrorCount& model, QWidget* parent)
    : QWidget(parent, Qt::Window),
      model_(model),
      count_(new QLabel(this)),
      list_(ReadOnlyMemo(this)) {
    setWindowTitle("Error Count");
    setObjectName("frmErrorCount");
    count_->setObjectName("txtErrorCount");
    count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    count_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Errors", this));
    top->addWidget(count_);
    auto* reset = new QPushButton("Reset", this);
    auto* close = new QPushButton("Close", this);
    auto* help = new QPushButton("Help", this);
    help->setEnabled(false);  // no help file on this host
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(reset);
    buttons->addWidget(close);
    buttons->addWidget(help);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    // Resets the model's count, then redraws at once rather than waiting for the next model
    // change.
    connect(reset, &QPushButton::clicked, this, [this] {
        model_.ResetCount();
        Refresh();
    });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    resize(480, 260);
    // shownLines_ starts at the largest size_t, so this first Refresh always fills the list, and
    // it shows the window if the model is already visible.
    Refresh();
}

void ErrorCountWindow::closeEvent(QCloseEvent* event) {
    model_.Close();
    QWidget::closeEvent(event);
}

void ErrorCountWindow::Refresh() {
    if (model_.Visible() && !isVisible()) show();
    count_->setText(QString::fromStdString(model_.CountText()));
    if (model_.Lines().size() == shownLines_) return;
    shownLines_ = model_.Lines().size();
    ShowLines(list_, model_.Lines());
}

DebugLogWindow::DebugLogWindow(TraceList& trace, QWidget* parent)
    : QWidget(parent, Qt::Window), trace_(trace), text_(ReadOnlyMemo(this)) {
    setWindowTitle("VSM Debug Log");
    setObjectName("frmVsmDebugLog");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    resize(640, 300);
}

void DebugLogWindow::showEvent(QShowEvent* event) {
    ShowLines(text_, memo_.Lines());
    QWidget::showEvent(event);
}

void DebugLogWindow::Refresh() {
    // The lines are taken out of the trace, so they must go into memo_ even while hidden or they
    // would be lost; showEvent draws them later.
    const std::vector<std::string> lines = trace_.TakeWindowLines();
    if (lines.empty()) return;
    for (const auto& l : lines) memo_.Add(l);
    if (isVisible()) ShowLines(text_, memo_.Lines());
}

}  // namespace vsm
