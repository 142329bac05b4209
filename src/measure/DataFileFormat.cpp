/*
 * Builds the text of the measurement data file and its raw file: header lines, column names, data
 * lines and comment lines. VisitColumns is the single list of numeric columns: DataColumnNames
 * runs it with no measurement to collect names, and FormatDataLine runs it on a measurement to
 * collect values, so both see the same columns in the same order. FormatDataLine first writes the
 * controller status and motor readings into the results, because VisitColumns reads those fields.
 * Platforms other than Platform::Cryx add map columns after the common ones.
 */
#include "measure/DataFileFormat.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "measure/MomentHelpers.h"
#include "platform/NumberFormat.h"

namespace vsm {

namespace {

// The number of extra columns Platform::Cryx appends; it sizes kPlatform1Names and bounds the loop
// at the end of VisitColumns.
constexpr int kPlatform1Columns = 28;

// A column name: `head`, then the moment unit and `tail` when `unit` is set.
struct Name {
    constexpr Name(std::string_view h) : head(h) {}  // NOLINT(google-explicit-constructor)
    constexpr Name(std::string_view h, bool u, std::string_view t) : head(h), unit(u), tail(t) {}
    std::string_view head;
    bool unit = false;
    std::string_view tail;
};

constexpr std::array<std::string_view, kPlatform1Columns> kPlatform1Names = {
    "System Field (Oe)",
    "Sample Position (deg)",
    "Bridge 1 Resistance (ohms)",
    "Bridge 1 Excitation (\xC2\xB5"
    "A)",
    "Bridge 2 Resistance (ohms)",
    "Bridge 2 Excitation (\xC2\xB5"
    "A)",
    "Bridge 3 Resistance (ohms)",
    "Bridge 3 Excitation (\xC2\xB5"
    "A)",
    "Bridge 4 Resistance (ohms)",
    "Bridge 4 Excitation (\xC2\xB5"
    "A)",
    "Signal 1 Vin (V)",
    "Signal 2 Vin (V)",
    "Digital Inputs (code)",
    "Drive 1 Iout (mA)",
    "Drive 1 Ipower (W)",
    "Drive 2 Iout (mA)",
    "Drive 2 Ipower (W)",
    "Pressure ()",
    "Map 20 ()",
    "Map 21 ()",
    "Map 22 ()",
    "Map 23 ()",
    "Map 24 ()",
    "Map 25 ()",
    "Map 26 ()",
    "Map 27 ()",
    "Map 28 ()",
    "Map 29 ()"};
constexpr std::array<std::string_view, 3> kDiagNames = {"Motor Current (A)", "Heatsink (C)",
                                                        "Board (C)"};
// Loop index j at which the diagnostic columns start when ShowDiag is set: j 18, 19 and 20 replace
// "Map 20 ()", "Map 21 ()" and "Map 22 ()", so the column count stays 28 either way.
constexpr int kFirstDiagColumn = 18;

// Unit text put into the name of each moment column: uu_units 1 gives "Am2" and any other value
// gives "emu", so Name{"Moment (", true, ")"} becomes "Moment (emu)".
const char* UnitName(const TSystemData& sys) {
    return sys.uu_units == 1 ? "Am2" : "emu";
}

// A value that can be written: neither the NO_VALUE marker nor an infinity or NaN.
bool Usable(double v) {
    return IsValid(v) && std::isfinite(v);
}

double Scaled(double v, double k) {
    return Usable(v) ? v * k : NO_VALUE;
}

// Maps the integer no-value marker to the floating one, so integer counts take the same
// empty-field path as doubles.
double FromInt(std::int32_t v) {
    return v == NO_VALUE_INT ? NO_VALUE : static_cast<double>(v);
}

// Phase of the amplitude phasor in degrees in [0, 360): a magnitude of at most 0.001 gives 0, a
// real part within 0.0001 of zero gives 90 or 270, otherwise atan2 is used, e.g. (-1, -1) gives
// -135, shifted to 225.
double MotorLag(TComplex a) {
    if (!Usable(a.R) || !Usable(a.I)) return NO_VALUE;
    if (a.Abs() <= 0.001) return 0;
    double lag = 0;
    if (std::fabs(a.R) <= 0.0001)
        lag = a.I < 0 ? -90 : 90;
    else
        lag = std::atan2(a.I, a.R) * 180 / std::numbers::pi;
    return lag < 0 ? lag + 360 : lag;
}

// Calls add(name, value) for each numeric column in order: the common ones,
// then platform 1's. `m` null: names only, every value NO_VALUE.
template <class Add>
void VisitColumns(const TVsmMeasurement* m, Platform p, const TSystemData& sys,
                  IDataLineReadings* readings, Add&& add) {
    // Stands in for the measurement when only names are wanted, so every reference below stays
    // bound; the flags computed from `values` keep its contents out of the output.
    static const TVsmMeasurement kEmpty;
    const TVsmMeasurement& x = m != nullptr ? *m : kEmpty;
    const TMeasurementData& d = x.fMeasureData;
    const TMeasurementResults& r = x.fMeasureResults;
    const bool values = m != nullptr;
    const bool twoAxis = sys.TwoAxis != 0;
    const bool type1 = values && x.fMeasureSetup.fMeasureType == MeasureType::Moment;
    // Touchdown and scan records carry no moment.
    const bool moment = type1 && r.fValid && d.fVsmStatus == 0;
    const double k = sys.emu_to_uu;
    // M gives moment columns only for a valid moment record, scaled by emu_to_uu; T1 gives values
    // only for moment-type records, which may still be touchdowns or scans; V gives values for any
    // record.
    auto M = [&](double v) { return moment ? Scaled(v, k) : NO_VALUE; };
    auto T1 = [&](double v) { return type1 ? v : NO_VALUE; };
    auto V = [&](double v) { return values ? v : NO_VALUE; };

    add(Name{"Time Stamp (sec)"}, V(d.fTime));
    add(Name{"Temperature (K)"}, V(d.fTemperature));
    add(Name{"Magnetic Field (Oe)"}, V(d.fField));
    if (!twoAxis) {
        add(Name{"Moment (", true, ")"}, M(r.fMoment));
        add(Name{"M. Std. Err. (", true, ")"}, M(r.fMStdErr));
    } else {
        add(Name{"Sample Position (deg)"},
            V(Mean2(d.fCryxFields1[FieldIndex::Position], d.fCryxFields2[FieldIndex::Position])));
        add(Name{"Moment_X (", true, ")"}, M(r.fMoment));
        add(Name{"M_X Std. Err. (", true, ")"}, M(r.fMStdErr));
        add(Name{"Moment_Y (", true, ")"}, M(r.fMoment_ch2));
        add(Name{"M_Y Std. Err. (", true, ")"}, M(r.fMStdErr_ch2));
        add(Name{"Moment_X_corr(", true, ")"}, M(r.fMxCorr));
        add(Name{"Moment_Y_corr(", true, ")"}, M(r.fMyCorr));
        add(Name{"Moment_para(", true, ")"}, M(r.fMparallel));
        add(Name{"Moment_perp(", true, ")"}, M(r.fMperpend));
        add(Name{"Moment_para_corr(", true, ")"}, M(r.fMparallelCorr));
        add(Name{"Moment_perp_corr(", true, ")"}, M(r.fMperpendCorr));
    }
    add(Name{"Transport Action"}, V(static_cast<double>(x.fMeasureSetup.fMeasureType)));
    // Averaging time is the sample count over the frequency, e.g. 400 samples at 40 Hz gives 10 s;
    // a missing count or a frequency that is zero or not usable leaves the field empty.
    const bool hasFrequency = Usable(d.fFrequency) && d.fFrequency > 0;
    const double count = FromInt(d.fCount);
    add(Name{"Averaging Time (sec)"},
        T1(hasFrequency && IsValid(count) ? count / d.fFrequency : NO_VALUE));
    add(Name{"Frequency (Hz)"}, T1(d.fFrequency));
    const bool hasAmplitude = Usable(d.fAmplitude.R) && Usable(d.fAmplitude.I);
    add(Name{"Peak Amplitude (mm)"}, T1(hasAmplitude ? d.fAmplitude.Abs() : NO_VALUE));
    add(Name{"Center Position (mm)"}, V(d.fPosition));
    if (!twoAxis) {
        // Written in mV: the imaginary part becomes the primed column and the negated real part
        // the double-primed one, e.g. R = 0.002 V gives -2 mV.
        add(Name{"Coil Signal' (mV)"}, T1(Scaled(d.fSignal.I, 1000)));
        add(Name{"Coil Signal\" (mV)"}, T1(Scaled(d.fSignal.R, -1000)));
    } else {
        add(Name{"Coil Signal Ch.1' (mV)"}, T1(Scaled(d.fSignal.I, 1000)));
        add(Name{"Coil Signal Ch.1\" (mV)"}, T1(Scaled(d.fSignal.R, -1000)));
        add(Name{"Coil Signal Ch.2' (mV)"}, T1(Scaled(d.fSignal_ch2.I, 1000)));
        add(Name{"Coil Signal Ch.2\" (mV)"}, T1(Scaled(d.fSignal_ch2.R, -1000)));
    }
    // The gain is a power of ten dividing 250 mV, e.g. gain 2 gives 2.5 mV.
    add(Name{"Range (mV)"}, T1(Usable(d.fGain) ? 250 / std::pow(10.0, d.fGain) : NO_VALUE));
    if (!twoAxis) {
        add(Name{"M. Quad. Signal (", true, ")"}, M(r.fMomentQ));
        add(Name{"M. Raw' (", true, ")"}, M(r.fMomentRawRI.I));
        add(Name{"M. Raw\" (", true, ")"}, M(Scaled(r.fMomentRawRI.R, -1)));
    } else {
        add(Name{"M_X Quad. Signal (", true, ")"}, M(r.fMomentQ));
        add(Name{"M_Y Quad. Signal (", true, ")"}, M(r.fMomentQ_ch2));
        add(Name{"M_X Raw' (", true, ")"}, M(r.fMomentRawRI.I));
        add(Name{"M_X Raw\" (", true, ")"}, M(Scaled(r.fMomentRawRI.R, -1)));
        add(Name{"M_Y Raw' (", true, ")"}, M(r.fMomentRawRI_ch2.I));
        add(Name{"M_Y Raw\" (", true, ")"}, M(Scaled(r.fMomentRawRI_ch2.R, -1)));
    }
    add(Name{"Min. Temperature (K)"}, V(d.fMinTemperature));
    add(Name{"Max. Temperature (K)"}, V(d.fMaxTemperature));
    add(Name{"Min. Field (Oe)"}, V(d.fMinField));
    add(Name{"Max. Field (Oe)"}, V(d.fMaxField));
    add(Name{"Mass (grams)"}, T1(Scaled(d.fForce, 1000 / 9.80665)));
    add(Name{"Motor Lag (deg)"}, T1(MotorLag(d.fAmplitude)));
    add(Name{"Pressure (Torr)"}, V(d.fCryxSysPres));
    add(Name{"VSM Status (code)"},
        T1(static_cast<double>(d.fVsmStatus | d.fRailStatus | d.fFluxStatus)));
    add(Name{"Motor Status (code)"}, T1(static_cast<double>(d.fMotorStatus)));
    add(Name{"Measure Status (code)"}, moment ? static_cast<double>(r.fMeasureStatus) : NO_VALUE);
    add(Name{"Measure Count"}, V(FromInt(d.fCycles)));
    add(Name{"System Temp. (K)"}, V(r.fSysTemperature));
    add(Name{"Temp. Status (code)"}, V(r.fTempStat));
    add(Name{"Field Status (code)"}, V(r.fFieldStat));
    add(Name{"Chamber Status (code)"}, V(r.fChamberStat));
    add(Name{"Position Status (code)"}, V(r.fPositionStat));
    add(Name{p == Platform::Cryx ? "Durafrig Status (code)" : "Compressor Status (code)"},
        V(r.fDurafrigStat));
    add(Name{"Motor Current (amps)"}, V(r.fMotorCurrent));
    add(Name{"Motor Heatsink Temp. (C)"}, V(r.fMotorTemperature));

    // Only Platform::Cryx has further numeric columns here; the other platforms' map columns are
    // added by DataColumnNames and FormatDataLine after this visit.
    if (p != Platform::Cryx) return;
    const bool diag = sys.ShowDiag > 0;
    for (int j = 0; j < kPlatform1Columns; ++j) {
        const int diagIndex = j - kFirstDiagColumn;
        // Diagnostic values come only for moment-type records with a readings object; in the
        // name-only visit readings is null, so these fields stay NO_VALUE.
        if (diag && diagIndex >= 0 && diagIndex < static_cast<int>(kDiagNames.size())) {
            double v = NO_VALUE;
            if (type1 && readings != nullptr) {
                if (diagIndex == 0) v = Scaled(d.fCurrentPP, 0.5);
                if (diagIndex == 1) v = readings->MotorHeatsinkTemperature();
                if (diagIndex == 2) v = readings->MotorBoardTemperature();
            }
            add(Name{kDiagNames[static_cast<std::size_t>(diagIndex)]}, v);
            continue;
        }
        // Platform columns start three entries into the field arrays, so j = 0 reads
        // fCryxFields1[3] and fCryxFields2[3], averaged by Mean2.
        const auto index = static_cast<std::size_t>(j) + 3;
        add(Name{kPlatform1Names[static_cast<std::size_t>(j)]},
            V(Mean2(d.fCryxFields1[index], d.fCryxFields2[index])));
    }
}

// Platform 1: the controller's status word of the window into the results.
void DecodeControllerStatus(TVsmMeasurement& m) {
    const TMeasurementData& d = m.fMeasureData;
    TMeasurementResults& r = m.fMeasureResults;
    // The status word comes from the second field set, falling back to the first when the second
    // is not usable.
    double word = d.fCryxFields2[FieldIndex::Status];
    if (!Usable(word)) word = d.fCryxFields1[FieldIndex::Status];
    r.fSysTemperature =
        Mean2(d.fCryxFields1[FieldIndex::Temperature], d.fCryxFields2[FieldIndex::Temperature]);
    // Keeps the word inside the int32_t range so the conversion below is defined; otherwise every
    // decoded status, but not fSysTemperature, becomes NO_VALUE.
    if (!Usable(word) || std::fabs(word) > 2147483647.0) {
        r.fTempStat = r.fFieldStat = r.fChamberStat = r.fPositionStat = r.fDurafrigStat = NO_VALUE;
        return;
    }
    // Casting through int32_t keeps the bit pattern of a negative word. Example: 74565 (0x12345)
    // gives temperature 5, field 4, chamber 3, position 2 and Durafrig 1.
    const auto s = static_cast<std::uint32_t>(static_cast<std::int32_t>(word));
    r.fTempStat = s & 0xF;
    r.fFieldStat = (s >> 4) & 0xF;
    r.fChamberStat = (s >> 8) & 0xF;
    r.fPositionStat = (s >> 12) & 0xF;
    r.fDurafrigStat = (s >> 16) & 0xFF;
}

// Replaces line breaks so each header entry stays on one line; commas are kept, because the reader
// finds the key from the end of the line.
std::string SafeHeaderText(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

void AddSampleLines(std::vector<std::string>& lines, const TDataFileHeaderInputs& in,
                    const TSampleDescription& s) {
    auto info = [&](std::string_view value, std::string_view key) {
        lines.push_back("INFO," + SafeHeaderText(value) + "," + std::string(key));
    };
    info(in.modules.coilSerial, "COIL_SERIAL_NUMBER");
    info(std::to_string(in.system.uu_units), "MOMENT_UNITS");
    info(s.sMaterial, "SAMPLE_MATERIAL");
    info(s.sComment, "SAMPLE_COMMENT");
    info(s.sMass, "SAMPLE_MASS");
    info(s.sVolume, "SAMPLE_VOLUME");
    info(s.sMolWt, "SAMPLE_MOLECULAR_WEIGHT");
    info(s.sSize, "SAMPLE_SIZE");
    info(s.sShape, "SAMPLE_SHAPE");
}

void AddHeaderStart(std::vector<std::string>& lines, const TDataFileHeaderInputs& in,
                    std::string_view title) {
    lines.push_back("TITLE," + SafeHeaderText(title));
    lines.push_back(FileOpenLine(in.timeStamp, in.localTime));
    lines.push_back(IdentificationLine(in.platform, in.system));
    lines.push_back("INFO," + DataFileIdentity(in.platform).applicationName + " " + in.versionText +
                    ",APPNAME");
}

void AddHeaderEnd(std::vector<std::string>& lines, std::string_view y1Column) {
    lines.emplace_back("DATATYPE,COMMENT,1");
    lines.emplace_back("DATATYPE,TIME,2");
    lines.emplace_back("STARTUPAXIS,X,2");
    lines.push_back("STARTUPAXIS,Y1," + std::string(y1Column));
    lines.emplace_back("[Data]");
}

}  // namespace

// Platform::Unknown falls through to the default below, which has an empty application name and 16
// map columns.
TDataFileIdentity DataFileIdentity(Platform p) {
    switch (p) {
        case Platform::Cryx:
            return {"CRYX VSM Option", "ZEDOD,VSM,2.0,3.0", "ZEDOD,VSM 2-AXIS,2.0,3.1", 30};
        case Platform::Benchex:
            return {"Benchex VSM Option", "ZEDOD,VSM,2.0,3.0", "ZEDOD,VSM 2-AXIS,2.0,3.0", 16};
        case Platform::Glacient:
            return {"GLACIENT VSM Option", "ZEDOD,VSM,2.0,3.0", "ZEDOD,VSM 2-AXIS,2.0,3.0", 16};
        case Platform::Unknown:
            break;
    }
    return {"", "ZEDOD,VSM,2.0,3.0", "ZEDOD,VSM 2-AXIS,2.0,3.0", 16};
}

std::string IdentificationLine(Platform p, const TSystemData& system) {
    const TDataFileIdentity id = DataFileIdentity(p);
    return system.TwoAxis != 0 ? id.twoAxisId : id.oneAxisId;
}

std::string FileOpenLine(double timeStamp, const std::tm& t) {
    // Turns the 0–23 hour into 12-hour form: 0 gives 12 am, 12 gives 12 pm, 13 gives 1 pm; tm_mon
    // counts from 0 and tm_year from 1900, hence the corrections below.
    const int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    std::array<char, 64> date{};
    std::snprintf(date.data(), date.size(), "%02d/%02d/%04d,%d:%02d %s", t.tm_mon + 1, t.tm_mday,
                  t.tm_year + 1900, hour12, t.tm_min, t.tm_hour < 12 ? "am" : "pm");
    return "FILEOPENTIME," + FormatFixed(timeStamp, 3) + "," + date.data();
}

std::vector<std::string> DataColumnNames(Platform p, const TSystemData& system) {
    std::vector<std::string> names;
    const std::string unit = UnitName(system);
    // A null measurement makes VisitColumns pass NO_VALUE for every column; only the names are
    // used.
    VisitColumns(nullptr, p, system, nullptr, [&](const Name& n, double) {
        std::string name(n.head);
        if (n.unit) name += unit + std::string(n.tail);
        names.push_back(std::move(name));
    });
    // Column names use data-map set 0, the set FormatDataLine reads when fInteractive is set.
    if (p != Platform::Cryx) {
        auto maps = MapColumnNames(p, system, 0);
        names.insert(names.end(), maps.begin(), maps.end());
    }
    return names;
}

std::vector<std::string> MapColumnNames(Platform p, const TSystemData& system, int set) {
    std::vector<std::string> names;
    // Any set other than 0 selects set 1.
    const auto s = static_cast<std::size_t>(set == 0 ? 0 : 1);
    const int count = DataFileIdentity(p).mapColumnCount;
    for (int n = 1; n <= count && n <= DataMapChannels; ++n) {
        const TDataMap& channel = system.DataMap[s][static_cast<std::size_t>(n - 1)];
        // A channel's description is used only when its set has mapping enabled and the channel
        // has a positive node; it goes through CommentField so a comma in it cannot add a column.
        if (system.DataMapping[s] && channel.Node > 0 && !channel.Description.empty()) {
            names.push_back(CommentField(channel.Description));
        } else {
            std::array<char, 16> buf{};
            // Two-digit channel number, e.g. n = 3 gives "Map 03".
            std::snprintf(buf.data(), buf.size(), "Map %.2d", n);
            names.emplace_back(buf.data());
        }
    }
    return names;
}

std::string ColumnLine(const std::vector<std::string>& names) {
    std::string line = "Comment";
    for (const auto& n : names) line += "," + n;
    return line;
}

std::vector<std::string> DataFileHeaderLines(const TDataFileHeaderInputs& in,
                                             const TSampleDescription& sample) {
    std::vector<std::string> lines = {"[Header]", "; VSM Data File (default extension .dat)",
                                      "; One line per measurement; empty fields have no value"};
    AddHeaderStart(lines, in, sample.sTitle);
    const THeaderModules& mod = in.modules;
    auto info = [&](std::string_view value, std::string_view key) {
        lines.push_back("INFO," + SafeHeaderText(value) + "," + std::string(key));
    };
    info(mod.motorName, "MOTOR_MODULE_NAME");
    info(mod.motorHwVersion, "MOTOR_HW_VERSION");
    info(mod.motorSerial, "MOTOR_SERIAL_NUMBER");
    info(mod.motorSwVersion, "MOTOR_SOFTWARE_VERSION");
    info(mod.vsmName, "VSM_MODULE_NAME");
    info(mod.vsmHwVersion, "VSM_HW_VERSION");
    info(mod.vsmSerial, "VSM_SERIAL_NUMBER");
    info(mod.vsmSwVersion, "VSM_SOFTWARE_VERSION");
    info(mod.preampSerial, "PREAMP_SERIAL_NUMBER");
    if (mod.ovenInstalled) {
        info(mod.ovenName, "OVEN_MODULE_NAME");
        info(mod.ovenHwVersion, "OVEN_HW_VERSION");
        info(mod.ovenSerial, "OVEN_SERIAL_NUMBER");
        info(mod.ovenSwVersion, "OVEN_SOFTWARE_VERSION");
    }
    AddSampleLines(lines, in, sample);
    // The data file's header ends with STARTUPAXIS Y1 set to "5"; the raw file uses "3".
    AddHeaderEnd(lines, "5");
    lines.push_back(ColumnLine(DataColumnNames(in.platform, in.system)));
    return lines;
}

std::vector<std::string> RawFileHeaderLines(const TDataFileHeaderInputs& in,
                                            const std::string& title,
                                            const TSampleDescription& sample) {
    std::vector<std::string> lines = {"[Header]", "; VSM Raw Data File (default extension .raw)",
                                      "; Waveforms and comments of the data file of this name"};
    AddHeaderStart(lines, in, title);
    AddSampleLines(lines, in, sample);
    AddHeaderEnd(lines, "3");
    lines.emplace_back("Comment,Time (sec),Bin,Signal (mV),Signal Ch2 (mV),Amplitude (mm)");
    return lines;
}

std::string FormatDataLine(TVsmMeasurement& m, const TDataLineContext& ctx,
                           IDataLineReadings& readings) {
    TMeasurementResults& r = m.fMeasureResults;
    // Must run before VisitColumns, which writes fSysTemperature, the status fields and the motor
    // readings set here.
    if (ctx.platform == Platform::Cryx) {
        DecodeControllerStatus(m);
    } else {
        // The base module or the host filled the other status fields.
        r.fPositionStat = NO_VALUE;
        r.fDurafrigStat = NO_VALUE;
    }
    r.fMotorCurrent = readings.MotorCurrent();
    r.fMotorTemperature = readings.MotorTemperature();

    std::string line = CommentField(r.fComment);
    line.reserve(1024);
    // Unusable values leave an empty field after the comma, so each column keeps its place.
    VisitColumns(&m, ctx.platform, ctx.system, &readings, [&](const Name&, double v) {
        line += ',';
        if (Usable(v)) line += FormatGeneral(v, 15);
    });
    if (ctx.platform != Platform::Cryx) {
        const int count = DataFileIdentity(ctx.platform).mapColumnCount;
        // Sized for the largest map column count (30); only the first `count` entries are written,
        // and entries MapValues leaves alone stay empty.
        std::array<std::string, 30> fields;
        // A simulated bus has no map values: the fields stay empty, so the
        // line keeps the column line's field count.
        if (!ctx.canBusSimulated)
            readings.MapValues(m.fInteractive,
                               static_cast<std::uint32_t>(m.fMeasureSetup.fVmapFlags), fields);
        for (int n = 0; n < count; ++n) {
            line += ',';
            line += CommentField(fields[static_cast<std::size_t>(n)]);
        }
    }
    return line;
}

// Quotes the comment so commas inside it stay in one field; inner double quotes become single
// quotes so the quoting holds.
std::string CommentLine(std::string_view comment, std::string_view timeText) {
    std::string text(comment);
    for (char& c : text) {
        if (c == '"') c = '\'';
        if (c == '\r' || c == '\n') c = ' ';
    }
    return "\"" + text + "\"," + std::string(timeText);
}

// Unlike CommentLine this field is not quoted, so commas and quotes must be removed too.
std::string CommentField(std::string_view comment) {
    std::string text(comment);
    for (char& c : text)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') c = ' ';
    return text;
}

}  // namespace vsm
