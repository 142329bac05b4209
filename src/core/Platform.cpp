/*
 * Derives the Platform from the host executable's name and gives each platform its default
 * data-item flags.
 */
#include "core/Platform.h"

#include <algorithm>
#include <cctype>

namespace vsm {

Platform PlatformFromExecutable(const std::string& executableName) {
    // Either separator: the host may report a Windows path.
    const auto slash = executableName.find_last_of("/\\");
    std::string name =
        slash == std::string::npos ? executableName : executableName.substr(slash + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The first ".exe" decides the stem, so "benchex.exe.bak" is still Benchex.
    const auto exe = name.find(".exe");
    if (exe == std::string::npos) return Platform::Unknown;
    const std::string stem = name.substr(0, exe);
    if (stem == "cryxtsl") return Platform::Cryx;
    if (stem == "benchex") return Platform::Benchex;
    if (stem == "glacient") return Platform::Glacient;
    return Platform::Unknown;
}

std::int32_t DefaultDataFlags(Platform p) {
    // 0x208007 sets bits 0, 1, 2, 15 and 21, and 0x200000 sets bit 21 alone.
    return p == Platform::Cryx ? 0x208007 : 0x200000;
}

}  // namespace vsm
