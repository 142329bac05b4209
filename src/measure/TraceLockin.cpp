/*
 * Builds lock-in trace lines and appends them to a CSV-style file. The header is fixed. Each line
 * has 24 values, where both channels' means are first divided by the unit motor phasor, rotating
 * them into the motor's phase. The raw means, squares and ADC extremes follow. A file that does
 * not exist yet gets the header lines before its first data line.
 */
#include "measure/TraceLockin.h"

#include <cmath>
#include <system_error>

#include "platform/NumberFormat.h"
#include "platform/TextFile.h"

namespace vsm {

namespace {

struct Phasor {
    double r, i;
};

// a / u for a unit phasor u: a times its conjugate.
Phasor OverUnit(Phasor a, Phasor u) {
    // Dividing by a unit phasor is multiplying by its conjugate. For example, a = (0, 1) and u =
    // (0, 1) give (1, 0).
    return {a.r * u.r + a.i * u.i, a.i * u.r - a.r * u.i};
}

}  // namespace

const std::vector<std::string>& TraceLockinHeader() {
    static const std::string columns =
        std::string("Time,Temp(K),Field(Oe),Freq(Hz),V-1I,V-1Q,V-2I,V-2Q,uI,uQ,uI2,uQ2,") +
        "vI,vQ,vI2,vQ2,zI,zQ,zI2,zQ2,maxV1,maxN1,maxV2,maxN2";
    static const std::vector<std::string> header = {"[Header]",        "TITLE,Trace Lockin Data",
                                                    "DATATYPE,TIME,1", "STARTUPAXIS,X,1",
                                                    "[Data]",          columns};
    return header;
}

std::string TraceLockinLine(const LockinTraceValues& v) {
    const TVsmResults& r = v.results;
    Phasor unit{r.imotmean, r.qmotmean};
    const double magnitude = std::hypot(unit.r, unit.i);
    Phasor ch1{r.i1mean, r.q1mean}, ch2{r.i2mean, r.q2mean};
    // With a zero motor phasor the channel columns repeat the raw means unrotated, which avoids
    // dividing by zero.
    if (magnitude != 0) {
        unit = {unit.r / magnitude, unit.i / magnitude};
        ch1 = OverUnit(ch1, unit);
        ch2 = OverUnit(ch2, unit);
    }
    const double values[] = {v.localTimeSeconds,
                             v.start[2],
                             v.start[3],
                             v.frequency,
                             ch1.r,
                             ch1.i,
                             ch2.r,
                             ch2.i,
                             r.i1mean,
                             r.q1mean,
                             r.i1sqr,
                             r.q1sqr,
                             r.i2mean,
                             r.q2mean,
                             r.i2sqr,
                             r.q2sqr,
                             r.imotmean,
                             r.qmotmean,
                             r.imotsqr,
                             r.qmotsqr,
                             r.AdcSignal,
                             r.AdcCount,
                             r.AdcSignal2,
                             r.AdcCount2};
    std::string line;
    // Commas go only between values, so the line has no leading or trailing separator.
    for (double x : values) line += (line.empty() ? "" : ",") + FormatGeneral(x);
    return line;
}

bool TraceLockin(const std::filesystem::path& file, const std::string& line, std::string* error) {
    std::error_code ec;
    // If the existence check itself fails, the file is treated as new and gets the header. A
    // failed create_directories is not reported here; the next AppendLine reports the write
    // failure.
    if (!std::filesystem::exists(file, ec)) {
        std::filesystem::create_directories(file.parent_path(), ec);
        for (const auto& h : TraceLockinHeader())
            if (!AppendLine(file, h, error)) return false;
    }
    return AppendLine(file, line, error);
}

}  // namespace vsm
