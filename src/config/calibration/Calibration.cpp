/*
 * Fills the calibration records for the VSM module, preamp, motor, oven, heater stick and coil,
 * and some fields of the system settings. Each loader turns raw SROM lines ("key=value") into a
 * settings list with SromList and wraps that list, and the calibration file named in
 * settings.Calibration, in a Source. It then reads every key from the SROM with its default and
 * lets the file override it, and finally reports the file's unread keys. A file is loaded only
 * while its device is live; otherwise the defaults and any SROM values stand.
 * LoadStartupCalibration sets the order: motor limits, motor, VSM with preamp, oven and heater
 * stick when an oven is configured, and coil last. It adds up the loaders' results, and the
 * loaders write the InUse serials, TwoAxis and LockCryxPosition as they go.
 */
#include "config/calibration/Calibration.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/GainRange.h"
#include "platform/CommaText.h"
#include "platform/NumberFormat.h"

namespace vsm {

namespace fs = std::filesystem;

namespace {

// Every roll field of the VSM and preamp records gets this value after reading, so neither an SROM
// nor a file can change it.
constexpr double FixedRoll = 1e8;
// Written into the VSM record's rerange timeout on every load, whatever the sources hold.
constexpr double RerangeTimeoutMs = 5000;
// Used by TakeFrequencies when no allowed frequency above 0 converts.
constexpr double DefaultFrequencyHz = 40;

// One list the loaders read from: an SROM table or a calibration file. The
// reads follow the settings reader (an empty value leaves the target; the
// key counts as read), and a value that is not a number is reported instead
// of being dropped without a word.
class Source {
  public:
    // Holds references to the list and the reporter, so both must outlive the Source. The name
    // prefixes each "Illegal number" status line, so the user can tell which SROM or file held the
    // bad value.
    Source(SettingsList& list, std::string name, const SettingsReporter& report)
        : list_(list), name_(std::move(name)), report_(report) {}

    // An absent or blank key leaves the target unchanged. This lets a file read after the SROM
    // override only the keys it really has.
    void Text(std::string_view key, std::string& target) {
        if (const SettingsEntry* e = Find(key)) target = e->value;
    }
    // The default goes in first and a present value then replaces it. An absent or blank key
    // therefore yields the default and never a stale value from an earlier load.
    void Text(std::string_view key, std::string& target, const std::string& defaultValue) {
        target = defaultValue;
        Text(key, target);
    }
    // A value that does not convert leaves the target unchanged; OptionalReal has already reported
    // it.
    void Real(std::string_view key, double& target) {
        if (const auto v = OptionalReal(key)) target = *v;
    }
    void Real(std::string_view key, double& target, double defaultValue) {
        target = defaultValue;
        Real(key, target);
    }
    // Same layering as Real, but parsed with ParseSettingInteger; a failed parse is reported and
    // keeps the target.
    void Int(std::string_view key, std::int32_t& target) {
        const SettingsEntry* e = Find(key);
        if (!e) return;
        if (const auto v = ParseSettingInteger(e->value))
            target = *v;
        else
            Bad(*e);
    }
    void Int(std::string_view key, std::int32_t& target, std::int32_t defaultValue) {
        target = defaultValue;
        Int(key, target);
    }
    // The number under `key`, when there is one that converts.
    std::optional<double> OptionalReal(std::string_view key) {
        const SettingsEntry* e = Find(key);
        if (!e) return std::nullopt;
        const auto v = ParseDouble(e->value);
        if (!v) Bad(*e);
        return v;
    }

  private:
    // The entry under `key` with a non-empty value, marked as read.
    const SettingsEntry* Find(std::string_view key) {
        // An empty list, as from a simulated device or a failed SROM read, finds nothing, so every
        // read falls back to its default or keeps its target.
        if (list_.entries.empty()) return nullptr;
        const int i = FindSettingsKey(list_, key);
        if (i < 0) return nullptr;
        const SettingsEntry& e = list_.entries[static_cast<std::size_t>(i)];
        // A key with an empty value ("KEY=") counts as absent, so a blank file entry cannot wipe
        // out an SROM value.
        return e.value.empty() ? nullptr : &e;
    }
    void Bad(const SettingsEntry& e) {
        // Status line only, with no message box; the target keeps its earlier value.
        report_.Status(name_ + " Illegal number, value ignored: " + e.Text());
    }

