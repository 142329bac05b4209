/*
 * Formats a wall time as local time to the second; the classic locale keeps digits and separators
 * independent of the user's locale.
 */
#include "platform/DateTime.h"

#include <ctime>
#include <iomanip>
#include <sstream>

namespace vsm {

std::string FormatDateTime(WallTime t) {
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&secs, &local);
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::put_time(&local, "%m/%d/%Y %H:%M:%S");
    return out.str();
}

}  // namespace vsm
