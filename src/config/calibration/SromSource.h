#pragma once

#include <string>
#include <vector>

namespace vsm {

// Which table of a module's SROM.
namespace SromDevice {
constexpr int Module = 1;
constexpr int Preamp = 2;  // the VSM module's preamplifier
constexpr int Head = 2;    // the motor module's head
}  // namespace SromDevice

// The modules' factory tables, as the CAN bus manager reads them. Host thread
// only (the calibration loads at start-up and in the install wizard).
class ISromSource {
  public:
    virtual ~ISromSource() = default;

    // ReadSromData: 0 with `lines` holding the table's NAME=VALUE lines (the
    // names are SECTION:KEY); otherwise the table could not be read, the
    // failure was reported by the reader, and `lines` is empty.
    virtual int ReadSromData(int node, int device, std::vector<std::string>& lines) = 0;
};

}  // namespace vsm
