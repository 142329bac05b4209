#include "ui/qt/QtWindowViews.h"

#include "ui/MeasureDialog.h"
#include "ui/qt/MeasureDialogView.h"

namespace vsm {

QtWindowViews::~QtWindowViews() {
    if (measure_ && !measure_->parent()) delete measure_;
}

void QtWindowViews::ShowMeasureDialog(MeasureDialog& dialog) {
    if (measure_ && measureModel_ != &dialog) {
        delete measure_;
        measure_ = nullptr;
    }
    if (!measure_) {
        measure_ = new MeasureDialogView(dialog, dialog.frequencyItems, dialog.rangeItems, parent_);
        measureModel_ = &dialog;
    }
    measure_->Refresh();
    measure_->show();
    measure_->raise();
}

void QtWindowViews::MeasureDialogChanged() {
    if (measure_) measure_->Refresh();
}

}  // namespace vsm
