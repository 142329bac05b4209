#pragma once

#include <QWidget>

#include "platform/MessageBoxes.h"

namespace vsm {

// The option's task-modal message box as a Qt box, on the GUI thread; a
// caller on another thread waits for the operator's answer.
class QtMessageBoxes final : public IMessageBoxes {
  public:
    explicit QtMessageBoxes(QWidget* parent) : parent_(parent) {}
    int ShowMessageBox(int level, const std::string& text, BoxButtons buttons) override;

  private:
    int ShowHere(int level, const std::string& text, BoxButtons buttons);
    QWidget* parent_;
};

}  // namespace vsm
