#pragma once

namespace vsm {

class MeasureDialog;

// The views a host with a screen gives the option's window logic: the option
// keeps the logic, the host shows it. A host without a screen gives none.
// Host thread.
class IWindowViews {
  public:
    virtual ~IWindowViews() = default;
    // Shows the measure dialog's view of `dialog`, made at the first call.
    virtual void ShowMeasureDialog(MeasureDialog& dialog) = 0;
    // The dialog's model changed (results, a stop from the thread): shown again.
    virtual void MeasureDialogChanged() = 0;
};

}  // namespace vsm
