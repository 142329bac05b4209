#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vsm {

class ISdoAccess;

// A module's emergency texts: read from its table, and filled in with the
// arguments of an emergency record.
class EmergencyText {
  public:
    explicit EmergencyText(ISdoAccess& sdo) : sdo_(sdo) {}

    // The module's texts (entry k - 1 describes emergency k), each acknowledged
    // as read; a text that cannot be read stays empty. Host thread.
    int ReadEmergencyDescriptions(int node, std::vector<std::string>& lines);

    // Formats `text` with the arguments of its 8-byte record: only %d %i %u
    // %x %X %f %e %E %g %G (flags, width, precision; "l" dropped) and "%%"
    // are taken; one to four placeholders. Anything else, or no placeholder,
    // gives the text unchanged. Never reads past the record.
    static std::string Format(const std::string& text, const std::array<std::uint8_t, 8>& record);

  private:
    ISdoAccess& sdo_;
};

}  // namespace vsm
