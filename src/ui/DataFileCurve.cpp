/*
 * Follows a growing measurement data file and turns its data section into moment points for a live
 * plot. Refresh reads only the bytes past offset_, appends them to partial_, and hands each
 * complete line to TakeLine. Lines after "[Data]" are read as the column header until a moment
 * column is found; later lines become points. Reset clears all of this and runs whenever the file
 * is set or shrinks below what was read.
 */
#include "ui/DataFileCurve.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "core/NoValue.h"
#include "platform/NumberFormat.h"

namespace vsm {

namespace {

// Data lines separate their fields by commas alone; names hold blanks.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
        items.push_back(line.substr(start, comma - start));
    items.push_back(line.substr(start));
    return items;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The spread of one coordinate over the points that have it.
template <class F>
double Spread(const std::vector<DataFileCurve::Point>& points, F coordinate) {
    // lo and hi start at 0, so a coordinate with no valid points has a spread of 0.
    double lo = 0, hi = 0;
    bool any = false;
    for (const auto& p : points) {
        const double v = coordinate(p);
        if (v == NO_VALUE) continue;
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
    }
    return hi - lo;
}

}  // namespace

void DataFileCurve::SetFile(std::filesystem::path file) {
    file_ = std::move(file);
    Reset();
}

void DataFileCurve::Reset() {
    offset_ = 0;
    partial_.clear();
    inData_ = false;
    fieldColumn_ = temperatureColumn_ = momentColumn_ = -1;
    momentToEmu_ = 1;
    points_.clear();
}

bool DataFileCurve::Refresh() {
    if (file_.empty()) return false;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file_, ec);
    if (ec) return false;
    bool changed = false;
    // A shorter file means it was replaced, so it is read again from the start within this same
    // call.
    if (size < offset_) {  // written anew
        Reset();
        changed = true;
    }
    if (size == offset_) return changed;
    std::ifstream in(file_, std::ios::binary);
    if (!in) return changed;
    in.seekg(static_cast<std::streamoff>(offset_));
    std::string chunk(static_cast<std::size_t>(size - offset_), '\0');
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    // gcount trims the chunk when fewer bytes arrived, so offset_ counts only the bytes actually
    // read.
    chunk.resize(static_cast<std::size_t>(in.gcount()));
    offset_ += chunk.size();
    partial_ += chunk;
    const std::size_t before = points_.size();
    std::size_t start = 0;
    for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos;
         start = end + 1) {
        std::string line = partial_.substr(start, end - start);
        // A CR before the newline is dropped, so "[Data]" and numbers compare the same with CR LF
        // or LF line endings.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        TakeLine(line);
    }
    // Text after the last newline stays in partial_ until a later Refresh completes it.
    partial_.erase(0, start);
    return changed || points_.size() != before;
}

void DataFileCurve::TakeLine(const std::string& line) {
    if (!inData_) {
        // Lines before "[Data]" are skipped; that line itself only switches the mode.
        inData_ = line == "[Data]";
        return;
    }
    const std::vector<std::string> items = SplitFields(line);
    // Until a moment column is found every line is read as a header, so a header without one also
    // keeps later lines from becoming points.
    if (momentColumn_ < 0) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::string_view name = Trim(items[i]);
            if (name == "Magnetic Field (Oe)") fieldColumn_ = static_cast<int>(i);
            if (name == "Temperature (K)") temperatureColumn_ = static_cast<int>(i);
            if (momentColumn_ < 0 &&
                (StartsWith(name, "Moment (") || StartsWith(name, "Moment_X ("))) {
                momentColumn_ = static_cast<int>(i);
                // Am2 values are multiplied by 1000 so points are stored in emu; 2e-6 Am2 becomes
                // 0.002 emu.
                momentToEmu_ = name.find("(Am2)") != std::string_view::npos ? 1000 : 1;
            }
        }
        return;
    }
    auto value = [&items](int column) {
        if (column < 0 || column >= static_cast<int>(items.size())) return NO_VALUE;
        return ParseDouble(Trim(items[static_cast<std::size_t>(column)])).value_or(NO_VALUE);
    };
    const double moment = value(momentColumn_);
    if (moment == NO_VALUE) return;  // a comment line or a reading without a moment
    points_.push_back({value(fieldColumn_), value(temperatureColumn_), moment * momentToEmu_});
}

DataFileCurve::Axis DataFileCurve::XAxis() const {
    const double field = Spread(points_, [](const Point& p) { return p.field; });
    const double temperature = Spread(points_, [](const Point& p) { return p.temperature; });
    // Temperature is chosen only when the field spans under 1 Oe and the temperature at least 0.1
    // K. A field spread of 0.5 with a temperature spread of 200 plots against temperature.
    return field < 1 && temperature >= 0.1 ? Axis::Temperature : Axis::Field;
}

double DataFileCurve::X(std::size_t i) const {
    // The axis is recomputed over all points on every call.
    return XAxis() == Axis::Field ? points_[i].field : points_[i].temperature;
}

std::string DataFileCurve::XTitle() const {
    return XAxis() == Axis::Field ? "Magnetic Field (Oe)" : "Temperature (K)";
}

std::string DataFileCurve::YTitle(double emuToUu) {
    // Any factor other than exactly 1 gets the A·m² title.
    return emuToUu == 1 ? "Moment (emu)" : "Moment (A\u00b7m\u00b2)";
}

}  // namespace vsm
