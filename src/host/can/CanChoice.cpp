#include "host/can/CanChoice.h"

namespace vsm::host {

std::optional<std::string>& CanChoice() {
    static std::optional<std::string> choice;  // filled once by the command-line parser
    return choice;
}

}  // namespace vsm::host
