/*
 * Registers under "VSM Control Center" in the message loop and turns calls from any thread into
 * messages. UpdateCenter sends, while the thresholds and macro state are posted. On the host
 * thread HandleMessage unpacks each message and passes it to the window's callbacks.
 */
#include "ui/ControlCenterMessages.h"

#include <array>
#include <string>

#include "platform/StatusSink.h"
#include "ui/WindowMessages.h"

namespace vsm {

namespace {
using Thresholds = std::array<double, 3>;
}  // namespace

ControlCenterMessages::ControlCenterMessages(ControlCenterMessagesInputs in)
    : in_(std::move(in)), handle_(in_.loop.RegisterWindow(*this, "VSM Control Center")) {}

ControlCenterMessages::~ControlCenterMessages() {
    in_.loop.UnregisterWindow(handle_);
}

void ControlCenterMessages::UpdateCenter(double center) {
    // Single precision, as the message carries it.
    in_.loop.Send(handle_,
                  Message{WindowMessage::LocatePosition, 0, 0, static_cast<float>(center)});
}

void ControlCenterMessages::AutoCenterUpdate(double deltaTime, double deltaTemperature,
                                             double deltaField) {
    in_.loop.Post(handle_, Message{WindowMessage::AutocenterUpdate, 0, 0,
                                   Thresholds{deltaTime, deltaTemperature, deltaField}});
}

void ControlCenterMessages::MacroState(int state) {
    in_.loop.Post(handle_, Message{WindowMessage::MacroState, state, 0, {}});
}

std::intptr_t ControlCenterMessages::HandleMessage(Message& m) {
    try {
        if (m.msg == WindowMessage::LocatePosition) {
            // The payload must be a float; any other type gives null, and the message is answered
            // 0 without calling changed.
            const auto* center = std::any_cast<float>(&m.payload);
            if (!center) return 0;
            if (in_.showCenter) in_.showCenter(*center);
        } else if (m.msg == WindowMessage::AutocenterUpdate) {
            const auto* t = std::any_cast<Thresholds>(&m.payload);
            if (!t) return 0;
            if (in_.showAutoCenter) in_.showAutoCenter((*t)[0], (*t)[1], (*t)[2]);
        } else if (m.msg == WindowMessage::MacroState) {
            // E.g. wParam 3 shows "macro state 3".
            in_.status.ShowStatus(StatusLevel::Info, "macro state " + std::to_string(m.wParam));
        } else {
            return 0;
        }
    } catch (...) {
        return 0;  // a bad message never disturbs the loop
    }
    // Runs only for a handled message, after its callback.
    if (in_.changed) in_.changed();
    return 1;
}

}  // namespace vsm
