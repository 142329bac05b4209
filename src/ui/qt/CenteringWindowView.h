#pragma once

#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

namespace vsm {

class CenteringWindow;

// "VSM Center Sample": the centering method, its location and the automatic
// touchdown centering over the model. Each action writes the edits into the
// model, acts through it and shows it again.
class CenteringWindowView : public QWidget {
  public:
    explicit CenteringWindowView(CenteringWindow& model, QWidget* parent = nullptr);
    void Refresh();
    QPushButton* StartButton() const { return start_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    // Runs an action; a refused value takes the focus afterwards.
    template <class Action>
    void Act(Action action);
    void DeltasToModel();

    CenteringWindow& model_;
    QButtonGroup* methods_;
    QLineEdit* location_;
    QPushButton* start_;
    QRadioButton *enable_, *disable_;
    QLineEdit *deltaTime_, *deltaTemperature_, *deltaField_;
    bool acting_ = false;
};

}  // namespace vsm
