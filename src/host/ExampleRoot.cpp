/*
 * Prepares a folder root for the emulated instrument. A root that has neither VSM/System/Vsm.ini
 * nor any .CFG calibration file is laid out from the examples folder. Settings and calibration
 * files are copied with CRLF line ends, and .srom files go into the emulator folder. A root with
 * settings but no calibration is left alone, with a message on how to get it laid out. An empty
 * string means the root is usable. Copy and folder failures throw std::runtime_error or a
 * filesystem error.
 */
#include "host/ExampleRoot.h"

#include <cctype>
#include <fstream>
#include <stdexcept>
#include <string>

#include "host/can/EmulatorFolder.h"

namespace vsm::host {
namespace fs = std::filesystem;

namespace {

void CopyWithCrLf(const fs::path& from, const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!in || !out)
        throw std::runtime_error("cannot copy " + from.string() + " to " + to.string());
    for (std::string line; std::getline(in, line);) {
        // A CR already present is stripped first so CRLF input does not become CR CR LF. A last
        // line without a newline also ends in CRLF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out << line << "\r\n";
    }
    if (!out) throw std::runtime_error("cannot write " + to.string());
}

bool HasCalibrationFile(const fs::path& folder) {
    std::error_code ec;
    // The error_code form makes a missing or unreadable folder count as having no calibration
    // instead of throwing. Extensions are compared upper-cased, so ".cfg" counts here too.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string ext = it->path().extension().string();
        for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (ext == ".CFG") return true;
    }
    return false;
}

}  // namespace

fs::path ExamplesFolder() {
    return VSM_EXAMPLES_DIR;
}

bool IsFreshRoot(const fs::path& root) {
    std::error_code ec;
    return !fs::exists(root / "VSM" / "System" / "Vsm.ini", ec) &&
           !HasCalibrationFile(root / "VSM" / "Calibration");
}

void LayOutExampleRoot(const fs::path& examples, const fs::path& root) {
    const fs::path calibration = examples / "calibration";
    for (const char* folder : {"VSM/System", "VSM/Calibration", "VSM/LogFiles", kEmulatorFolder}) {
        std::error_code ec;
        fs::create_directories(root / folder, ec);
        if (ec)
            throw std::runtime_error("cannot make " + (root / folder).string() + ": " +
                                     ec.message());
    }
    const fs::path settings = root / "VSM" / "System" / "Vsm.ini";
    // An existing Vsm.ini is kept, while calibration and .srom files are overwritten. Only
    // extensions that are exactly ".CFG" and ".srom" are copied.
    if (!fs::exists(settings)) CopyWithCrLf(calibration / "system" / "Vsm.ini", settings);
    for (const auto& entry : fs::directory_iterator(calibration))
        if (entry.path().extension() == ".CFG")
            CopyWithCrLf(entry.path(), root / "VSM" / "Calibration" / entry.path().filename());
    // This iterator throws if the examples have no srom folder.
    for (const auto& entry : fs::directory_iterator(examples / "srom"))
        if (entry.path().extension() == ".srom")
            fs::copy_file(entry.path(), root / kEmulatorFolder / entry.path().filename(),
                          fs::copy_options::overwrite_existing);
}

std::string PrepareEmulatedRoot(const fs::path& root) {
    if (IsFreshRoot(root)) {
        LayOutExampleRoot(ExamplesFolder(), root);
        return root.string() +
               " had no settings or calibration: laid out the emulated instrument there";
    }
    // The option's own template settings name no hardware, so the example
    // files would not be found beside them either.
    const fs::path settings = root / "VSM" / "System" / "Vsm.ini";
    if (!HasCalibrationFile(root / "VSM" / "Calibration"))
        return root.string() + " has settings but no calibration file: move " + settings.string() +
               " away and the next run lays out the emulated instrument there";
    // Settings and calibration are both present, so there is nothing to report.
    return {};
}

}  // namespace vsm::host
