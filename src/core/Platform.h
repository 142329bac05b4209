#pragma once

#include <cstdint>
#include <string>

namespace vsm {

// The host instrument platform the option runs on; the values are the
// system's platform kinds.
enum class Platform { Unknown = 0, Cryx = 1, Benchex = 2, Glacient = 3 };

constexpr int PlatformKindNumber(Platform p) {
    return static_cast<int>(p);
}

// Benchex and Glacient hosts take controller commands as automation calls.
constexpr bool IsAutomationHost(Platform p) {
    return p == Platform::Benchex || p == Platform::Glacient;
}

// From the host executable's file name: "cryxtsl", "benchex" or "glacient"
// before the first ".exe" (any case, any folder); else Unknown.
Platform PlatformFromExecutable(const std::string& executableName);

// The data-item flags new sequence commands start with and every run adds:
// items 0, 1, 2, 15 and 21 on Cryx, item 21 elsewhere.
std::int32_t DefaultDataFlags(Platform p);

}  // namespace vsm
