// Every calibration file kind. The first byte picks the kind (VSM module with
// its preamplifier, motor, oven, heater stick, coil set) and the platform;
// the rest is the file, and after a NUL byte the module's SROM table lines.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/calibration/Calibration.h"
#include "fuzz/FuzzSupport.h"
#include "platform/MessageBoxes.h"
#include "platform/StatusSink.h"

namespace {

// Splits on '\n' and keeps no trailing empty line: "a\nb" gives {"a", "b"}, "a\n" gives {"a"} and
// empty text gives no lines. A '\r' stays part of its line.
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vsm;
    if (size < 1) return 0;
    // One byte picks both kind and platform: 20 gives kind 20 % 6 = 2 (oven) and platform 1 + (20
    // / 6) % 3 = 1, so the platform value is always 1 to 3.
    const int kind = data[0] % 6;
    const auto platform = static_cast<Platform>(1 + (data[0] / 6) % 3);
    std::string_view file = fuzz::AsText(data + 1, size - 1);
    std::vector<std::string> srom;
    // Without a NUL the whole rest is the file and the SROM list stays empty.
    if (const std::size_t nul = file.find('\0'); nul != std::string_view::npos) {
        srom = Lines(file.substr(nul + 1));
        file = file.substr(0, nul);
    }

    const auto dir = fuzz::ScratchDir() / "calibration";
    SystemSettings settings;
    TCalibrationPaths& p = settings.Calibration;
    p.VsmFile = dir / "VSM-V1.CFG";
    p.PreampFile = dir / "PREAMP-P1.CFG";
    p.MotorFile = dir / "MOTOR-M1.CFG";
    p.OvenFile = dir / "OVEN-O1.CFG";
    p.HeaterStickFile = dir / "HEATERSTICK.CFG";
    p.CoilFile = dir / "VSMCOIL-C1.CFG";
    const std::filesystem::path* const files[] = {&p.VsmFile,  &p.MotorFile,       &p.OvenFile,
                                                  &p.OvenFile, &p.HeaterStickFile, &p.CoilFile};
    // Kind 3 is the preamplifier, read with the VSM module.
    const std::filesystem::path& target = kind == 3 ? p.PreampFile : *files[kind];
    // Every calibration file is removed before the target is written, so the loader sees only this
    // input's file and never one left in the shared scratch folder by an earlier input.
    for (const auto* f : files) std::filesystem::remove(*f);
    std::filesystem::remove(p.PreampFile);
    fuzz::WriteFile(target, file);

    StatusSink status;
    HeadlessMessageBoxes boxes;
    const CalibrationEnvironment env{platform, 0, status, boxes};
    TCalibrationRecords cal;
    switch (kind) {
        case 0:
        case 3:
            // The same SROM lines are passed for both SROM arguments of the VSM and motor loaders.
            LoadVsmCalibration(env, srom, srom, settings, cal);
            break;
        case 1:
            LoadMotorCalibration(env, srom, srom, settings, cal);
            break;
        case 2:
            LoadOvenCalibration(env, srom, settings, cal);
            break;
        case 4:
            LoadHeaterStick(env, settings, cal);
            break;
        default:
            // Kind 5 is the only kind whose loader is also handed the file path directly.
            LoadCoilCalibration(env, p.CoilFile, settings, cal);
            break;
    }
    // Both listings run on whatever was loaded, so partly filled records reach the listing code
    // too.
    SromList(srom);
    ListCalibration(cal);
    return 0;
}
