/*
 * Maps a system-ready state to the text shown when a request is refused, and the host's executable
 * name to a platform kind number.
 */
#include "option/OptionContext.h"

#include "platform/NumberFormat.h"

namespace vsm {

const char* RefusalText(int systemReadyState) {
    switch (systemReadyState) {
        case 1: return "Software is initializing, please wait";
        case 2: return "VSM is not operational. Please correct the problem and re-start the Option";
        // Any other state gets no refusal text.
        default: return "";
    }
}

int PlatformKindFromExecutable(const std::string& executableName) {
    // Either separator: the host may report a Windows path.
    const auto slash = executableName.find_last_of("/\\");
    const std::string name =
        ToLower(slash == std::string::npos ? executableName : executableName.substr(slash + 1));
    // Matching ignores case and takes the name before the first ".exe". For example,
    // "C:\Bin\BenchEx.EXE" becomes "benchex" and gives 2. A name without ".exe" has an empty stem
    // and gives 0.
    const auto exe = name.find(".exe");
    const std::string stem = exe == std::string::npos ? std::string() : name.substr(0, exe);
    if (stem == "cryxtsl") return 1;
    if (stem == "benchex") return 2;
    if (stem == "glacient") return 3;
    return 0;
}

}  // namespace vsm
