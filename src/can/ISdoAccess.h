#pragma once

#include <array>
#include <cstdint>

namespace vsm {

// Raw SDO access to the modules, with the bus manager's trace and error lines;
// the module services reach the bus only through it. Any thread.
class ISdoAccess {
  public:
    virtual ~ISdoAccess() = default;
    // 0 or the library's code; `length` is 0 after a failure. `noerr` keeps a
    // failure out of the status lines, for callers that expect and report it
    // themselves. `abortCode`, when given, receives the abort code the
    // library filled in for a failure (the module's own refusal reason).
    virtual std::int16_t ReadSDO(int node, std::uint16_t index, std::uint8_t subindex,
                                 std::uint16_t& length, std::array<std::uint8_t, 256>& data,
                                 bool noerr = false, std::uint32_t* abortCode = nullptr) = 0;
    virtual std::int16_t WriteSDO(int node, std::uint16_t index, std::uint8_t subindex,
                                  std::uint16_t length, const std::uint8_t* data,
                                  bool noerr = false, std::uint32_t* abortCode = nullptr) = 0;
};

}  // namespace vsm
