#pragma once

#include <QDialog>
#include <QLineEdit>

#include "measure/MeasurementRecords.h"

namespace vsm {

// "VSM Sample Properties": the seven descriptive texts of the sample,
// prefilled; the description's other fields pass through unchanged.
class SamplePropertiesDialog : public QDialog {
  public:
    explicit SamplePropertiesDialog(const TSampleDescription& current, QWidget* parent = nullptr);
    TSampleDescription Sample() const;

  private:
    TSampleDescription current_;
    QLineEdit *material_, *comment_, *mass_, *volume_, *molWt_, *size_, *shape_;
};

}  // namespace vsm
