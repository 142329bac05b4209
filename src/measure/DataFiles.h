#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "config/SystemSettings.h"
#include "core/Platform.h"
#include "measure/DataFileFormat.h"
#include "measure/DataFileHeader.h"
#include "measure/MeasurementRecords.h"

namespace vsm {

class Clock;
class Paths;
class StatusSink;

// What the data files ask of the windows and the preferences. Called from
// any thread (the measurement thread too): an implementation does its work
// on the host thread.
class IDataFileHost {
  public:
    virtual ~IDataFileHost() = default;
    // The control center's title text.
    virtual std::string Title() = 0;
    // The control center shows `path` (folder, name, caption "...[name]") and
    // the data file's preferences value remembers it.
    virtual void DataFileChosen(const std::string& path) = 0;
    // The unit selector switches to `units` (0 emu, 1 A·m²).
    virtual void SelectMomentUnits(int units) = 0;
    // The sample fields show `sample`.
    virtual void ShowSample(const TSampleDescription& sample) = 0;
};

// AppendDataLine kinds.
namespace AppendKind {
constexpr int Data = 1;
constexpr int Raw = 2;
}  // namespace AppendKind

// How CreateDataFile treats an existing file.
enum class CreateMode {
    Replace,  // a chosen name: the old file is replaced
    NewOnly,  // a numbered name: fail rather than truncate a file
};

struct TDataFilesEnvironment {
    Platform platform = Platform::Unknown;
    const TSystemData& system;
    const Paths& paths;
    StatusSink& status;
    const Clock& clock;       // the local date of FILEOPENTIME
    std::string versionText;  // "Release x.y.z Build n"
    // The system time stamp, s (the controller time).
    std::function<double()> timeStamp;
    // The module names, versions and serials the header's INFO lines carry.
    std::function<THeaderModules()> modules;
    IDataFileHost& host;
};

// The data files of one option instance: the current data file and sample
// description, the map header refresh flag and the raw recording switch,
// and every file operation. Each append opens, writes and closes its file.
// Thread-safe; appends are not serialized against each other.
class TDataFiles {
  public:
    explicit TDataFiles(TDataFilesEnvironment env);

    std::string CurrentDataFile() const;
    void SetCurrentDataFile(const std::string& path);
    // Makes `path` the current data file and has the host show it (a
    // sequence's file, the default file).
    void Choose(const std::string& path);
    TSampleDescription Sample() const;
    void SetSample(const TSampleDescription& sample);
    // Set when a file was just created or chosen: the next append rewrites the
    // map column names of a file with no data lines yet.
    std::atomic<bool> MapHeaderRefresh{false};
    // The control center's "Record Raw Data".
    std::atomic<bool> RawRecording{false};

    // Writes the header and column line (creating the folder). The title
    // argument is not written: TITLE takes the sample's sTitle. 0 on
    // success; non-zero, reported, when the file cannot be written.
    int CreateDataFile(const std::string& path, const std::string& title,
                       const TSampleDescription& sample, CreateMode mode = CreateMode::Replace);
    // The raw file's header, titled with the control center's title.
    int CreateRawFile(const std::string& path, const TSampleDescription& sample);

    // Appends `line` (kind 1) to `path`, or (kind 2) to its raw file when raw
    // recording is on. An empty path means the default data file. 0 written
    // (or raw recording off), 1 failed: a failure is reported at level 2 once
    // per file until an append to it succeeds, and counted.
    int AppendDataLine(bool interactive, const std::string& path, int kind,
                       const std::string& line);
    int FailedAppends() const { return failedAppends_.load(); }

    // "Data/VsmDefault.dat" under the base folder, created when missing; it
    // becomes the current data file, is announced and shown.
    std::string DefaultDataFile();

    // Reads the header of `path`: its title into `title`; a MOMENT_UNITS that
    // differs from the current units switches the unit selector. With `apply`
    // the sample strings become the current sample description and are shown.
    // 0, or -1 when the file cannot be read.
    int ReadDataFileHeader(const std::string& path, bool apply, std::string& title);

    // The header inputs as of now.
    TDataFileHeaderInputs HeaderInputs() const;

  private:
    int WriteNewFile(const std::string& path, const std::vector<std::string>& lines,
                     CreateMode mode, const char* what);
    void RefreshMapHeader(const std::string& path, bool interactive);
    void ReportAppendFailure(const std::string& path, const std::string& why);

    TDataFilesEnvironment env_;
    mutable std::mutex mutex_;
    std::string currentDataFile_;
    TSampleDescription sample_;
    std::set<std::string> failingFiles_;
    std::atomic<int> failedAppends_{0};
};

}  // namespace vsm
