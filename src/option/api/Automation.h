#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "option/api/HResult.h"

namespace vsm {

// A late-bound argument or result: empty, 32-bit integer, double or text.
using Variant = std::variant<std::monostate, std::int32_t, double, std::string>;

// An automation object called by method name. Arguments are passed by
// reference: the object writes its "out" values back into `args`. A method the
// object lacks fails with E_UnknownName; one that raises fails with
// E_Exception and the message in `error`.
class IAutomation {
  public:
    virtual ~IAutomation() = default;
    virtual HResult Invoke(std::string_view method, std::span<Variant> args, Variant& result,
                           std::string& error) = 0;
};

}  // namespace vsm
