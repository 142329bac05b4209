#pragma once

#include <functional>

#include "measure/MeasureSeams.h"
#include "platform/MessageLoop.h"

namespace vsm {

class MeasureDialog;

// The measure dialog as the measurement thread reaches it: every call crosses
// to the host thread through the message loop. Results travel as a copy of
// the record in the message, so no lock guards the display; a stop is sent
// and waited for, as the dialog's buttons must be up before the thread goes
// on. Made and destroyed on the host thread; the IMeasureDisplay calls come
// from any thread.
class MeasureDialogWindow final : public MessageTarget, public IMeasureDisplay {
  public:
    // `changed`: the model changed, the view refreshes (host thread).
    MeasureDialogWindow(MessageLoop& loop, MeasureDialog& dialog,
                        std::function<void()> changed = {});
    ~MeasureDialogWindow() override;
    MeasureDialogWindow(const MeasureDialogWindow&) = delete;
    MeasureDialogWindow& operator=(const MeasureDialogWindow&) = delete;

    void ShowRunning() override;
    void StopMeasuring(int mode) override;
    void DisplayResults(const TVsmMeasurement& measurement) override;

    std::intptr_t HandleMessage(Message& m) override;
    WindowHandle Handle() const { return handle_; }

  private:
    MessageLoop& loop_;
    MeasureDialog& dialog_;
    std::function<void()> changed_;
    WindowHandle handle_;
};

}  // namespace vsm
