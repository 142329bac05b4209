#pragma once

// The text of the measurement data file and its raw file: identification,
// header lines, column names, data and comment lines. Pure text: the file
// operations are in DataFiles.h. Texts here are UTF-8; the writers turn them
// into the file's code page.

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "config/SystemSettings.h"
#include "core/Platform.h"
#include "measure/MeasurementRecords.h"

namespace vsm {

// The application line values and map column count of a platform.
struct TDataFileIdentity {
    std::string applicationName;  // "CRYX VSM Option", ...
    std::string oneAxisId;        // "ZEDOD,VSM,2.0,3.0"
    std::string twoAxisId;        // "ZEDOD,VSM 2-AXIS,2.0,3.1" on platform 1
    int mapColumnCount = 0;       // 30 on platform 1, 16 elsewhere
};
TDataFileIdentity DataFileIdentity(Platform p);

// The identification line in use: the two-axis one when TwoAxis is set.
std::string IdentificationLine(Platform p, const TSystemData& system);

// What the INFO lines name of the hardware, as the modules and calibration
// files report it.
struct THeaderModules {
    std::string motorName;
    std::string motorHwVersion;
    std::string motorSerial;
    std::string motorSwVersion;
    std::string vsmName;
    std::string vsmHwVersion;
    std::string vsmSerial;  // of the VSM calibration
    std::string vsmSwVersion;
    std::string preampSerial;
    bool ovenInstalled = false;
    std::string ovenName;
    std::string ovenHwVersion;
    std::string ovenSerial;
    std::string ovenSwVersion;
    std::string coilSerial;
};

// Everything a header is made of besides the sample description.
struct TDataFileHeaderInputs {
    Platform platform = Platform::Unknown;
    const TSystemData& system;
    std::string versionText;  // "Release x.y.z Build n"
    THeaderModules modules;
    double timeStamp = 0;  // the system time stamp, s
    std::tm localTime{};   // the local date and time of creation
};

// "FILEOPENTIME,<stamp>,mm/dd/yyyy,h:nn am/pm".
std::string FileOpenLine(double timeStamp, const std::tm& localTime);

// The data file's lines up to and including the column line.
std::vector<std::string> DataFileHeaderLines(const TDataFileHeaderInputs& in,
                                             const TSampleDescription& sample);
// The raw file's; its TITLE is the control center's title.
std::vector<std::string> RawFileHeaderLines(const TDataFileHeaderInputs& in,
                                            const std::string& title,
                                            const TSampleDescription& sample);

// The column names after "Comment", in order: the common ones for the axes,
// then the platform's.
std::vector<std::string> DataColumnNames(Platform p, const TSystemData& system);
// The map column names of platforms 2 and 3 for data-map set `set`: "Map %.2d",
// or the channel's description when the set maps and the channel is in use.
std::vector<std::string> MapColumnNames(Platform p, const TSystemData& system, int set);
// "Comment," + the names joined by ",".
std::string ColumnLine(const std::vector<std::string>& names);

// What a data line reads from the hardware when it is formatted. Called on
// the formatting thread.
class IDataLineReadings {
  public:
    virtual ~IDataLineReadings() = default;
    virtual double MotorCurrent() = 0;      // motor object 26
    virtual double MotorTemperature() = 0;  // motor object 43
    // The motor module's latest heatsink and board temperatures (diagnostic
    // columns of platform 1).
    virtual double MotorHeatsinkTemperature() = 0;
    virtual double MotorBoardTemperature() = 0;
    // The mapped CAN objects of set 0 (interactive) or 1 named in `mask`, as
    // text; channel n in fields[n - 1].
    virtual void MapValues(bool interactive, std::uint32_t mask,
                           std::array<std::string, 30>& fields) = 0;
};

struct TDataLineContext {
    Platform platform = Platform::Unknown;
    const TSystemData& system;  // TwoAxis, emu_to_uu, ShowDiag
    bool canBusSimulated = false;
};

// The data line of one measurement. On platform 1 it first decodes the
// controller status into the results (fSysTemperature and the status
// fields); on all platforms it reads the motor current and temperature into
// them. Every line has as many fields as the column line.
std::string FormatDataLine(TVsmMeasurement& m, const TDataLineContext& ctx,
                           IDataLineReadings& readings);

// A comment line: the comment quoted (an inner double quote becomes a single
// quote), ",", and the time stamp text.
std::string CommentLine(std::string_view comment, std::string_view timeText);

// A comment as the unquoted first field of a data line: commas, double quotes
// and line breaks become blanks so no column shifts.
std::string CommentField(std::string_view comment);

}  // namespace vsm
