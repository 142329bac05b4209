/*
 * Recognizes host hold-off commands by a case-insensitive "HOLDOFF" prefix and reads a "-" at
 * index 8 as a release.
 */
#include "controller/IControllerChannel.h"
#include "platform/NumberFormat.h"

namespace vsm {

bool IsHostHoldoff(const std::string& command, int& hold) {
    if (ToUpper(command.substr(0, 7)) != "HOLDOFF") return false;
    hold = command.size() > 8 && command[8] == '-' ? 0 : 1;
    return true;
}

}  // namespace vsm
