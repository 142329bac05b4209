#pragma once

#include <QButtonGroup>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

#include "ui/ControlCenterPages.h"

namespace vsm {

class ControlCenterWindow;
class StatusLineView;

// The control center ("VSM [..]"): the model's pages as read-only texts and
// its buttons. Each button acts through the model and shows it again; the
// view keeps no state of its own.
class ControlCenterView : public QWidget {
  public:
    explicit ControlCenterView(ControlCenterWindow& model, QWidget* parent = nullptr);
    // Rereads every text and visibility from the model.
    void Refresh();
    // The page showing, as the help topics know it.
    CenterPage CurrentPage() const;
    QTabWidget* Tabs() const { return tabs_; }

  protected:
    // The option's main window only goes away with the option: closing it
    // minimizes it.
    void closeEvent(QCloseEvent* event) override;

  private:
    QPushButton* Button(const char* name, const char* text, void (ControlCenterWindow::*press)());
    QWidget* InstallPage();
    QWidget* DataFilePage();
    QWidget* SamplePage();
    QWidget* AdvancedPage();

    ControlCenterWindow& model_;
    QTabWidget* tabs_;
    QPlainTextEdit* install_ = nullptr;
    QLineEdit *path_ = nullptr, *datafile_ = nullptr, *title_ = nullptr;
    QLineEdit *material_ = nullptr, *comment_ = nullptr, *mass_ = nullptr, *volume_ = nullptr;
    QLineEdit *molWt_ = nullptr, *size_ = nullptr, *shape_ = nullptr;
    QButtonGroup* units_ = nullptr;
    QPushButton *ovenDiag_ = nullptr, *locate_ = nullptr;
    StatusLineView* status_ = nullptr;
};

}  // namespace vsm
