#pragma once

#include <QLabel>

namespace vsm {

class StatusLine;

// The control center's status line: a sunken label in the model's caption
// and colours.
class StatusLineView : public QLabel {
  public:
    explicit StatusLineView(const StatusLine& model, QWidget* parent = nullptr);
    void Refresh();

  private:
    const StatusLine& model_;
};

}  // namespace vsm