    SettingsList& list_;
    std::string name_;
    const SettingsReporter& report_;
};

// The bare file name is the Source name, so status lines name the file without its folder.
std::string FileName(const fs::path& file) {
    return file.filename().string();
}

// Load results above "missing" are illegal or unreadable files.
bool Illegal(int loadResult) {
    // A missing calibration file therefore counts as no error: its fields fall back to SROM values
    // and defaults.
    return loadResult > SettingsLoad::Missing;
}

void ErrorBox(const CalibrationEnvironment& env, const std::string& text) {
    env.boxes.ShowMessageBox(BoxLevel::Error, text, BoxButtons::Ok);
}

// Ten to the power i by repeated multiplication, for example Decade(3) = 1000. Any i of 0 or less
// gives 1.
double Decade(int i) {
    double d = 1;
    for (int k = 0; k < i; ++k) d *= 10;
    return d;
}

// Allowed frequencies: up to five items that convert; the default is the
// first of them above 0 (a zero or negative frequency cannot drive the motor).
void TakeFrequencies(TVsmCalibration& v, TMotorCalibration& motor,
                     std::vector<std::string>& allowed) {
    // The cap of five counts converted items, zero and negatives included; items that do not
    // convert are skipped without counting. For example, "40,0,abc,80,-5,120,200" takes 40, 0, 80,
    // -5 and 120, which leaves allowed = 40, 80, 120 and a default of 40. The 200 is never
    // reached.
    std::vector<double> taken;
    for (const std::string& item : SplitCommaText(v.sAllowedFrequencies)) {
        if (taken.size() == 5) break;
        if (const auto f = ParseDouble(Trim(item))) taken.push_back(*f);
    }
    // Cleared first, so the list of an earlier reading does not survive.
    allowed.clear();
    v.DefaultFrequency = 0;
    for (double f : taken) {
        if (f <= 0) continue;
        if (v.DefaultFrequency == 0) v.DefaultFrequency = f;
        allowed.push_back(FormatGeneral(f));
    }
    // With no positive frequency the default is 40 Hz and the allowed list stays empty.
    if (v.DefaultFrequency == 0) v.DefaultFrequency = DefaultFrequencyHz;
    // LoadMotorCalibration may overwrite this later from the head's or the file's
    // DEFAULTS:FREQ_DEF, but only when it runs after this call.
    motor.MeasureFrequency = v.DefaultFrequency;
}

// Sets result to 1 when the preamp file is illegal; it never clears result, so the caller must
// pass it in as 0.
void LoadPreamp(const CalibrationEnvironment& env, const std::vector<std::string>& SromDataPreamp,
                SystemSettings& settings, TCalibrationRecords& cal, int& result) {
    const SettingsReporter report = env.Reporter();
    TSystemData& d = settings.SystemData;
    TPreampCalibration& p = cal.Preamp;
    const fs::path& path = settings.Calibration.PreampFile;

    // With the module simulated the preamp table is empty, and every field takes its default.
    SettingsList sromList = SromList(SromDataPreamp);
    SettingsList fileList;
    // The preamp file is read only with the VSM module live; otherwise fileList stays empty and
    // only SROM values and defaults apply.
    if (env.VsmLive() && Illegal(LoadSettingsFile(path, fileList, report))) {
        report.Report(BoxLevel::Error, "Illegal PREAMP CFG file");
        result = 1;
    }
    Source srom(sromList, "VSM Preamp SROM", report);
    Source file(fileList, FileName(path), report);

    p.SerialNumber = d.InUsePreamp;
    // Each field takes the SROM value or the default first, and then the file's value if it has
    // one.
    auto text = [&](const char* key, std::string& field, const std::string& defaultValue) {
        srom.Text(key, field, defaultValue);
        file.Text(key, field);
    };
    auto real = [&](const char* key, double& field, double defaultValue) {
        srom.Real(key, field, defaultValue);
        file.Real(key, field);
    };
    text("HEADER:DEVICE_NAME", p.DeviceName, "");
    text("HEADER:PART_NUMBER", p.PartNumber, "");
    text("HEADER:SERIAL_NUMBER", p.SerialNumber, d.InUsePreamp);
    real("CALIBRATION:CALIB_FREQ", p.CalibrationFrequency, 40);
    real("CALIBRATION:GAIN", p.Gain, 40);
    // A simulated module always gets a preamp gain of 40, overriding whatever was read.
    // GainRangeNames then uses this gain.
    if (!env.VsmLive()) p.Gain = 40;
    real("CALIBRATION:DELAY", p.Delay, 0);
    real("CALIBRATION:GAIN_CH2", p.Gain_ch2, 1);
    real("CALIBRATION:DELAY_CH2", p.Delay_ch2, 0);
    p.Roll = FixedRoll;
    p.Roll_ch2 = FixedRoll;
    // The serial defaults to the old InUsePreamp, so InUsePreamp keeps its value unless a source
    // names a serial. For example, it stays "Simulating" at a simulated start.
    d.InUsePreamp = p.SerialNumber;
    ReportLeftoverSettings(path, fileList, report);
}

// Benchex and Glacient PID keys carry a platform prefix; on any other platform the keys carry
// none.
std::string PidPrefix(Platform platformKind) {
    switch (platformKind) {
        case Platform::Benchex:
            return "BX_";
        case Platform::Glacient:
            return "GC_";
        default:
            return "";
    }
}

// One PID block of the coil record. The member pointer picks which TTempPIDParams a row fills, and
// the two flags decide whether MaxIE and which brake key are read.
struct PidSet {
    const char* name;
    TTempPIDParams TCoilCalibration::*field;
    bool lowTemperature;
    bool noOvershoot;
    // NearKp, NearTi, NearTd, RampKp, RampTi, RampTd, MaxIE, brake time
    double defaults[8];
};

// A row's key is prefix + name + "PID:" + parameter. For example, on Glacient the low-temperature
// fast-settle NearKp is "GC_LOWT_FSETTLE_PID:NearKp", with a default of 2.5.
constexpr PidSet PidSets[] = {
    {"FSETTLE_", &TCoilCalibration::FastSettlePID, false, false, {5, 75, 50, 150, 0.25, 0, 50, 10}},
    {"LOWT_FSETTLE_",
     &TCoilCalibration::LTFastSettlePID,
     true,
     false,
     {2.5, 50, 25, 1.5, 0, 0, 50, 0.5}},
    {"NOOSHOOT_", &TCoilCalibration::NoOvershootPID, false, true, {5, 75, 50, 150, 0.25, 0, 0, 20}},
    {"LOWT_NOOSHOOT_",
     &TCoilCalibration::LTNoOvershootPID,
     true,
     true,
     {2.5, 50, 25, 1.5, 0, 0, 0, 0.5}},
};

// Reads only from the coil file, since the coil has no SROM. Each parameter that is read resets to
// its row default when the key is absent.
void ReadPidSets(Platform platformKind, Source& file, TCoilCalibration& c) {
    const std::string prefix = PidPrefix(platformKind);
    for (const PidSet& set : PidSets) {
        TTempPIDParams& pid = c.*set.field;
        const std::string base = prefix + set.name + "PID:";
        file.Real(base + "NearKp", pid.NearKp, set.defaults[0]);
        file.Real(base + "NearTi", pid.NearTi, set.defaults[1]);
        file.Real(base + "NearTd", pid.NearTd, set.defaults[2]);
        file.Real(base + "RampKp", pid.RampKp, set.defaults[3]);
        file.Real(base + "RampTi", pid.RampTi, set.defaults[4]);
        file.Real(base + "RampTd", pid.RampTd, set.defaults[5]);
        // No-overshoot sets never read MaxIE, so their MaxIe keeps its previous value and the
        // row's seventh default goes unused.
        if (!set.noOvershoot) file.Real(base + "MaxIE", pid.MaxIe, set.defaults[6]);
        const char* brake = nullptr;
        // Low-temperature sets and every Glacient set read "BrakeTime", and the other Benchex sets
        // read "BrkTime". The normal sets on any other platform read no brake key and keep
        // BrakeTime as it was.
        if (set.lowTemperature || platformKind == Platform::Glacient)
            brake = "BrakeTime";
        else if (platformKind == Platform::Benchex)
            brake = "BrkTime";
        if (brake) file.Real(base + brake, pid.BrakeTime, set.defaults[7]);
    }
}

// The amplitude table used when AMPLITUDE CALIBRATION is absent and as the fallback when the table
// fails to parse.
constexpr const char* kDefaultAmplitudeTable = "0,1,100,1";

// Parses and validates `text` into `table`; the reason when it failed. A
// table that failed is `fallback` (empty when none), never the points read
// before the fault.
std::optional<std::string> ParseTable(const std::string& text, TTableXY& table,
                                      std::string_view fallback = {}) {
    // Validation runs only when parsing returned 0; both steps write their reason into why.
    std::string why;
    if (table.Parse(text, &why) == 0 && table.Validate(&why) == 0) return std::nullopt;
    // Reset before the fallback, so a table that failed part way keeps none of its points.
    table = TTableXY();
    if (!fallback.empty()) table.Parse(fallback);
    return why;
}

// Both coupling factors present: the coil set has two axes.
void DecideTwoAxis(std::optional<double> x, std::optional<double> y, SystemSettings& settings,
                   TCoilCalibration& c) {
    // With either factor missing nothing changes, so the caller's earlier reset or an earlier call
    // decides the axes.
    if (!x || !y) return;
    settings.SystemData.TwoAxis = 1;
    c.MomentCalFactor = *x;
    c.MomentCalFactor_ch2 = *y;
    settings.LockCryxPosition = true;
}

}  // namespace

// Lines without '=' and lines with a blank name are skipped, and both name and value are trimmed.
// For example, " GAIN = 40 " becomes name "GAIN" and value "40". An empty value is kept here, but
// Source treats it as absent.
SettingsList SromList(const std::vector<std::string>& lines) {
    SettingsList list;
    for (const std::string& line : lines) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string name(Trim(std::string_view(line).substr(0, eq)));
        if (name.empty()) continue;
        list.entries.push_back(
            {"", name, std::string(Trim(std::string_view(line).substr(eq + 1))), true});
    }
    return list;
}

