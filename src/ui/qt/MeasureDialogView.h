#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <vector>

#include "ui/MeasureDialog.h"

namespace vsm {

// "VSM Measurement": the measure dialog's controls bound to its model. Each
// button writes the controls into the model, acts through it and shows the
// model again; the view keeps no state of its own.
class MeasureDialogView : public QDialog {
  public:
    // The frequency and range lists follow the model's at each refresh.
    explicit MeasureDialogView(MeasureDialog& model, QWidget* parent = nullptr);
    // Shows the model's state (after results, a stop from the thread, units).
    void Refresh();

    QPushButton* StartButton() const { return start_; }
    QPushButton* PauseButton() const { return pause_; }

  private:
    void ToModel();

    MeasureDialog& model_;
    QTabWidget* tabs_;
    QRadioButton *continuous_, *single_, *touchdown_, *noCentering_;
    QRadioButton *sticky_, *always_, *fixed_;
    QLineEdit *duration_, *interval_, *dT_, *dH_, *dK_, *amplitude_;
    QComboBox *frequency_, *range_;
    QLabel *maxAccel_, *maxMoment_;
    QLabel *temperature_, *field_, *moment_, *stdErr_, *momentY_, *stdErrY_;
    QLabel *momentLabel_, *stdErrLabel_, *momentYLabel_, *stdErrYLabel_;
    std::vector<QLabel*> unitLabels_;
    QPushButton *start_, *pause_;
};

}  // namespace vsm
