/*
 * Carries IMeasureDisplay calls from the measurement thread to the host thread through the message
 * loop. ShowRunning and DisplayResults are posted and return at once. StopMeasuring is sent and
 * waits for the handler. HandleMessage forwards each message to the dialog and then calls the
 * refresh callback.
 */
#include "ui/MeasureDialogWindow.h"

#include "measure/MeasurementRecords.h"
#include "ui/MeasureDialog.h"
#include "ui/WindowMessages.h"

namespace vsm {

namespace {
// The dialog's own message for a sequence run's start (no message of its own
// in the message table: above the option's range).
constexpr std::uint32_t kShowRunning = 0x4F0;
}  // namespace

// `handle_` is declared last, so the window registers only after the loop, dialog and callback
// members are set.
MeasureDialogWindow::MeasureDialogWindow(MessageLoop& loop, MeasureDialog& dialog,
                                         std::function<void()> changed)
    : loop_(loop),
      dialog_(dialog),
      changed_(std::move(changed)),
      handle_(loop.RegisterWindow(*this, "VSM Measurement")) {}

MeasureDialogWindow::~MeasureDialogWindow() {
    loop_.UnregisterWindow(handle_);
}

void MeasureDialogWindow::ShowRunning() {
    loop_.Post(handle_, Message{kShowRunning, 0, 0, {}});
}

void MeasureDialogWindow::StopMeasuring(int mode) {
    loop_.Send(handle_, Message{WindowMessage::StopMeasure, mode, 0, {}});
}

void MeasureDialogWindow::DisplayResults(const TVsmMeasurement& measurement) {
    loop_.Post(handle_, Message{WindowMessage::DisplayResults, 0, 0, measurement});
}

std::intptr_t MeasureDialogWindow::HandleMessage(Message& m) {
    try {
        if (m.msg == WindowMessage::StopMeasure) {
            dialog_.StopMeasure(static_cast<int>(m.wParam));
        } else if (m.msg == WindowMessage::DisplayResults) {
            // The pointer form of any_cast yields null for a payload of another type, which is
            // answered with 0.
            const auto* record = std::any_cast<TVsmMeasurement>(&m.payload);
            if (!record) return 0;
            dialog_.DisplayResults(*record);
        } else if (m.msg == kShowRunning) {
            dialog_.ShowRunning();
        } else {
            return 0;
        }
    } catch (...) {
        // Unhandled and failed messages skip the refresh callback and answer 0; handled ones
        // answer 1.
        return 0;  // a bad message never disturbs the loop
    }
    if (changed_) changed_();
    return 1;
}

}  // namespace vsm