// Names come from kGainRangeNames unless the ADC voltage is positive and the preamp gain above 1.
// In that case the first range is 1000 / round(gain / voltage) mV, and each next range is ten
// times smaller. For example, gain 40 and 10 V give n = 4 and the names "250mV", "25mV", "2.5mV",
// "250µV" and "25µV".
std::vector<std::string> GainRangeNames(std::int32_t MaxGain, double preampGain,
                                        double MaxADCVoltage) {
    std::vector<std::string> names(kGainRangeNames.begin(), kGainRangeNames.end());
    if (MaxADCVoltage > 0 && preampGain > 1) {
        double n = std::nearbyint(preampGain / MaxADCVoltage);
        if (n == 0) n = std::nearbyint(preampGain / MaxADCVoltage * 10) / 10;
        if (n >= 1) {
            const double mv = 1000 / n;
            names = {FormatFixed(mv, 0) + "mV", FormatFixed(mv / 10, 0) + "mV",
                     FormatFixed(mv / 100, 1) + "mV", FormatFixed(mv / 100 * 100, 0) + "\u00B5V",
                     FormatFixed(mv / 100 * 10, 0) + "\u00B5V"};
        }
    }
    // One name per range up to MaxGain, with MaxGain clamped to the valid indices. For example,
    // MaxGain 2 gives three names.
    const auto count = static_cast<std::size_t>(std::clamp(MaxGain, 0, GainRanges - 1)) + 1;
    names.resize(count);
    return names;
}

