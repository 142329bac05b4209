/*
 * Prefixes a bus-manager status line according to its level and passes it to the status sink with
 * the same level.
 */
#include "can/CanStatus.h"

#include "platform/StatusSink.h"

namespace vsm {

void ShowCanStatus(StatusSink& status, int level, const std::string& text) {
    std::string line = text;
    if (level > 1)
        line = "CAN I/O Error, " + text;
    else if (level != 0)
        line = "CAN I/O Warning, " + text;
    status.ShowStatus(level, line);
}

}  // namespace vsm
