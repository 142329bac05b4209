#include "option/ControllerLink.h"

#include "option/HostObject.h"
#include "option/OptionContext.h"
#include "platform/NumberFormat.h"
#include "platform/StatusSink.h"

namespace vsm {

bool IsHostHoldoff(const std::string& command, int& hold) {
    // Case-insensitive prefix test. For example, "holdoff -1" has '-' at index 8 and gives 0,
    // while "HOLDOFF" alone is too short for that test and gives 1.
    if (ToUpper(command.substr(0, 7)) != "HOLDOFF") return false;
    hold = command.size() > 8 && command[8] == '-' ? 0 : 1;
    return true;
}

PendingControllerChannel::PendingControllerChannel(OptionContext& ctx, HostObject& host,
                                                   StatusSink& status)
    : ctx_(ctx), host_(host), status_(status) {}

int PendingControllerChannel::SendCommand(const std::string& command, std::string& reply) {
    int hold = 0;
    // Only sequence run mode 2 routes hold-offs to the host; in other modes they fail like any
    // other command.
    if (ctx_.SequenceRunMode == 2 && IsHostHoldoff(command, hold)) {
        host_.SetHoldoffState(hold);
        reply.clear();
        return 0;
    }
    reply.clear();
    status_.ShowStatus(-2, "No controller channel: \"" + command + "\" not sent");
    return 1;
}

int PendingControllerChannel::ReadSystemStatus(int& temperature, int& field, int& chamber,
                                               int& fourth) {
    // The outputs are zeroed so callers that ignore the failure still read defined values.
    temperature = field = chamber = fourth = 0;
    return 1;
}

}  // namespace vsm
