#pragma once

#include <QDialog>
#include <QLineEdit>
#include <string>

namespace vsm {

// "VSM Datafile Title": the title of a new data file.
class DatafileTitleDialog : public QDialog {
  public:
    explicit DatafileTitleDialog(QWidget* parent = nullptr);
    std::string Title() const;
    QLineEdit* TitleEdit() const { return title_; }

  private:
    QLineEdit* title_;
};

}  // namespace vsm