// Returns only the preamp load's result. An illegal VSM file is reported but does not add to the
// return value.
int LoadVsmCalibration(const CalibrationEnvironment& env,
                       const std::vector<std::string>& SromDataModule,
                       const std::vector<std::string>& SromDataPreamp, SystemSettings& settings,
                       TCalibrationRecords& cal) {
    const SettingsReporter report = env.Reporter();
    TSystemData& d = settings.SystemData;
    TVsmCalibration& v = cal.Vsm;
    const fs::path& path = settings.Calibration.VsmFile;

    SettingsList sromList = SromList(SromDataModule);
    SettingsList fileList;
    // The SROM checks and the file load happen only with the module live. A simulated module reads
    // nothing and uses defaults.
    if (env.VsmLive()) {
        const bool noModule = sromList.entries.empty();
        // The preamp table is parsed here only to test for emptiness; LoadPreamp parses it again
        // to read it.
        const bool noPreamp = SromList(SromDataPreamp).entries.empty();
        if (noModule) report.Status("Illegal or missing VSM Module SROM data");
        if (noPreamp) report.Status("Illegal or missing VSM Preamp SROM data");
        if (noModule || noPreamp)
            ErrorBox(env,
                     "VSM SROM calibration data is missing. Measured moments will be incorrect.");
        if (Illegal(LoadSettingsFile(path, fileList, report)))
            report.Report(BoxLevel::Error, "Illegal VSM CFG file");
    }
    Source srom(sromList, "VSM Module SROM", report);
    Source file(fileList, FileName(path), report);
    auto text = [&](const char* key, std::string& field) {
        srom.Text(key, field, "");
        file.Text(key, field);
    };
    auto real = [&](const std::string& key, double& field, double defaultValue) {
        srom.Real(key, field, defaultValue);
        file.Real(key, field);
    };

    text("HEADER:DEVICE_NAME", v.DeviceName);
    text("HEADER:PART_NUMBER", v.PartNumber);
    text("HEADER:SERIAL_NUMBER", v.SerialNumber);
    real("CALIBRATION:CALIB_FREQ", v.CalibrationFrequency, 40);
    real("CALIBRATION:SYS_GAIN", v.SystemGain, 1);
    real("CALIBRATION:SYS_DELAY", v.SystemDelay, 0);
    real("CALIBRATION:SYS_GAIN_CH2", v.SystemGain_ch2, 1);
    real("CALIBRATION:SYS_DELAY_CH2", v.SystemDelay_ch2, 0);
    text("CALIBRATION:FREQS", v.sAllowedFrequencies);
    // The ADC limits and the phase constants below come only from the SROM; the calibration file
    // cannot change them.
    srom.Real("CALIBRATION:MAX_ADCV", v.MaxADCVoltage, 10);
    srom.Real("CALIBRATION:MAX_ADCC", v.MaxADCCounts, 65535);
    srom.Real("CALIBRATION:MID_ADCC", v.MidADCCounts, 32767);
    for (int i = 0; i < GainRanges; ++i) {
        const std::string n = std::to_string(i + 1);
        const auto k = static_cast<std::size_t>(i);
        // The defaults grow by decade (range 1 is 1, range 5 is 10000) to match raw SROM gains.
        // The loop at the end divides them by the same decade.
        real("GAINS:GAIN_" + n, v.Gain[k], Decade(i));
        real("GAINS:DELAY_" + n, v.Delay[k], 0);
        real("GAINS:GAIN_" + n + "_CH2", v.Gain_ch2[k], Decade(i));
        real("GAINS:DELAY_" + n + "_CH2", v.Delay_ch2[k], 0);
    }
    // GAIN_MAX counts ranges: SROM or 4 first, then the file's value.
    std::int32_t ranges = 4;
    srom.Int("GAINS:GAIN_MAX", ranges, 4);
    file.Int("GAINS:GAIN_MAX", ranges);
    real("THERM:UVOLTS_MAX", v.ThermMaxMicroVolts, 9800);
    real("THERM:UVOLTS_MIN", v.ThermMinMicroVolts, 8000);
    real("THERM:UAMPS_MAX", v.ThermMaxMicroAmps, 480);
    srom.Real("CALIBRATION:XPHASEM", v.XPhaseM, 0.016753);
    srom.Real("CALIBRATION:XPAHSEB", v.XPhaseB, 4.2675);  // the key is spelled so in the SROM

    v.SystemRoll = FixedRoll;
    v.SystemRoll_ch2 = FixedRoll;
    v.Roll.fill(FixedRoll);
    v.Roll_ch2.fill(FixedRoll);
    v.RerangeTimeout = RerangeTimeoutMs;

    // Taken after the file, so the file's serial wins; it may be empty.
    d.InUseVSM = v.SerialNumber;
    // The key counts ranges; the field is the highest range index, which
    // must stay inside the five ranges the module has.
    const std::int32_t highest = std::clamp(ranges, 1, GainRanges) - 1;
    // For example, ranges 0 gives highest = clamp(0, 1, N) - 1 = 0, which differs from -1, so the
    // status line reports 0 and uses 1.
    if (highest != ranges - 1)
        report.Status("VSM calibration: GAINS:GAIN_MAX " + std::to_string(ranges) +
                      " is outside 1 to " + std::to_string(GainRanges) + ", using " +
                      std::to_string(highest + 1));
    v.MaxGain = highest;
    // Raw gains from SROM or file become per-decade values. For example, a GAIN_3 of 100 is stored
    // as 1.
    for (int i = 0; i < GainRanges; ++i) {
        const auto k = static_cast<std::size_t>(i);
        v.Gain[k] /= Decade(i);
        v.Gain_ch2[k] /= Decade(i);
    }
    ReportLeftoverSettings(path, fileList, report);

    // Runs after the file is read, so the file's FREQS counts. It also sets the motor's measure
    // frequency and the allowed list.
    TakeFrequencies(v, cal.Motor, cal.AllowedFrequencies);

    // Empty header fields repeat the SROM status line even when the SROM table itself was present.
    if (env.VsmLive() && (v.DeviceName.empty() || v.PartNumber.empty() || v.SerialNumber.empty()))
        report.Status("Illegal or missing VSM Module SROM data");

    int result = 0;
    // The preamp loads before the range names are built, because the names use the preamp gain.
    LoadPreamp(env, SromDataPreamp, settings, cal, result);
    cal.RangeNames = GainRangeNames(v.MaxGain, cal.Preamp.Gain, v.MaxADCVoltage);
    return result;
}

