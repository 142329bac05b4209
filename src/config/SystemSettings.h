#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/SettingsFile.h"
#include "core/Platform.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/Paths.h"
#include "platform/StatusSink.h"

namespace vsm {

constexpr int DataMapSets = 2;       // 0 interactive measurements, 1 sequences
constexpr int DataMapChannels = 30;  // channels 1 to 30

// One data-map channel: a CAN object written as an extra data column.
struct TDataMap {
    std::int32_t Node = 0;  // 0: the channel is off
    std::int32_t Index = 0;
    std::int32_t SubIndex = 0;
    std::int32_t DataType = 0;  // 1 S8 ... 10 HEX, see DataMapTypeNames
    std::string Description;
};

// The system settings and the run-time switches other subsystems set. Fields
// the settings file fills carry their defaults here; the rest start cleared.
// Plain data: read on the host thread before the workers start; each run-time
// switch has one writer (the thread that owns its device).
struct TSystemData {
    std::int32_t TraceMode = 0;
    std::int32_t DebugMode = 0;
    bool VsmCrossover = false;
    bool MotorCrossover = false;
    double TwoAxis = 0;
    std::int32_t AdcFirmware = 0;
    std::int32_t NodeVSM = 8;
    std::int32_t NodeMOTOR = 10;
    std::int32_t NodeOVEN = 12;
    std::int32_t NodeBENCHEX = 2;
    std::string InUseForce;
    std::string InUseVSM;
    std::string InUseMOTOR;
    std::string InUseMOTORHEAD;
    std::string InUseOVEN;
    std::string InUseCoil;
    std::string InUsePreamp;
    std::int32_t uu_units = 0;  // 0 emu, 1 A·m²
    double emu_to_uu = 1;
    std::int32_t TestMode = 0;
    std::int32_t AutoReset = 1;
    double DeltaTime = 10;
    double DeltaTemp = 10;
    double DeltaField = 0;
    std::int32_t UsePDOs = 0;
    std::int32_t PDOsEnabled = 0;
    std::int32_t ShowDiag = 0;
    double FieldTimeout = 30;  // minutes
    double FieldTimeoutDays = 30.0 / 1440.0;
    std::int32_t EPS_Cycles = 5;
    double EPS_VentTime = 15;         // seconds
    double EPS_PumpTime = 60;         // seconds
    double MotorIdleTimeout = 60000;  // milliseconds
    std::int32_t SimPsuPdo = 0;
    std::array<std::string, DataMapSets> DataMapFile{};
    std::array<bool, DataMapSets> DataMapping{};
    std::array<std::int32_t, DataMapSets> DataMapFlags{};
    // DataMap[set][n - 1] is channel n.
    std::array<std::array<TDataMap, DataMapChannels>, DataMapSets> DataMap{};
    std::int32_t MotorFault = 0;
    std::int32_t MotorEncoderAlarm = 0;
    std::int32_t FluxJumps = 0;
    bool ForcRawFile = false;
    std::int32_t ForcFileFormat = 0;
    std::int32_t ForcDataAtSaturation = 0;
    bool ForcHplateActive = false;
    double CryxTimeToVXtime = 0;
    std::int32_t TemperatureRedirect = 0;
    double MinimumScanField = 2;
};

// The motor limits the settings file gives; the integrator copies them into
// the motor calibration record, whose file may set them again.
struct TMotorLimits {
    std::int32_t ShutdownTime = 30;
    double SinkShutdownTemperature = 0;
    double BoardShutdownTemperature = 0;
    double ShutdownTemperatureDelay = 60000;  // milliseconds
    double CutoffPressure = 0.02;
    double LowestPressure = 0.00001;
    double MaxFollowError = 30;
    double MinFollowError = 2;
    std::int32_t EnableFollowError = 2;
};

// The calibration files named by the serials, in "VSM\Calibration\".
struct TCalibrationPaths {
    std::filesystem::path VsmFile;
    std::filesystem::path MotorFile;
    std::filesystem::path PreampFile;
    std::filesystem::path OvenFile;
    std::filesystem::path HeaterStickFile;
    std::filesystem::path CoilFile;
};

// Everything a reading of the settings sets. The option keeps one for its
// whole life and passes it to every reading: the second reading wins, and the
// run-time switches and menu identifiers survive it.
struct SystemSettings {
    TSystemData SystemData;
    // Bit 0 controller, 1 CAN bus, 2 VSM module, 3 motor module, 4 oven
    // module: a set bit means simulated.
    int SimulationFlags = 0;
    // "FORCE ON" named a part: the option runs with forced-live parts.
    bool ForcedLive = false;
    std::int32_t OvenType = 0;
    std::int32_t OvenHeaterTest = 0;
    std::int32_t DebugPrompt = 0;
    TMotorLimits Motor;
    bool ShowLocateButton = false;  // btnLocate
    bool ShowDebugTab = false;      // tabDebug
    bool ShowDebugLog = false;      // TraceMode or DebugMode set
    // The simulated VSM module runs two-axis: the "CRYX Position" data item
    // is switched on and locked.
    bool LockCryxPosition = false;
    TCalibrationPaths Calibration;
    // Identifiers the host gave the two debug menu items; 0 while absent.
    std::int32_t MvsFieldMenuId = 0;
    std::int32_t MvsTempMenuId = 0;
};

// What a reading needs from the option. Host thread only.
struct SettingsEnvironment {
    Platform platformKind = Platform::Unknown;
    int SimulationFlags = 0;  // as the host's request and the start-up left them
    const Paths& paths;
    const Clock& clock;  // the date stamp of a rewritten "MOMENT UNITS"
    StatusSink& status;
    IMessageBoxes& boxes;
    // Adds a host menu item (text: menu, comma, item) and returns its
    // identifier (0: not added). nullopt when the caller takes the item over
    // and adds it itself later. Empty while the host's menus are not
    // available yet: the items are then added at a later reading.
    std::function<std::optional<std::int32_t>(const std::string& menuText)> addMenuItem;

