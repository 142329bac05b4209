/*
 * Drives the centering window from a host message: show, choose method, set location, Start,
 * close.
 */
#include "ui/CenteringWindowTarget.h"

#include <string>

#include "core/NoValue.h"
#include "core/RunState.h"
#include "ui/CenteringWindow.h"

namespace vsm {

std::intptr_t CenteringWindowTarget::HandleMessage(Message& m) {
    if (m.msg != kCenterSampleMessage) return 0;
    CenteringWindow& w = window_();
    w.Show();
    w.ChooseMethod(static_cast<int>(m.wParam));
    if (const auto* location = std::any_cast<std::string>(&m.payload)) w.SetLocationText(*location);
    w.Start();
    w.Close();
    // 1 whenever SampleLocation holds a value, which may be an earlier center.
    return run_.SampleLocation.load() != NO_VALUE ? 1 : 0;
}

}  // namespace vsm