// Returns 1 only for an illegal file while the controller is also live. Missing SROM data is
// reported but is never counted.
int LoadMotorCalibration(const CalibrationEnvironment& env,
                         const std::vector<std::string>& SromDataModule,
                         const std::vector<std::string>& SromDataHead, SystemSettings& settings,
                         TCalibrationRecords& cal) {
    const SettingsReporter report = env.Reporter();
    TSystemData& d = settings.SystemData;
    TMotorCalibration& m = cal.Motor;
    const fs::path& path = settings.Calibration.MotorFile;

    SettingsList moduleList = SromList(SromDataModule);
    SettingsList headList = SromList(SromDataHead);
    SettingsList fileList;
    int result = 0;
    if (env.MotorLive()) {
        // A missing motor file is not illegal and leaves SROM values and defaults in place.
        if (Illegal(LoadSettingsFile(path, fileList, report))) {
            report.Report(BoxLevel::Error, "Illegal MOTOR CFG file");
            if (env.ControllerLive()) result = 1;
        }
        // A simulated controller means a bench set-up: no SROM complaint.
        if (env.ControllerLive() && moduleList.entries.empty()) {
            report.Status("Illegal or missing MOTOR Module SROM data");
            ErrorBox(env, "Motor SROM data is missing. This may affect measurements.");
        }
    }
    Source module(moduleList, "MOTOR Module SROM", report);
    Source head(headList, "MOTOR Head SROM", report);
    Source file(fileList, FileName(path), report);

    // Module keys and head keys come from separate tables. When the head table is empty, as
    // LoadStartupCalibration always passes it, the head fields take their defaults.
    module.Text("HEADER:DEVICE_NAME", m.DeviceName, "");
    module.Text("HEADER:PART_NUMBER", m.PartNumber, "");
    module.Text("HEADER:SERIAL_NUMBER", m.SerialNumber, "");
    module.Real("CALIBRATION:CALIB_FREQ", m.CalibrationFrequency, 40);
    module.Real("LIMITS:CURRENT_MAX", m.CurrentLimit, 5);
    module.Real("LIMITS:CURRENT_AC", m.CurrentAC, 5);
    head.Text("HEADER:DEVICE_NAME", m.DeviceNameHead, "");
    head.Text("HEADER:PART_NUMBER", m.PartNumberHead, "");
    head.Text("HEADER:SERIAL_NUMBER", m.SerialNumberHead, "");
    head.Real("CALIBRATION:CALIB_FREQ", m.CalibrationFrequencyHead, 40);
    head.Real("LIMITS:CURRENT_MAX", m.CurrentLimitHead, 5);
    module.Real("LIMITS:DZ_MIN", m.MinTravel, 30);
    module.Real("LIMITS:DZ_MAX", m.MaxTravel, 66);
    module.Real("LIMITS:Z_MIN", m.MinPosition, 0);
    module.Real("LIMITS:Z_MAX", m.MaxPosition, 65);
    module.Real("LIMITS:VEL_MIN", m.MinVelocity, 0);
    head.Real("LIMITS:VEL_MAX", m.MaxVelocity, 100);
    head.Real("LIMITS:ACC_MAX", m.MaxAcceleration, 100);
    module.Real("SCAN:AMPLITUDE", m.ScanAmplitude, 1);
    module.Real("SCAN:FREQUENCY", m.ScanFrequency, 40);
    module.Real("SCAN:CYCLES", m.ScanCycles, 4);
    // The scan range defaults to 30 with the motor live and 60 when it is simulated.
    module.Real("SCAN:RANGE", m.ScanRange, env.MotorLive() ? 30 : 60);
    module.Real("SCAN:VELOCITY", m.ScanVelocity, 3);
    module.Real("TOUCHDOWN:VELOCITY", m.TouchdownVelocity, 7.5);
    module.Real("TOUCHDOWN:OFFSET", m.TouchdownOffset, 1.5);
    module.Real("TOUCHDOWN:SLOW", m.TouchdownSlowVelocity, 1.25);
    module.Real("TOUCHDOWN:AMPLITUDE", m.TouchdownAmplitude, 0.1);
    module.Real("TOUCHDOWN:FREQUENCY", m.TouchdownFrequency, 40);
    module.Real("TOUCHDOWN:CURRENT_MAX", m.TouchdownCurrentLimit, 0.5);
    module.Real("HOME:VELOCITY", m.HomeVelocity, 30);
    module.Real("HOME:AMPLITUDE", m.HomeAmplitude, 0.1);
    module.Real("HOME:FREQUENCY", m.HomeFrequency, 40);
    module.Real("HOME:CURRENT_MAX", m.HomeCurrentLimit, 0.5);
    module.Real("DEFAULT:VELOCITY", m.MoveVelocity, 50);
    // Read in metres from SROM and file, then stored times 1000, so 0.005 becomes 5. The file's
    // LIMITS:MAX_AMPL, when present, replaces that derived value directly.
    double maxAmplitudeMetres = 0.005;
    module.Real("AMPLSERVO:MAXAMPL", maxAmplitudeMetres, 0.005);
    module.Real("LIMITS:FREQ_MIN", m.MinFrequency, 0.976);
    module.Real("LIMITS:FREQ_MAX", m.MaxFrequency, 93.749);
    head.Real("CALIBRATION:FREQ_RES", m.Resonance, 5);
    head.Real("DEFAULTS:AMPL_DEF", m.MeasureAmplitude, 2);
    // No default here: without the key, the value already in the field stays, such as the one
    // TakeFrequencies set.
    head.Real("DEFAULTS:FREQ_DEF", m.MeasureFrequency);
    head.Real("DEFAULTS:CURRENT_DEF", m.MeasureCurrentLimit, 5);
    head.Real("PROPERTIES:MASS_ARM", m.MassArmature, 28);
    head.Real("PROPERTIES:MASS_MAG", m.MassMagnet, 8800);
    head.Real("CALIBRATION:FORCE", m.ForceCoeff, 6.43);
    module.Real("PID:KP", m.Kp, 5);
    module.Real("PID:TD", m.Td, 0.1);
    module.Real("PID:TI", m.Ti, 0.1655);
    module.Real("PID:GAMMA", m.Gamma, 0.03);
    module.Real("PID:ILIMIT", m.ILimit, 0.5);
    module.Int("MM_ALARMS:ENCODERALARM", m.EncoderAlarm, 1);
    m.MinAmplitude = 0;
    // Taken before the file is read, so InUseMOTORHEAD carries the head SROM's serial (or empty),
    // not the file's.
    d.InUseMOTORHEAD = m.SerialNumberHead;

    // The file describes module and head together.
    file.Text("HEADER:DEVICE_NAME", m.DeviceName);
    // Each file key fills both the module field and the head field, so a file value sets both to
    // the same value.
    file.Text("HEADER:DEVICE_NAME", m.DeviceNameHead);
    file.Text("HEADER:PART_NUMBER", m.PartNumber);
    file.Text("HEADER:PART_NUMBER", m.PartNumberHead);
    file.Text("HEADER:SERIAL_NUMBER", m.SerialNumber);
    file.Text("HEADER:SERIAL_NUMBER", m.SerialNumberHead);
    file.Real("CALIBRATION:CALIB_FREQ", m.CalibrationFrequency);
    file.Real("CALIBRATION:CALIB_FREQ", m.CalibrationFrequencyHead);
    file.Real("LIMITS:CURRENT_MAX", m.CurrentLimit);
    file.Real("LIMITS:CURRENT_MAX", m.CurrentLimitHead);
    file.Real("LIMITS:CURRENT_AC", m.CurrentAC);
    file.Real("LIMITS:VEL_MAX", m.MaxVelocity);
    file.Real("LIMITS:ACC_MAX", m.MaxAcceleration);
    file.Real("SCAN:AMPLITUDE", m.ScanAmplitude);
    file.Real("SCAN:FREQUENCY", m.ScanFrequency);
    file.Real("SCAN:CYCLES", m.ScanCycles);
    file.Real("SCAN:RANGE", m.ScanRange);
    file.Real("SCAN:VELOCITY", m.ScanVelocity);
    file.Real("TOUCHDOWN:VELOCITY", m.TouchdownVelocity);
    file.Real("TOUCHDOWN:OFFSET", m.TouchdownOffset);
    file.Real("TOUCHDOWN:SLOW", m.TouchdownSlowVelocity);
    file.Real("TOUCHDOWN:AMPLITUDE", m.TouchdownAmplitude);
    file.Real("TOUCHDOWN:FREQUENCY", m.TouchdownFrequency);
    file.Real("TOUCHDOWN:CURRENT_MAX", m.TouchdownCurrentLimit);
    file.Real("HOME:VELOCITY", m.HomeVelocity);
    file.Real("HOME:AMPLITUDE", m.HomeAmplitude);
    file.Real("HOME:FREQUENCY", m.HomeFrequency);
    file.Real("HOME:CURRENT_MAX", m.HomeCurrentLimit);
    file.Real("DEFAULT:VELOCITY", m.MoveVelocity);
    file.Real("AMPLSERVO:MAXAMPL", maxAmplitudeMetres);
    m.MaxAmplitude = maxAmplitudeMetres * 1000;
    file.Real("LIMITS:MAX_AMPL", m.MaxAmplitude);
    file.Real("LIMITS:FREQ_MIN", m.MinFrequency);
    // The head's frequency limits are set only from the file; without the keys they keep earlier
    // values.
    file.Real("LIMITS:FREQ_MIN", m.MinFrequencyHead);
    file.Real("LIMITS:FREQ_MAX", m.MaxFrequency);
    file.Real("LIMITS:FREQ_MAX", m.MaxFrequencyHead);
    file.Real("CALIBRATION:FREQ_RES", m.Resonance);
    file.Real("DEFAULTS:AMPL_DEF", m.MeasureAmplitude);
    file.Real("DEFAULTS:FREQ_DEF", m.MeasureFrequency);
    file.Real("DEFAULTS:CURRENT_DEF", m.MeasureCurrentLimit);
    file.Real("PROPERTIES:MASS_ARM", m.MassArmature);
    file.Real("PROPERTIES:MASS_MAG", m.MassMagnet);
    file.Real("CALIBRATION:FORCE", m.ForceCoeff);
    file.Real("PID:KP", m.Kp);
    file.Real("PID:TD", m.Td);
    file.Real("PID:TI", m.Ti);
    file.Real("PID:GAMMA", m.Gamma);
    file.Real("PID:ILIMIT", m.ILimit);
    // Taken after the file, so the file's serial wins over the module SROM's.
    d.InUseMOTOR = m.SerialNumber;

    ReportLeftoverSettings(path, fileList, report);
    return result;
}

