#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "measure/ComputeResults.h"
#include "measure/DataFiles.h"
#include "measure/MeasureModules.h"
#include "measure/MeasureSeams.h"
#include "option/OptionContext.h"
#include "option/Subsystems.h"
#include "option/api/HostServices.h"

namespace vsm {

class IControllerChannel;
class OptionHardware;
class TCentering;
class TLocate;
class TRunMeasure;
class DataFileOutput;
class TraceList;

struct OptionMeasurementInputs {
    OptionContext& ctx;
    const HostServices& services;
    OptionHardware& hardware;
    // The controller link; null while there is none.
    std::function<IControllerChannel*()> controller;
};

// The measuring side of the option: the data files, the moment computation
// into them, the modules as the measurement thread drives them, automatic
// centering, and what the measurement and locate threads are attached to.
// Made once the host has a loop; the data files take the platform of the
// Install that first uses them.
class OptionMeasurement {
  public:
    explicit OptionMeasurement(OptionMeasurementInputs in);
    ~OptionMeasurement();

    TDataFiles& Files();
    TCentering& Centering() { return *centering_; }
    TMomentComments& Comments() { return comments_; }

    // Hands both threads what they drive; `display` is the measure dialog
    // and `trace` the trace buffer (null: none). Host thread, at Install.
    void Attach(TRunMeasure& measure, TLocate& locate, IMeasureDisplay* display, TraceList* trace);

    // The record of a centering (locate type 1 touchdown, 2 scan, 3 a given
    // center) at `location` mm, appended to the current data file: 0
    // written, 1 not (another type, or the append failed).
    int UpdateDatafile(int locateType, double location);

    // What the control center shows of the data files, called on the host
    // thread: a file made current, the units a file's header asks for, the
    // sample (and title) a header gave. Empty members: nothing shown.
    struct DataFileDisplay {
        std::function<void(const std::string& path)> chosen;
        std::function<void(int units)> units;
        std::function<void(const TSampleDescription&)> sample;
    };
    void SetDataFileDisplay(DataFileDisplay display);

    // The fields of the last line written since the previous call; cleared.
    std::optional<std::vector<std::string>> TakeLastRecord();
    void KeepRecord(const std::string& line);

  private:
    class Modules;
    class Readings;
    class FileHost;
    class Output;

    THeaderModules HeaderModules() const;
    // The data line's context as the run state has it now.
    TDataLineContext LineContext() const;

    OptionMeasurementInputs in_;
    TMomentComments comments_;
    std::unique_ptr<FileHost> fileHost_;
    std::unique_ptr<TDataFiles> files_;
    std::unique_ptr<Modules> modules_;
    std::unique_ptr<Readings> readings_;
    std::unique_ptr<Output> output_;
    std::unique_ptr<TCentering> centering_;
    std::mutex recordMutex_;
    std::optional<std::vector<std::string>> lastRecord_;
};

// The option's data-file seam over the measuring side's data files.
class OptionDataFiles final : public IDataFiles {
  public:
    explicit OptionDataFiles(OptionMeasurement& m) : m_(m) {}
    void ClearCurrentName() override;
    bool FileChosen() const override;
    bool ChosenFileExists() const override;
    void UseDefaultFile() override;
    std::optional<std::vector<std::string>> TakeLastRecord() override {
        return m_.TakeLastRecord();
    }

  private:
    OptionMeasurement& m_;
};

}  // namespace vsm
