/*
 * Creates data and raw files, appends lines with failure reporting, falls back to a default file
 * and reads headers back. The accessors and the mutating steps take mutex_ around
 * currentDataFile_, sample_ and failingFiles_, but the file work runs outside the lock, so appends
 * to one file are not serialized. AppendDataLine turns an empty path into the default file and
 * sends raw lines to the ".raw" sibling, creating it on demand. It then consumes the one-shot
 * MapHeaderRefresh flag and appends. File content built here ends every line with CRLF.
 */
#include "measure/DataFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>

#include "measure/DataFileNames.h"
#include "measure/FileCodePage.h"
#include "platform/Clock.h"
#include "platform/NumberFormat.h"
#include "platform/Paths.h"
#include "platform/StatusSink.h"
#include "platform/TextFile.h"

namespace vsm {

namespace {

// The error_code overload swallows errors, so an unreadable path counts as absent instead of
// throwing.
bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Every line, the last one included, is converted to the file code page and ends with CRLF.
std::string FileBytes(const std::vector<std::string>& lines) {
    std::string content;
    for (const auto& line : lines) content += ToFileCodePage(line) + "\r\n";
    return content;
}

// Creates `path` with `content`, failing when it exists.
bool WriteExclusive(const std::string& path, const std::string& content, std::string* error) {
    // The "x" flag makes fopen fail with EEXIST instead of truncating, which is what
    // CreateMode::NewOnly depends on.
    std::FILE* f = std::fopen(path.c_str(), "wbx");
    if (f == nullptr) {
        *error = errno == EEXIST ? "the file exists already" : std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    // fclose is checked as well, because buffered data may only fail to reach the file when it is
    // closed.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        *error = "write error";
        // A partly written file is removed, so a failed create leaves no truncated header behind.
        std::remove(path.c_str());
        return false;
    }
    return true;
}

}  // namespace

TDataFiles::TDataFiles(TDataFilesEnvironment env) : env_(std::move(env)) {}

std::string TDataFiles::CurrentDataFile() const {
    const std::lock_guard lock(mutex_);
    return currentDataFile_;
}

void TDataFiles::SetCurrentDataFile(const std::string& path) {
    const std::lock_guard lock(mutex_);
    currentDataFile_ = path;
}

TSampleDescription TDataFiles::Sample() const {
    const std::lock_guard lock(mutex_);
    return sample_;
}

void TDataFiles::SetSample(const TSampleDescription& sample) {
    const std::lock_guard lock(mutex_);
    sample_ = sample;
}

TDataFileHeaderInputs TDataFiles::HeaderInputs() const {
    // The modules and time stamp callbacks are optional: when unset, the header gets empty modules
    // and a zero time stamp.
    TDataFileHeaderInputs in{.platform = env_.platform,
                             .system = env_.system,
                             .versionText = env_.versionText,
                             .modules = env_.modules ? env_.modules() : THeaderModules{},
                             .timeStamp = env_.timeStamp ? env_.timeStamp() : 0,
                             .localTime = {}};
    // The wall time comes from the injected clock, and localtime_r turns it into the local
    // broken-down time the header formats.
    const std::time_t secs = std::chrono::system_clock::to_time_t(env_.clock.WallNow());
    localtime_r(&secs, &in.localTime);
    return in;
}

int TDataFiles::WriteNewFile(const std::string& path, const std::vector<std::string>& lines,
                             CreateMode mode, const char* what) {
    std::string error;
    const std::filesystem::path file(path);
    std::error_code ec;
    // A failure to create the folders is ignored here and shows up as the write error below.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    const std::string content = FileBytes(lines);
    // NewOnly refuses an existing file; Replace goes through WriteFileAtomically.
    const bool ok = mode == CreateMode::NewOnly ? WriteExclusive(path, content, &error)
                                                : WriteFileAtomically(file, content, &error);
    if (ok) return 0;
    // The callers show their own message; the reason goes to the log.
    env_.status.ShowStatus(StatusLevel::LogOnly,
                           std::string("Unable to create ") + what + " " + path + ": " + error);
    return 1;
}

int TDataFiles::CreateDataFile(const std::string& path, const std::string& /*title*/,
                               const TSampleDescription& sample, CreateMode mode) {
    return WriteNewFile(path, DataFileHeaderLines(HeaderInputs(), sample), mode, "datafile");
}

int TDataFiles::CreateRawFile(const std::string& path, const TSampleDescription& sample) {
    // Raw files are always created in Replace mode and take their title from the host, not from
    // the sample.
    return WriteNewFile(path, RawFileHeaderLines(HeaderInputs(), env_.host.Title(), sample),
                        CreateMode::Replace, "raw datafile");
}

void TDataFiles::Choose(const std::string& path) {
    SetCurrentDataFile(path);
    // The path is stored before the host is told, so a host that reads CurrentDataFile already
    // sees it.
    env_.host.DataFileChosen(path);
}

std::string TDataFiles::DefaultDataFile() {
    std::string path = env_.paths.Map("Data\\VsmDefault.dat").string();
    // An existing default file is reused as it is. When creating a missing one fails, the path is
    // returned without being chosen, so an append to it then fails its existence check and is
    // reported.
    if (!Exists(path) && CreateDataFile(path, env_.host.Title(), Sample()) != 0) {
        env_.status.ShowStatus(StatusLevel::Error, "Unable to Create New Datafile: " + path);
        return path;
    }
    env_.status.ShowStatus(StatusLevel::Warning,
                           "No datafile specified, appending to Default: " + path);
    Choose(path);
    return path;
}

void TDataFiles::ReportAppendFailure(const std::string& path, const std::string& why) {
    // The counter rises on every failure. The message is shown only when the path is newly
    // inserted, so a file that keeps failing is reported once until a successful append erases it.
    ++failedAppends_;
    {
        const std::lock_guard lock(mutex_);
        if (!failingFiles_.insert(path).second) return;
    }
    env_.status.ShowStatus(StatusLevel::Error,
                           "Unable to write to Datafile: " + path + " (" + why + ")");
}

void TDataFiles::RefreshMapHeader(const std::string& path, bool interactive) {
    // Interactive appends use mapping set 0 and all others set 1; when that set's mapping is off,
    // the file is left untouched.
    const int set = interactive ? 0 : 1;
    if (!env_.system.DataMapping[static_cast<std::size_t>(set)]) return;
    std::vector<std::string> lines;
    std::string error;
    if (!ReadLines(path, lines, &error)) {
        env_.status.ShowStatus(StatusLevel::Error,
                               "Unable to read Datafile: " + path + " (" + error + ")");
        return;
    }
    // Only a file whose last two lines are the "[DATA]" marker (compared without case) and a
    // column line holding "Map 01," is rewritten. Everything from "Map 01," onward is replaced:
    // "Time,Field,Map 01,Map 02" keeps "Time,Field," followed by the current names.
    if (lines.size() < 2) return;
    const std::string& marker = lines[lines.size() - 2];
    std::string& columns = lines.back();
    const auto at = columns.find("Map 01,");
    if (ToUpper(marker.substr(0, 6)) != "[DATA]" || at == std::string::npos) return;
    std::string names;
    for (const auto& name : MapColumnNames(env_.platform, env_.system, set))
        names += (names.empty() ? "" : ",") + ToFileCodePage(name);
    columns = columns.substr(0, at) + names;
    std::string content;
    // The existing lines are written back as they were read, without a second code-page
    // conversion; only the new names were converted.
    for (const auto& line : lines) content += line + "\r\n";
    if (!WriteFileAtomically(path, content, &error))
        env_.status.ShowStatus(
            StatusLevel::Error,
            "Unable to rewrite the map columns of Datafile: " + path + " (" + error + ")");
}

int TDataFiles::AppendDataLine(bool interactive, const std::string& path, int kind,
                               const std::string& line) {
    std::string target = path;
    // An empty path falls back to the default file, and the pending map header refresh is dropped
    // instead of being applied to that file.
    if (target.empty()) {
        target = DefaultDataFile();
        MapHeaderRefresh = false;
    }
    if (kind == AppendKind::Raw) {
        // With raw recording off, a raw line is discarded and the call still reports success.
        if (!RawRecording) return 0;
        target = RawFileName(target);
        if (!Exists(target) && CreateRawFile(target, Sample()) != 0) {
            ReportAppendFailure(target, "the raw file cannot be created");
            return 1;
        }
    }
    // A missing data file is never created here: the append fails, and the pending refresh is
    // dropped.
    if (!Exists(target)) {
        MapHeaderRefresh = false;
        ReportAppendFailure(target, "the file does not exist");
        return 1;
    }
    // exchange reads and clears the flag in one step, so only one of several concurrent appends
    // performs the refresh.
    if (MapHeaderRefresh.exchange(false)) RefreshMapHeader(target, interactive);
    std::string error;
    if (!AppendLine(target, ToFileCodePage(line), &error)) {
        ReportAppendFailure(target, error);
        return 1;
    }
    // A success removes the path from failingFiles_, so its next failure is shown again.
    const std::lock_guard lock(mutex_);
    failingFiles_.erase(target);
    return 0;
}

int TDataFiles::ReadDataFileHeader(const std::string& path, bool apply, std::string& title) {
    TDataFileHeaderContents contents;
    if (ReadDataFileHeaderContents(path, contents) != 0) return -1;
    title = contents.title;
    // The units are switched even when apply is false, but only when the header states
    // MOMENT_UNITS and they differ from the system's units.
    if (contents.units && *contents.units != env_.system.uu_units)
        env_.host.SelectMomentUnits(*contents.units);
    if (!apply) return 0;
    TSampleDescription sample;
    {
        const std::lock_guard lock(mutex_);
        const TSampleDescription& read = contents.sample;
        sample_.sMaterial = read.sMaterial;
        sample_.sComment = read.sComment;
        sample_.sMass = read.sMass;
        sample_.sVolume = read.sVolume;
        sample_.sMolWt = read.sMolWt;
        sample_.sSize = read.sSize;
        sample_.sShape = read.sShape;
        sample_.Mass = SampleMassFromText(read.sMass);
        sample = sample_;
    }
    env_.host.ShowSample(sample);
    return 0;
}

}  // namespace vsm