int LoadOvenCalibration(const CalibrationEnvironment& env,
                        const std::vector<std::string>& SromDataModule, SystemSettings& settings,
                        TCalibrationRecords& cal) {
    const SettingsReporter report = env.Reporter();
    TOvenCalibration& o = cal.Oven;
    const fs::path& path = settings.Calibration.OvenFile;

    SettingsList sromList = SromList(SromDataModule);
    SettingsList fileList;
    int result = 0;
    // Only an illegal file counts; a missing one leaves the SROM values and defaults.
    if (env.OvenLive() && Illegal(LoadSettingsFile(path, fileList, report))) {
        report.Report(BoxLevel::Error, "Illegal OVEN CFG file");
        result = 1;
    }
    Source srom(sromList, "OVEN Module SROM", report);
    Source file(fileList, FileName(path), report);
    srom.Text("HEADER:DEVICE_NAME", o.DeviceName, "");
    srom.Text("HEADER:PART_NUMBER", o.PartNumber, "");
    srom.Text("HEADER:SERIAL_NUMBER", o.SerialNumber, "");
    srom.Real("CALIBRATION:CALIB_FREQ", o.CalibrationFrequency, 40);
    file.Text("HEADER:DEVICE_NAME", o.DeviceName);
    file.Text("HEADER:PART_NUMBER", o.PartNumber);
    file.Text("HEADER:SERIAL_NUMBER", o.SerialNumber);
    file.Real("CALIBRATION:CALIB_FREQ", o.CalibrationFrequency);
    // InUseOVEN follows the serial after the file override, even when it is empty.
    settings.SystemData.InUseOVEN = o.SerialNumber;
    ReportLeftoverSettings(path, fileList, report);
    return result;
}

int LoadHeaterStick(const CalibrationEnvironment& env, const SystemSettings& settings,
                    TCalibrationRecords& cal) {
    const SettingsReporter report = env.Reporter();
    const fs::path& path = settings.Calibration.HeaterStickFile;
    SettingsList fileList;
    int result = 0;
    if (env.OvenLive() && Illegal(LoadSettingsFile(path, fileList, report))) {
        // Reported as an informational status line only, with no message box, yet the result still
        // counts it.
        env.status.ShowStatus(StatusLevel::Info, "Illegal Heater Stick CFG File");
        result = 1;
    }
    Source file(fileList, FileName(path), report);
    // Each height resets to its default whenever the file or the key is missing.
    file.Real("HEATER BOTTOM", cal.HeaterStick.HeaterBottom, 22.8);
    file.Real("HEATER CENTER", cal.HeaterStick.HeaterCenter, 35.7);
    file.Real("HEATER TOP", cal.HeaterStick.HeaterTop, 48.6);
    ReportLeftoverSettings(path, fileList, report);
    return result;
}

