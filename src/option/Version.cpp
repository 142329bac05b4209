/*
 * Supplies the compiled-in file version and splits it into release and build text.
 */
#include "option/Version.h"

namespace vsm {

const char* OptionFileVersion() {
    return VSM_FILE_VERSION;
}

std::string OptionVersionText(const std::string& fileVersion) {
    const auto dot = fileVersion.rfind('.');
    if (dot == std::string::npos)
        return "Release  Build " + (fileVersion.empty() ? std::string() : fileVersion.substr(1));
    return "Release " + fileVersion.substr(0, dot) + " Build " + fileVersion.substr(dot + 1);
}

}  // namespace vsm
