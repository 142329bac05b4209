#pragma once

// The emulated instrument's example root, as scripts/example-root lays it out:
// the settings and calibration files with CR LF line ends, and the emulated
// modules' SROM tables. Tests that use it define VSM_EXAMPLES_DIR.

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/TestSupport.h"

namespace vsm::test {

// The file's lines with CR LF ends, whatever ends they had.
inline void CopyWithCrLf(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out << line << "\r\n";
    }
}

inline void LayOutExampleRoot(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    const fs::path examples = VSM_EXAMPLES_DIR;
    fs::create_directories(root / "VSM/System");
    fs::create_directories(root / "VSM/Calibration");
    fs::create_directories(root / "VSM/LogFiles");
    fs::create_directories(root / "VSM/Emulator");
    CopyWithCrLf(examples / "calibration/system/Vsm.ini", root / "VSM/System/Vsm.ini");
    for (const auto& e : fs::directory_iterator(examples / "calibration"))
        if (e.path().extension() == ".CFG")
            CopyWithCrLf(e.path(), root / "VSM/Calibration" / e.path().filename());
    for (const auto& e : fs::directory_iterator(examples / "srom"))
        fs::copy_file(e.path(), root / "VSM/Emulator" / e.path().filename(),
                      fs::copy_options::overwrite_existing);
}

}  // namespace vsm::test