int LoadCoilCalibration(const CalibrationEnvironment& env, const fs::path& path,
                        SystemSettings& settings, TCalibrationRecords& cal) {
    const SettingsReporter report = env.Reporter();
    TSystemData& d = settings.SystemData;
    TCoilCalibration& c = cal.Coil;
    const std::string name = FileName(path);

    SettingsList fileList;
    if (env.VsmLive()) {
        const int loaded = LoadSettingsFile(path, fileList, report);
        // Unlike the other loaders, anything but a clean, non-empty load is reported, a missing
        // file included. The entries are cleared so every default applies, and the result stays 0.
        if (loaded != SettingsLoad::Loaded || fileList.entries.empty()) {
            report.Report(BoxLevel::Error,
                          "Illegal or missing COIL CFG file, using default values");
            fileList.entries.clear();
        }
    }
    Source file(fileList, name, report);

    // Two key sets are read. The plain keys come first, and the sectioned "SECTION:KEY" set
    // further down overrides them field by field.
    file.Text("DEVICE NAME", c.DeviceName, "");
    file.Text("PART NUMBER", c.PartNumber, "");
    file.Text("SERIAL NUMBER", c.SerialNumber, "");
    file.Real("CALIBRATION FREQUENCY", c.CalibrationFrequency, 40);
    file.Text("THERM", c.ThermCal, "");
    file.Int("USERTEMP IX", c.UserTempIx, 25);
    file.Text("USERTEMP", c.UserTemp, "400,402,1,0.88");
    file.Text("MR THERM", c.MRCal, "");
    file.Real("SYSTEM CALIBRATION", c.MomentCalFactor, 7200);
    const auto oldX = file.OptionalReal("SYSTEM CALIBRATION X");
    const auto oldY = file.OptionalReal("SYSTEM CALIBRATION Y");
    file.Text("AMPLITUDE CALIBRATION", c.AmplitudeCal, kDefaultAmplitudeTable);
    file.Real("COIL CENTER", c.CoilCenter, 40.1);
    file.Real("SHRINKAGE COEFF", c.Shrinkage, 0);
    file.Real("DELAY", c.Delay, 0);
    // DELAY CH2 defaults to the DELAY value just read, so one delay serves both channels.
    file.Real("DELAY CH2", c.Delay_ch2, c.Delay);
    // No default: SAMPLE OFFSET keeps the value it already held when the key is missing.
    file.Real("SAMPLE OFFSET", c.SampleOffset);
    file.Real("IMAGE MEAN", c.ImageMean, 600);
    file.Real("IMAGE RATIO", c.ImageRatio, 1);
    file.Real("IMAGE RRR", c.ImageRRR, 33);
    file.Real("SCAN FIT", c.ScanFitParam, 0.01);
    file.Real("INSIDE DIAMETER", c.CoilID, 3.94);
    file.Real("OUTSIDE DIAMETER", c.CoilOD, 6.99);
    file.Real("WIDTH", c.CoilWidth, 1.78);
    file.Real("CENTER TO CENTER", c.CoilCC, 8.89);

    // The second channel follows the first unless the coil set has two axes;
    // a simulated module's axes come from the settings.
    c.MomentCalFactor_ch2 = c.MomentCalFactor;
    // The reset means a coil file lacking both factors turns two-axis off. A simulated module
    // keeps TwoAxis and the lock as the settings left them.
    if (env.VsmLive()) {
        d.TwoAxis = 0;
        settings.LockCryxPosition = false;
        // For example, X 7000 and Y 6900 set TwoAxis to 1 and the factors to 7000 and 6900, and
        // lock the CRYX position.
        DecideTwoAxis(oldX, oldY, settings, c);
    }

    file.Text("HEADER:DEVICE_NAME", c.DeviceName);
    file.Text("HEADER:PART_NUMBER", c.PartNumber);
    file.Text("HEADER:SERIAL_NUMBER", c.SerialNumber);
    file.Real("CALIBRATION:CALIB_FREQ", c.CalibrationFrequency);
    file.Real("CALIBRATION:COUPLING", c.MomentCalFactor);
    const auto newX = file.OptionalReal("CALIBRATION:COUPLING_X");
    const auto newY = file.OptionalReal("CALIBRATION:COUPLING_Y");
    // COUPLING_X and COUPLING_Y, when both are present, override the plain X and Y factors read
    // earlier.
    if (env.VsmLive()) DecideTwoAxis(newX, newY, settings, c);
    // Re-synchronized because CALIBRATION:COUPLING may have changed the first channel after the
    // copy above.
    if (d.TwoAxis == 0) c.MomentCalFactor_ch2 = c.MomentCalFactor;
    file.Real("CALIBRATION:DELAY", c.Delay);
    file.Real("CALIBRATION:DELAY_CH2", c.Delay_ch2);
    file.Text("CALIBRATION:AMPLITUDE", c.AmplitudeCal);
    file.Real("CALIBRATION:IMEAN", c.ImageMean);
    file.Real("CALIBRATION:IRATIO", c.ImageRatio);
    file.Real("CALIBRATION:IRRR", c.ImageRRR);
    file.Real("CALIBRATION:SHRINKAGE", c.Shrinkage);
    file.Text("THERM:THERM", c.ThermCal);
    file.Int("THERM:UTIX", c.UserTempIx);
    file.Text("THERM:UTADV", c.UserTemp);
    file.Text("THERM:MR_THERM", c.MRCal);
    ReadPidSets(env.platformKind, file, c);
    file.Real("PROPERTIES:CENTER", c.CoilCenter);
    file.Real("PROPERTIES:ID", c.CoilID);
    file.Real("PROPERTIES:OD", c.CoilOD);
    file.Real("PROPERTIES:WIDTH", c.CoilWidth);
    file.Real("PROPERTIES:CC", c.CoilCC);
    file.Real("PROPERTIES:SAMPLE_OFFSET", c.SampleOffset);

    // "FITTED" in any letter case marks the table fitted. Any other text is parsed, and on failure
    // the default table is used, the error is reported, and the result is unaffected.
    if (ToUpper(c.AmplitudeCal) == "FITTED") {
        c.AmplitudeCorrection.MarkFitted();
    } else if (const auto why =
                   ParseTable(c.AmplitudeCal, c.AmplitudeCorrection, kDefaultAmplitudeTable)) {
        report.Report(BoxLevel::Error, name + " Illegal Coil calibration table: " + c.AmplitudeCal);
        report.Status(name + " Coil calibration table: " + *why);
    }

    // A shrinkage outside 0 to 100 is dropped to 0.
    if (c.Shrinkage < 0 || c.Shrinkage > 100) c.Shrinkage = 0;

    int result = 0;
    // The correction tables and ANGLE SENSE are read only for a two-axis coil set.
    if (d.TwoAxis != 0) {
        file.Real("ANGLE SENSE", c.AngleSense, -1);
        const std::pair<const char*, std::pair<std::string*, TTableXY*>> tables[] = {
            {"KORRM1", {&c.korrCalM1, &c.korrM1}},
            {"KORRTHETA1", {&c.korrCalTheta1, &c.korrTheta1}},
            {"KORRM2", {&c.korrCalM2, &c.korrM2}},
            {"KORRTHETA2", {&c.korrCalTheta2, &c.korrTheta2}},
        };
        for (const auto& [key, target] : tables) {
            auto& [text, table] = target;
            file.Text(key, *text, "");
            // No curve of an earlier coil set may stay in use.
            *table = TTableXY();
            // Empty text leaves the table empty without an error.
            if (text->empty()) continue;
            // A bad correction table stays empty (no fallback) and makes the load return 1.
            if (const auto why = ParseTable(*text, *table)) {
                report.Report(BoxLevel::Error, name + " Illegal Coil corrrection table: " + *text);
                report.Status(name + " Coil correction table " + key + ": " + *why);
                result = 1;
            }
        }
    }

    // A simulated module always gets a user temperature index of 0, whatever the file said.
    if (!env.VsmLive()) c.UserTempIx = 0;
    ReportLeftoverSettings(path, fileList, report);
    return result;
}

