/*
 * Turns the Vsm.ini settings file into SystemSettings. ReadSystemSettings loads the file through
 * the settings reader and fills each field from its key or a default. It also derives the
 * simulation flags, trace bits and calibration file names, and finally reports the keys nothing
 * read. The helpers around it create the folder layout and a default file, pre-scan the
 * advanced-graphics switch, and combine the host's simulation request. Others write back the
 * moment units or the coil serial with a date stamp.
 */
#include "config/SystemSettings.h"

#include <system_error>

#include "core/SimBit.h"
#include "platform/DateTime.h"
#include "platform/NumberFormat.h"
#include "platform/TextFile.h"

namespace vsm {

namespace fs = std::filesystem;

namespace {

// Callers pass upper-case text and upper-case words, so the test ignores case.
bool Contains(const std::string& upperText, const char* word) {
    return upperText.find(word) != std::string::npos;
}

// Word searches are containment tests on purpose: stored files rely on them
// ("FORC_DIAGRAM" also switches on "FORC").
int SimulationBits(const std::string& value) {
    const std::string v = ToUpper(value);
    int bits = 0;
    // Worked: "VSM, OVEN" sets VsmModule and OvenModule; text that names no word gives 0.
    if (Contains(v, "CRYX")) bits |= SimBit::Controller;
    if (Contains(v, "CAN")) bits |= SimBit::CanBus;
    if (Contains(v, "VSM")) bits |= SimBit::VsmModule;
    if (Contains(v, "MOTOR")) bits |= SimBit::MotorModule;
    if (Contains(v, "OVEN")) bits |= SimBit::OvenModule;
    return bits;
}

// A module forced live needs the bus live too.
int ForceOnMask(const std::string& value) {
    const std::string v = ToUpper(value);
    int mask = 0;
    if (Contains(v, "CAN")) mask |= SimBit::CanBus;
    if (Contains(v, "CRYX")) mask |= SimBit::Controller;
    // "VSM" alone gives CanBus | VsmModule, so forcing a module live also forces the bus live.
    if (Contains(v, "VSM")) mask |= SimBit::CanBus | SimBit::VsmModule;
    if (Contains(v, "MOTOR")) mask |= SimBit::CanBus | SimBit::MotorModule;
    if (Contains(v, "OVEN")) mask |= SimBit::CanBus | SimBit::OvenModule;
    return mask;
}

int TraceBits(const std::string& value) {
    static constexpr std::pair<const char*, int> words[] = {
        {"GPIB", 1},           {"VSM", 2},       {"MOTOR", 4},
        {"TOUCHDOWN", 8},      {"OVEN", 16},     {"HYSTERESIS", 32},
        {"LOCKIN", 64},        {"BENCHEX", 128}, {"FORC", 256},
        {"FORC_DIAGRAM", 512},
    };
    const std::string v = ToUpper(value);
    int bits = 0;
    // "FORC_DIAGRAM" matches both "FORC" and itself, giving 256 | 512 = 768; "VSM,MOTOR" gives 2 |
    // 4 = 6.
    for (const auto& [word, bit] : words)
        if (Contains(v, word)) bits |= bit;
    return bits;
}

fs::path CalibrationFile(const Paths& paths, const std::string& name) {
    return paths.Map("VSM\\Calibration\\" + name);
}

// An empty serial still forms a name, such as "VSM-.CFG".
void FormCalibrationPaths(const Paths& paths, const TSystemData& d, TCalibrationPaths& out) {
    out.VsmFile = CalibrationFile(paths, "VSM-" + d.InUseVSM + ".CFG");
    out.MotorFile = CalibrationFile(paths, "MOTOR-" + d.InUseMOTOR + ".CFG");
    out.PreampFile = CalibrationFile(paths, "PREAMP-" + d.InUsePreamp + ".CFG");
    out.OvenFile = CalibrationFile(paths, "OVEN-" + d.InUseOVEN + ".CFG");
    out.HeaterStickFile = CalibrationFile(paths, "HEATERSTICK.CFG");
    // Older coil sets have "COIL-" files; the current name wins when both exist.
    const fs::path vsmCoil = CalibrationFile(paths, "VSMCOIL-" + d.InUseCoil + ".CFG");
    const fs::path coil = CalibrationFile(paths, "COIL-" + d.InUseCoil + ".CFG");
    std::error_code ec;
    // A failed existence check counts as absent, so vsmCoil is used unless only the COIL- file is
    // found.
    out.CoilFile = !fs::exists(vsmCoil, ec) && fs::exists(coil, ec) ? coil : vsmCoil;
}

void AddDebugMenuItems(const SettingsEnvironment& env, SystemSettings& s) {
    // With no menu callback, nothing is added and nothing is reported.
    if (!env.addMenuItem) return;
    // A later reading must not add the items a second time; an item the
    // caller took over is no failure, its identifier comes later.
    bool failed = false;
    for (const auto& [id, text] : {std::pair{&s.MvsFieldMenuId, MvsFieldMenuText},
                                   std::pair{&s.MvsTempMenuId, MvsTempMenuText}}) {
        // An identifier already set by an earlier reading is kept.
        if (*id != 0) continue;
        const std::optional<std::int32_t> added = env.addMenuItem(text);
        if (!added) continue;
        *id = *added;
        // Only an identifier of 0 from the callback counts as a failure, and one warning covers
        // both items.
        failed = failed || *id == 0;
    }
    if (failed)
        env.status.ShowStatus(StatusLevel::Warning,
                              "Unable to add the Moment vs Field and Moment vs Temp menu items");
}

}  // namespace

fs::path SettingsFilePath(const Paths& paths) {
    return paths.Map("VSM\\System\\Vsm.ini");
}

// Built once on the first call and shared; callers get a reference.
const std::vector<std::string>& DefaultSettingsLines() {
    static const std::vector<std::string> lines = {
        "; VSM .INI file",
        "; ====================",
        "",
        "MOMENT UNITS=0 ; 0-emu 1-Am2",
        "",
        "; I/O config",
        "VSM CAN        =  8  ; CAN I/O address",
        "Motor CAN      = 10  ; CAN I/O address",
        ";OVEN CAN      = 12  ; CAN I/O address",
        "",
        "COIL SERIAL=xxx",
        "",
        ";OVEN SERIAL=xxx",
        ";OVEN TYPE=0",
        ";OVEN HTR TEST=0",
        ";PURGE CYCLES=1",
        ";PURGE VENT=15",
        ";PURGE PUMP=70",
        "",
        "USE PDOs = 0 ; performance, read moment as CAN I/O blocks",
    };
    return lines;
}

// Returns 1 when the folders cannot be made, 2 when the default file cannot be written, and 0
// otherwise. An existing Vsm.ini is never overwritten.
int CreateSettingsLayout(const Paths& paths, const SettingsReporter& report) {
    std::string error;
    if (!paths.EnsureLayout(&error)) {
        report.Report(BoxLevel::Error, "Unable to create the VSM folders: " + error);
        return 1;
    }
    const fs::path file = SettingsFilePath(paths);
    std::error_code ec;
    if (fs::exists(file, ec)) return 0;
    std::string content;
    // Lines end in CR LF, as WriteSettingValue writes them.
    for (const std::string& line : DefaultSettingsLines()) content += line + "\r\n";
    if (!WriteFileAtomically(file, content, &error)) {
        report.Report(BoxLevel::Error, "Unable to create the default Vsm.ini file: " + error);
        return 2;
    }
    return 0;
}

bool ReadAdvancedGraphics(const fs::path& settingsFile) {
    std::vector<std::string> lines;
    std::error_code ec;
    // A missing or unreadable file leaves advanced graphics on.
    if (!fs::exists(settingsFile, ec) || !ReadLines(settingsFile, lines, nullptr)) return true;
    for (const std::string& line : lines) {
        std::string packed;
        for (char c : line)
            if (c != ' ' && c != '\t') packed += c;
        // Spaces and tabs are dropped before the lower-case test, so "ADVANCED GRAPHICS = 0"
        // switches the feature off. A line starting with ';' never matches.
        if (ToLower(packed).starts_with("advancedgraphics=0")) return false;
    }
    return true;
}

int HostSimulationFlags(int bSimulate, Platform platformKind) {
    int flags = 0;
    // Bit 1 simulates everything, and bit 2 does too except for the controller on a Cryx platform.
    // So 2 there gives SimBit::All without Controller, while 3 gives All.
    if (bSimulate & 1) flags = SimBit::All;
    if (bSimulate & 2)
        flags |= platformKind == Platform::Cryx ? SimBit::All & ~SimBit::Controller : SimBit::All;
    return flags;
}

void PrepareSecondReading(TSystemData& data) {
    // InUseForce is set by a reading only when FORCE ON names a part, so it is cleared here to
    // keep an earlier value from lingering.
    data.MotorFault = 0;
    data.MotorEncoderAlarm = 0;
    data.InUseForce.clear();
    data.InUseMOTORHEAD = "Simulating";
}

std::string SettingsDateStamp(const Clock& clock) {
    return FormatDateTime(clock.WallNow());
}

int WriteMomentUnits(const fs::path& settingsFile, std::int32_t units, const Clock& clock,
                     const SettingsReporter& report) {
    // The reader drops everything from ';' on, so the comment and date stamp never reach uu_units.
    return WriteSettingValue(
        settingsFile, "MOMENT UNITS",
        std::to_string(units) + " ; 0-emu 1-Am2 -- modified " + SettingsDateStamp(clock), report);
}

int WriteCoilSerial(const fs::path& settingsFile, const std::string& serial, const Clock& clock,
                    const SettingsReporter& report) {
    return WriteSettingValue(settingsFile, "COIL SERIAL",
                             serial + " ; modified " + SettingsDateStamp(clock), report);
}

int ReadSystemSettings(const SettingsEnvironment& env, SystemSettings& settings) {
    const SettingsReporter report = env.Reporter();
    const fs::path file = SettingsFilePath(env.paths);
    TSystemData& d = settings.SystemData;

    SettingsList list;
    int result = LoadSettingsFile(file, list, report);
    // A file with no keys is treated like no file.
    if (result == SettingsLoad::Loaded && list.entries.empty()) result = SettingsLoad::EmptyPath;
    if (result != SettingsLoad::Loaded) {
        if (env.SimulationFlags & SimBit::Controller) {
            // A simulated system runs without a settings file; give it one.
            // A file with content (illegal lines were reported each) is never
            // rewritten from values not yet read.
            const bool noContent =
                result == SettingsLoad::EmptyPath || result == SettingsLoad::Missing;
            // This writes the current uu_units, taken before the file has been read.
            if (noContent) WriteMomentUnits(file, d.uu_units, env.clock, report);
            result = SettingsLoad::Loaded;
        } else {
            report.Report(BoxLevel::Error, "Illegal or missing VSM.INI file");
        }
    }

    // The reads below run whatever the result, so a missing file leaves every field at its
    // default.
    TMotorLimits& m = settings.Motor;
    ReadSettingString(list, "VSM SERIAL", d.InUseVSM, "");
    ReadSettingInteger(list, "VSM CAN", d.NodeVSM, 8);
    ReadSettingString(list, "MOTOR SERIAL", d.InUseMOTOR, "");
    ReadSettingInteger(list, "MOTOR CAN", d.NodeMOTOR, 10);
    ReadSettingInteger(list, "SHUTDOWN DELAY", m.ShutdownTime, 30);
    ReadSettingReal(list, "MAX SINK TEMPERATURE", m.SinkShutdownTemperature, 0);
    ReadSettingReal(list, "MAX BOARD TEMPERATURE", m.BoardShutdownTemperature, 0);
    double delaySeconds = 60;
    ReadSettingReal(list, "SHUTDOWN TEMPERATURE DELAY", delaySeconds, 60);
    // Seconds become milliseconds: 2.5 gives 2500, and a negative delay gives 0.
    m.ShutdownTemperatureDelay = delaySeconds < 0 ? 0 : delaySeconds * 1000;
    ReadSettingReal(list, "CUTOFF PRESSURE", m.CutoffPressure, 0.02);
    ReadSettingReal(list, "LOWEST PRESSURE", m.LowestPressure, 0.00001);
    ReadSettingReal(list, "MAX FOLLOW ERROR", m.MaxFollowError, 30);
    ReadSettingReal(list, "MIN FOLLOW ERROR", m.MinFollowError, 2);
    ReadSettingInteger(list, "ENABLE FOLLOW ERROR", m.EnableFollowError, 2);
    ReadSettingString(list, "OVEN SERIAL", d.InUseOVEN, "");
    ReadSettingInteger(list, "OVEN CAN", d.NodeOVEN, 12);
    ReadSettingInteger(list, "OVEN TYPE", settings.OvenType, 0);
    ReadSettingInteger(list, "OVEN HTR TEST", settings.OvenHeaterTest, 0);
    ReadSettingInteger(list, "BENCHEX CAN", d.NodeBENCHEX, 2);
    ReadSettingReal(list, "SIM TWO AXIS", d.TwoAxis, 0);
    ReadSettingString(list, "COIL SERIAL", d.InUseCoil, "");
    ReadSettingString(list, "PREAMP SERIAL", d.InUsePreamp, "");

    ReadSettingInteger(list, "MOMENT UNITS", d.uu_units, 0);
    // Only 0 (emu) and 1 (Am2) are kept, and 1 scales by 0.001.
    if (d.uu_units != 0 && d.uu_units != 1) d.uu_units = 0;
    d.emu_to_uu = d.uu_units == 1 ? 0.001 : 1.0;

    // The host's request, then the keys add parts, then "FORCE ON" takes
    // parts out; a simulated bus leaves no module live.
    int flags = env.SimulationFlags;
    std::string simulation;
    ReadSettingString(list, "SIMULATION", simulation, "");
    flags |= SimulationBits(simulation);
    std::string forceOn;
    ReadSettingString(list, "FORCE ON", forceOn, "");
    const int forced = ForceOnMask(forceOn);
    settings.ForcedLive = forced != 0;
    if (forced != 0) {
        // Worked: with host flags 0, SIMULATION=CAN and FORCE ON=VSM, flags are CanBus and forced
        // is CanBus|VsmModule, so flags become 0 and nothing is simulated. Without FORCE ON,
        // CanBus alone adds all three modules below.
        flags &= ~forced;
        d.InUseForce = forceOn;
    }
    if (flags & SimBit::CanBus)
        flags |= SimBit::VsmModule | SimBit::MotorModule | SimBit::OvenModule;
    settings.SimulationFlags = flags;

    ReadSettingInteger(list, "DEBUG MODE", d.DebugMode, 0);
    std::string trace;
    ReadSettingString(list, "TRACE", trace, "");
    d.TraceMode = TraceBits(trace);
    ReadSettingInteger(list, "AUTORESET", d.AutoReset, 1);
    // Each read with a default resets flag first, so one variable serves several keys.
    std::int32_t flag = 0;
    ReadSettingInteger(list, "SHOW LOCATE DIALOG", flag, 0);
    settings.ShowLocateButton = flag != 0;
    ReadSettingInteger(list, "SHOW DEBUG TAB", flag, 0);
    settings.ShowDebugTab = flag != 0;
    ReadSettingInteger(list, "MOTOR DIAG", d.ShowDiag, 0);
    ReadSettingReal(list, "DELTA TIME", d.DeltaTime, 10);
    ReadSettingReal(list, "DELTA TEMPERATURE", d.DeltaTemp, 10);
    ReadSettingReal(list, "DELTA FIELD", d.DeltaField, 0);
    double seconds = 60;
    ReadSettingReal(list, "MOTOR IDLE TIMEOUT", seconds, 60);
    // Seconds to milliseconds, without clamping.
    d.MotorIdleTimeout = seconds * 1000;
    ReadSettingReal(list, "FIELD HOLD TIMEOUT", d.FieldTimeout, 30);
    // Worked: 30 gives 30/1440 ≈ 0.0208.
    d.FieldTimeoutDays = d.FieldTimeout / 1440;
    ReadSettingReal(list, "MINIMUM SCAN FIELD", d.MinimumScanField, 2);
    ReadSettingInteger(list, "USE PDOS", d.UsePDOs, 0);
    // A simulated VSM module never uses PDOs, whatever the file says.
    if (flags & SimBit::VsmModule) d.UsePDOs = 0;
    // This read only marks the key as used, so it is not reported as a leftover.
    ReadSettingInteger(list, "ADVANCED GRAPHICS", flag, 0);  // the pre-scan decides
    ReadSettingInteger(list, "SIM PSU PDO", d.SimPsuPdo, 0);
    ReadSettingInteger(list, "FORC FILE FORMAT", d.ForcFileFormat, 0);
    if (d.ForcFileFormat != 0 && d.ForcFileFormat != 1) d.ForcFileFormat = 0;
    ReadSettingInteger(list, "FORC RECORD SATURATION", d.ForcDataAtSaturation, 0);
    ReadSettingInteger(list, "FORC RAW FILE", flag, 0);
    d.ForcRawFile = flag > 0;
    ReadSettingInteger(list, "PURGE CYCLES", d.EPS_Cycles, 5);
    ReadSettingReal(list, "PURGE VENT", d.EPS_VentTime, 15);
    ReadSettingReal(list, "PURGE PUMP", d.EPS_PumpTime, 60);
    std::string scanFrequency;
    ReadSettingString(list, "SCAN FREQUENCY", scanFrequency, "");
    // Only bit 0 of TestMode comes from the file, and the other bits keep their values. Any value
    // starting with y or Y sets it.
    d.TestMode &= ~1;
    if (!scanFrequency.empty() && (scanFrequency[0] == 'y' || scanFrequency[0] == 'Y'))
        d.TestMode |= 1;
    // Only set 0 gets a file name here.
    ReadSettingString(list, "DATA MAP", d.DataMapFile[0], "");
    ReadSettingInteger(list, "DEBUG", settings.DebugPrompt, 0);

    FormCalibrationPaths(env.paths, d, settings.Calibration);
    settings.LockCryxPosition = (flags & SimBit::VsmModule) != 0 && d.TwoAxis != 0;

    // Bit 2 asks for the debug menu items and is then cleared. So DEBUG MODE=2 leaves DebugMode at
    // 0 and, with no trace words, ShowDebugLog false.
    if (d.DebugMode & 2) {
        AddDebugMenuItems(env, settings);
        d.DebugMode &= ~2;
    }
    settings.ShowDebugLog = d.TraceMode > 0 || d.DebugMode > 0;

    // This must come after every read, because only entries that no read reached are still
    // pending.
    ReportLeftoverSettings(file, list, report);
    return result;
}

}  // namespace vsm
