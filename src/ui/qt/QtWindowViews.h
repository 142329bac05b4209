#pragma once

#include <QWidget>
#include <memory>

#include "ui/WindowViews.h"

namespace vsm {

class MeasureDialogView;

// The option's windows as Qt views, parented to the host's main window.
class QtWindowViews final : public IWindowViews {
  public:
    explicit QtWindowViews(QWidget* parent) : parent_(parent) {}
    ~QtWindowViews() override;
    void ShowMeasureDialog(MeasureDialog& dialog) override;
    void MeasureDialogChanged() override;
    MeasureDialogView* MeasureView() const { return measure_; }

  private:
    QWidget* parent_;
    MeasureDialogView* measure_ = nullptr;  // owned by the parent once made
    MeasureDialog* measureModel_ = nullptr;
};

}  // namespace vsm