    SettingsReporter Reporter() const { return {status, boxes}; }
};

// The menu items the reader adds.
inline constexpr const char* MvsFieldMenuText = "&Measure,VSM Moment vs &Field...";
inline constexpr const char* MvsTempMenuText = "&Measure,VSM &Moment vs &Temp...";

// "VSM\System\Vsm.ini" under the root.
std::filesystem::path SettingsFilePath(const Paths& paths);

// The 20 lines of a new settings file.
const std::vector<std::string>& DefaultSettingsLines();

// Creates the option's folders and, when the settings file is missing, writes
// the default one (CR LF). 0 on success; a failure is reported (status line
// and message box) and returns non-zero.
int CreateSettingsLayout(const Paths& paths, const SettingsReporter& report);

// The pre-scan of the settings file: false only when a line, lowered and
// stripped of blanks, begins with "advancedgraphics=0".
bool ReadAdvancedGraphics(const std::filesystem::path& settingsFile);

// The simulation flags of the host's request: bit 0 simulates everything;
// bit 1 everything but the controller on platform 1, everything elsewhere.
int HostSimulationFlags(int bSimulate, Platform platformKind);

// The resets just before the hardware initialization's reading.
void PrepareSecondReading(TSystemData& data);

// Reads "Vsm.ini" into `settings`: every key with its default, the simulation
// flags, trace and debug bits, the debug menu items and the calibration
// paths, then reports the leftover keys. 0 when the file loaded cleanly (or,
// with the controller simulated, was missing or empty); otherwise the load
// result, after "Illegal or missing VSM.INI file" was reported.
int ReadSystemSettings(const SettingsEnvironment& env, SystemSettings& settings);

// The wall clock's local date and time for "-- modified" stamps, as the
// status lines show it: "MM/DD/YYYY HH:MM:SS".
std::string SettingsDateStamp(const Clock& clock);

// The two keys the option writes back: "MOMENT UNITS" (control center) and
// "COIL SERIAL" (install wizard), each with its comment and date stamp.
int WriteMomentUnits(const std::filesystem::path& settingsFile, std::int32_t units,
                     const Clock& clock, const SettingsReporter& report);
int WriteCoilSerial(const std::filesystem::path& settingsFile, const std::string& serial,
                    const Clock& clock, const SettingsReporter& report);

}  // namespace vsm