// Copies the settings file's motor limits field by field into the motor calibration record.
void ApplyMotorLimits(const TMotorLimits& limits, TMotorCalibration& motor) {
    motor.ShutdownTime = limits.ShutdownTime;
    motor.SinkShutdownTemperature = limits.SinkShutdownTemperature;
    motor.BoardShutdownTemperature = limits.BoardShutdownTemperature;
    motor.ShutdownTemperatureDelay = limits.ShutdownTemperatureDelay;
    motor.CutoffPressure = limits.CutoffPressure;
    motor.LowestPressure = limits.LowestPressure;
    motor.MaxFollowError = limits.MaxFollowError;
    motor.MinFollowError = limits.MinFollowError;
    motor.EnableFollowError = limits.EnableFollowError;
}

// Returns the sum of the loaders' results, each 0 or 1, so it counts failed loads. In the
// simulated branch the coil is loaded twice and can count twice.
int LoadStartupCalibration(const CalibrationEnvironment& env, ISromSource* srom,
                           SystemSettings& settings, TCalibrationRecords& cal) {
    TSystemData& d = settings.SystemData;
    // A missing SROM source or a failed read gives empty lines, which the loaders treat as no SROM
    // data.
    auto read = [srom](int node, int device) {
        std::vector<std::string> lines;
        if (!srom || srom->ReadSromData(node, device, lines) != 0) lines.clear();
        return lines;
    };
    // The limits go in before any loader runs.
    ApplyMotorLimits(settings.Motor, cal.Motor);
    int result = 0;

    // The motor module keeps its table for the VSM module's simulated start.
    std::vector<std::string> motorModule;
    // With the motor live it loads first. Its module table is kept so the simulated VSM branch can
    // load the motor again with the same data.
    if (env.MotorLive()) {
        motorModule = read(d.NodeMOTOR, SromDevice::Module);
        result += LoadMotorCalibration(env, motorModule, {}, settings, cal);
    }
    // With the VSM live, its load runs after the motor's, so TakeFrequencies sets the measure
    // frequency last.
    if (env.VsmLive()) {
        const auto module = read(d.NodeVSM, SromDevice::Module);
        const auto preamp = read(d.NodeVSM, SromDevice::Preamp);
        result += LoadVsmCalibration(env, module, preamp, settings, cal);
    } else {
        // "Simulating" becomes the preamp serial, because the empty preamp table leaves the
        // default, which is InUsePreamp.
        d.InUsePreamp = "Simulating";
        result += LoadVsmCalibration(env, {}, {}, settings, cal);
        // Reloads the motor after the VSM so the head's or the file's measure frequency can
        // replace the one TakeFrequencies set. With the motor simulated, motorModule is empty.
        result += LoadMotorCalibration(env, motorModule, {}, settings, cal);
        result += LoadCoilCalibration(env, settings.Calibration.CoilFile, settings, cal);
    }
    // The oven and heater stick load only for a positive oven type; their SROM is read only with
    // the oven live.
    if (settings.OvenType > 0) {
        std::vector<std::string> oven;
        if (env.OvenLive()) oven = read(d.NodeOVEN, SromDevice::Module);
        result += LoadOvenCalibration(env, oven, settings, cal);
        result += LoadHeaterStick(env, settings, cal);
    }
    // The coil loads last, after the VSM records, and it decides TwoAxis and the CRYX lock.
    result += LoadCoilCalibration(env, settings.Calibration.CoilFile, settings, cal);
    return result;
}

}  // namespace vsm
