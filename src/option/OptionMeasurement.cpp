/*
 * Lets the measurement and locate threads drive whichever CAN module set the control center holds,
 * and records their results in the data files. Four nested adapters each fetch that module set, or
 * its readings, from OptionHardware on every call instead of keeping one, so a module reset
 * between calls takes effect at the next call. The data files, the output and the centering object
 * are built lazily, on first use or at Attach, and then reused. Attach hands both threads their
 * parts and points the hardware's motor-fault stop at the measure dialog, and the destructor
 * clears it again. Lines appended through Output or UpdateDatafile are split into fields and kept
 * under a mutex until OptionDataFiles takes them.
 */
#include "option/OptionMeasurement.h"

#include <filesystem>
#include <utility>

#include "can/CanModules.h"
#include "can/MotorParameters.h"
#include "controller/IControllerChannel.h"
#include "core/SimBit.h"
#include "measure/CanMeasureModules.h"
#include "measure/DataFileFormat.h"
#include "measure/DataFileOutput.h"
#include "measure/RunMeasure.h"
#include "option/OptionHardware.h"
#include "option/Version.h"
#include "platform/MessageLoop.h"
#include "platform/Paths.h"
#include "platform/StatusSink.h"
#include "positioning/Centering.h"
#include "positioning/Locate.h"
#include "ui/TraceList.h"

namespace vsm {
namespace {
// Every Modules call returns this when the control center has no module set.
constexpr int kNoCard = 6;

// A data line's fields; no field of a data line holds a comma.
std::vector<std::string> SplitFields(const std::string& line) {
    // Splits on every comma, keeping empty fields: "a,,b" gives {"a","","b"}, "a," gives {"a",""}
    // and an empty line gives {""}, so the result is never empty.
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        // When no comma is left, comma is npos and substr clamps the count, so the last field runs
        // to the end of the line.
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}
}  // namespace

// The modules the measurement thread drives: whichever set is connected now.
// Each call holds that set, so a module reset on the way cannot free it.
class OptionMeasurement::Modules final : public IMeasureModules {
  public:
    // Keeps only references; no module set is cached between calls.
    Modules(OptionHardware& hw, OptionContext& ctx) : hw_(hw), ctx_(ctx) {}

    int MotorRead(int p, double& v) override {
        return With([&](CanMeasureModules& m) { return m.MotorRead(p, v); });
    }
    int MotorWrite(int p, double v) override {
        return With([&](CanMeasureModules& m) { return m.MotorWrite(p, v); });
    }
    int MotorReadResults(TMotorResults& r) override {
        return With([&](CanMeasureModules& m) { return m.MotorReadResults(r); });
    }
    int MotorSetOscillation(double a, double f) override {
        return With([&](CanMeasureModules& m) { return m.MotorSetOscillation(a, f); });
    }
    int MotorSetAmplitude(double a, double rate) override {
        return With([&](CanMeasureModules& m) { return m.MotorSetAmplitude(a, rate); });
    }
    int MotorMoveTo(double x) override {
        return With([&](CanMeasureModules& m) { return m.MotorMoveTo(x); });
    }
    // Goes straight to the hardware instead of through With, so it needs no per-call module view.
    void LowerAndStopMotor() override { hw_.LowerAndStopMotor(); }
    int MotorReset() override {
        return With([&](CanMeasureModules& m) { return m.MotorReset(); });
    }
    int VsmRead(int p, double& v) override {
        return With([&](CanMeasureModules& m) { return m.VsmRead(p, v); });
    }
    int VsmWrite(int p, double v) override {
        return With([&](CanMeasureModules& m) { return m.VsmWrite(p, v); });
    }
    int VsmSetGain(int gain, bool& newGain) override {
        return With([&](CanMeasureModules& m) { return m.VsmSetGain(gain, newGain); });
    }
    int VsmSetOscillation(double f) override {
        return With([&](CanMeasureModules& m) { return m.VsmSetOscillation(f); });
    }
    int VsmEnablePDOs(bool on) override {
        return With([&](CanMeasureModules& m) { return m.VsmEnablePDOs(on); });
    }
    int VsmCompletionState(int& state) override {
        return With([&](CanMeasureModules& m) { return m.VsmCompletionState(state); });
    }
    // Comes from the stored settings, not from the module.
    bool VsmPDOsEnabled() const override { return ctx_.Settings.SystemData.PDOsEnabled != 0; }
    int VsmReadPdoResults(TVsmResults& r) override {
        return With([&](CanMeasureModules& m) { return m.VsmReadPdoResults(r); });
    }
    int VsmReadResultRecord(TVsmResults& r) override {
        return With([&](CanMeasureModules& m) { return m.VsmReadResultRecord(r); });
    }
    int VsmReadRawBlock(std::vector<std::uint8_t>& block) override {
        return With([&](CanMeasureModules& m) { return m.VsmReadRawBlock(block); });
    }
    int VsmReadAdcExtremes(TVsmAdcBuffer& buffer) override {
        return With([&](CanMeasureModules& m) { return m.VsmReadAdcExtremes(buffer); });
    }
    int VsmReset() override {
        return With([&](CanMeasureModules& m) { return m.VsmReset(); });
    }
    void DisconnectVsm() override { hw_.Center().DisconnectVsm(true); }
    // True only when the connect call returns 0 and the system's ready state is also 0.
    bool ConnectVsm() override {
        return hw_.Center().ConnectVsm() == 0 && ctx_.SystemReadyState == 0;
    }
    // A fixed wait of 2000 ms.
    double ResetDelayMs() const override { return 2000; }

    // The motor stopped under a measurement: the motor-fault reaction, as for
    // the motor's encoder-fault ("{8,1}") emergency.
    void ReportMotorFault() {
        // Without a module set nothing is reported.
        std::shared_ptr<CanModules> set = hw_.Center().Modules();
        if (!set) return;
        // The record starts as eight zero bytes, and only bytes 1 and 2 are filled in.
        std::array<std::uint8_t, 8> record{};
        record[1] = 0xFF;  // error code 0xFF00, the modules' own
        record[2] = static_cast<std::uint8_t>(set->motor->MotorFaultEmergencies()[1]);
        set->can->Emergencies().HandleMotorFault(false, set->motor->Node(),
                                                 "Motor stopped while measuring", record);
    }

  private:
    template <class F>
    int With(F&& f) {
        // Holding the shared_ptr for the whole call keeps the set alive even if the control center
        // swaps or drops it meanwhile.
        std::shared_ptr<CanModules> set = hw_.Center().Modules();
        if (!set) return kNoCard;
        // A fresh view is built for each call, so it always sees the current set; its own stop,
        // connect and disconnect hooks stay empty because this class answers those calls itself
        // through the hardware.
        CanMeasureModules m(CanMeasureModulesInputs{
            .can = *set->can,
            .motor = *set->motor,
            .vsm = *set->vsm,
            .systemData = ctx_.Settings.SystemData,
            .moveTo = [this](double x) { return hw_.Positioning().MoveToPosition(x); },
            .lowerAndStopMotor = {},
            .disconnect = {},
            .connect = {}});
        return f(m);
    }

    OptionHardware& hw_;
    OptionContext& ctx_;
};

// The motor and data-map readings a data line carries.
class OptionMeasurement::Readings final : public IDataLineReadings {
  public:
    explicit Readings(OptionHardware& hw) : hw_(hw) {}
    // Both motor readings give NO_VALUE when no set is connected or the SDO read returns nonzero.
    double MotorCurrent() override { return Read(MotorParam::MeasureCurrent); }
    double MotorTemperature() override { return Read(MotorParam::MotorTemperature); }
    // The heatsink and board temperatures come from the control center, not from an SDO read.
    double MotorHeatsinkTemperature() override { return hw_.Center().MotorHeatsinkTemperature(); }
    double MotorBoardTemperature() override { return hw_.Center().MotorBoardTemperature(); }
    void MapValues(bool interactive, std::uint32_t mask,
                   std::array<std::string, 30>& fields) override {
        // With no module set, the fields are left as the caller passed them.
        if (auto set = hw_.Center().Modules())
            set->can->MapData().GetCanMapData(interactive, mask, fields);
    }

  private:
    double Read(int param) {
        auto set = hw_.Center().Modules();
        double v = NO_VALUE;
        if (!set || set->motor->ReadSDO(param, v) != 0) return NO_VALUE;
        return v;
    }
    OptionHardware& hw_;
};

// What the data files show of themselves: the control center's caption and
// the windows' display, on the host thread (elsewhere they wait for the next
// choice); the title is kept for any thread.
class OptionMeasurement::FileHost final : public IDataFileHost {
  public:
    FileHost(OptionHardware& hw, const HostServices& s) : hw_(hw), s_(s) {}
    std::string Title() override {
        // Locked because ShowSample can write the title from another thread.
        std::lock_guard g(mutex_);
        return title_;
    }
    void DataFileChosen(const std::string& path) override {
        // Off the host thread the choice is dropped entirely, caption included; on it the caption
        // shows only the file name, so "/data/run1.dat" shows as "run1.dat".
        if (!OnHostThread()) return;
        hw_.Center().SetDatafileName(std::filesystem::path(path).filename().string());
        if (display.chosen) display.chosen(path);
    }
    void SelectMomentUnits(int units) override {
        if (OnHostThread() && display.units) display.units(units);
    }
    void ShowSample(const TSampleDescription& sample) override {
        {
            std::lock_guard g(mutex_);
            // The title is stored on any thread, but it is shown only on the host thread.
            title_ = sample.sTitle;
        }
        if (OnHostThread() && display.sample) display.sample(sample);
    }

    DataFileDisplay display;  // host thread

  private:
    // With no loop, no thread counts as the host thread, so nothing is shown.
    bool OnHostThread() const { return s_.loop && s_.loop->IsHostThread(); }

    OptionHardware& hw_;
    const HostServices& s_;
    std::mutex mutex_;
    std::string title_;
};

// The moment computation into the current data file; the touchdown that
// positioning recorded goes into the next computed line's comment.
class OptionMeasurement::Output final : public IMeasurementOutput {
  public:
    Output(OptionMeasurement& owner, DataFileOutput out) : owner_(owner), out_(std::move(out)) {}
    int ComputeResults(TVsmMeasurement& m) override {
        // Taking the touchdown consumes it, so only the next computed line's comment carries it.
        const double touchdown = owner_.Centering().TakePendingTouchdownPosition();
        if (touchdown != NO_VALUE) owner_.Comments().PendingTouchdown = touchdown;
        return out_.ComputeResults(m);
    }
    std::string FormatDataLine(TVsmMeasurement& m) override { return out_.FormatDataLine(m); }
    int AppendDataLine(bool interactive, const std::string& line) override {
        // The record is kept before the append, so it is there even when the append fails.
        owner_.KeepRecord(line);
        return out_.AppendDataLine(interactive, line);
    }

  private:
    OptionMeasurement& owner_;
    DataFileOutput out_;
};

// in_ is initialised first, so the adapters below read the moved-in references.
OptionMeasurement::OptionMeasurement(OptionMeasurementInputs in)
    : in_(std::move(in)),
      fileHost_(std::make_unique<FileHost>(in_.hardware, in_.services)),
      modules_(std::make_unique<Modules>(in_.hardware, in_.ctx)),
      readings_(std::make_unique<Readings>(in_.hardware)) {}

OptionMeasurement::~OptionMeasurement() {
    // The installed stop captures the measure object and the display; clearing it leaves the
    // hardware nothing to call once this object is gone.
    in_.hardware.SetMotorFaultStop({});
}

void OptionMeasurement::SetDataFileDisplay(DataFileDisplay display) {
    fileHost_->display = std::move(display);
}

TDataFiles& OptionMeasurement::Files() {
    // Built once: the platform, settings and services of the first call stay in the environment,
    // and later calls return the same object.
    if (!files_) {
        OptionContext& ctx = in_.ctx;
        const HostServices& s = in_.services;
        files_ = std::make_unique<TDataFiles>(
            TDataFilesEnvironment{.platform = ctx.platformKind,
                                  .system = ctx.Settings.SystemData,
                                  .paths = *s.paths,
                                  .status = *s.status,
                                  .clock = *s.clock,
                                  .versionText = OptionVersionText(OptionFileVersion()),
                                  .timeStamp =
                                      [this] {
                                          // With no controller link the time stamp is 0.0.
                                          IControllerChannel* c = in_.controller();
                                          return c ? c->ControllerTime() : 0.0;
                                      },
                                  .modules = [this] { return HeaderModules(); },
                                  .host = *fileHost_});
    }
    return *files_;
}

THeaderModules OptionMeasurement::HeaderModules() const {
    // The serial numbers always come from the calibration records; the names and versions are
    // filled only while a module set is connected, and otherwise keep their defaults.
    THeaderModules h;
    const TCalibrationRecords& cal = in_.hardware.Calibration();
    h.motorSerial = cal.Motor.SerialNumber;
    h.vsmSerial = cal.Vsm.SerialNumber;
    h.preampSerial = cal.Preamp.SerialNumber;
    h.coilSerial = cal.Coil.SerialNumber;
    if (auto set = in_.hardware.Center().Modules()) {
        h.motorName = set->motor->DeviceName;
        h.motorHwVersion = set->motor->HardwareVersion;
        h.motorSwVersion = set->motor->SoftwareVersion;
        h.vsmName = set->vsm->DeviceName;
        h.vsmHwVersion = set->vsm->HardwareVersion;
        h.vsmSwVersion = set->vsm->SoftwareVersion;
    }
    return h;
}

void OptionMeasurement::Attach(TRunMeasure& measure, TLocate& locate, IMeasureDisplay* display,
                               TraceList* trace) {
    OptionContext& ctx = in_.ctx;
    const HostServices& s = in_.services;
    OptionHardware& hw = in_.hardware;
    // Positioning exists only once the controller link exists, so Attach relies on that order.
    TPositioning& positioning = hw.Positioning();
    // The same update function serves both the centering object and the locate thread, so both
    // write records through UpdateDatafile.
    const LocateDatafileUpdate update = [this](int type, double x) {
        return UpdateDatafile(type, x);
    };
    // Centering and output are made on the first Attach and reused by later ones.
    if (!centering_)
        centering_ = std::make_unique<TCentering>(positioning, hw.Centering(), ctx, update);
    if (!output_) {
        output_ = std::make_unique<Output>(
            *this, DataFileOutput(
                       TMomentContext{.system = ctx.Settings.SystemData,
                                      .calibration = hw.Calibration(),
                                      .comments = comments_,
                                      .userTempIndex = 0,
                                      .trace = {}},
                       [this] { return LineContext(); }, *readings_, Files()));
    }
    MeasureParts parts;
    parts.controller = in_.controller();
    parts.modules = modules_.get();
    parts.systemData = &ctx.Settings.SystemData;
    parts.calibration = &hw.Calibration();
    parts.output = output_.get();
    parts.display = display;
    // With no trace buffer, both the trace line and the debug line stay empty.
    if (trace) {
        parts.traceLine = [trace](const std::string& line) { trace->Add(line, false); };
        parts.debugLine = parts.traceLine;
    }
    parts.centering = HooksFrom(*centering_);
    parts.reportMotorError = [modules = modules_.get()] { modules->ReportMotorFault(); };
    // With a measure dialog, a motor fault stops it through the dialog's mode; without one, the
    // run's cancel request is raised directly.
    hw.SetMotorFaultStop([display, &measure](int mode) {
        if (display)
            display->StopMeasuring(mode);
        else
            measure.CancelRequest = true;
    });
    // Without path services no lock-in trace file is named.
    if (s.paths) parts.traceLockinFile = s.paths->LogFiles() / "tracelockin.dat";
    measure.Attach(parts);

    locate.Attach(LocateLinks{
        .positioning = &positioning,
        .centering = &hw.Centering(),
        .controller = in_.controller(),
        .updateCenter = [&hw](double c) { hw.Messages().UpdateCenter(c); },
        .autoCenterUpdate = [&hw](double dT, double dK,
                                  double dH) { hw.Messages().AutoCenterUpdate(dT, dK, dH); },
        .updateDatafile = update});
}

TDataLineContext OptionMeasurement::LineContext() const {
    return TDataLineContext{.platform = in_.ctx.platformKind,
                            .system = in_.ctx.Settings.SystemData,
                            .canBusSimulated = (in_.ctx.SimulationFlags & SimBit::CanBus) != 0};
}

int OptionMeasurement::UpdateDatafile(int locateType, double location) {
    // Maps the locate type to a measure-type code: type 1 gives 2, 2 gives 3, 3 gives 4; entry 0
    // is never reached after the range check.
    static constexpr std::int32_t kCodes[] = {0, 2, 3, 4};
    // Types 0, 4 and others return 1 without writing anything.
    if (locateType < 1 || locateType > 3) return 1;
    IControllerChannel* controller = in_.controller();
    TFields reading = NoValueFields();
    double pressure = NO_VALUE;
    // With no controller the fields stay at NoValueFields and the pressure at NO_VALUE, but a line
    // is still written.
    if (controller) {
        controller->ReadSystemData(7, true, reading, 30);
        pressure = controller->ReadPressure();
    }
    TVsmMeasurement m;
    TMeasurementData& d = m.fMeasureData;
    // Both field sets hold the same single reading, and the field's minimum, maximum and value are
    // all that reading's field entry.
    d.fCryxFields1 = d.fCryxFields2 = reading;
    d.fCryxSysPres = pressure;
    d.fValid = true;
    d.fTime = reading[FieldIndex::Time];
    d.fTemperature = d.fMinTemperature = d.fMaxTemperature = NO_VALUE;
    d.fField = d.fMinField = d.fMaxField = reading[FieldIndex::Field];
    d.fPosition = location;
    m.fMeasureSetup.fMeasureType = kCodes[locateType];
    m.fMeasureResults.fValid = true;
    // Formatted directly with the current line context, bypassing Output, so no pending touchdown
    // is consumed here.
    const std::string line = FormatDataLine(m, LineContext(), *readings_);
    KeepRecord(line);
    TDataFiles& files = Files();
    // Returns 0 only when the append returned 0.
    return files.AppendDataLine(false, files.CurrentDataFile(), AppendKind::Data, line) == 0 ? 0
                                                                                             : 1;
}

void OptionMeasurement::KeepRecord(const std::string& line) {
    // Locked because lines arrive from whichever thread appends, while another thread takes them.
    std::lock_guard g(recordMutex_);
    lastRecord_ = SplitFields(line);
}

std::optional<std::vector<std::string>> OptionMeasurement::TakeLastRecord() {
    std::lock_guard g(recordMutex_);
    // Returns the record and clears it, so a second call with no new line in between gets nullopt.
    return std::exchange(lastRecord_, std::nullopt);
}

void OptionDataFiles::ClearCurrentName() {
    // An empty name makes FileChosen false.
    m_.Files().SetCurrentDataFile("");
}

bool OptionDataFiles::FileChosen() const {
    return !m_.Files().CurrentDataFile().empty();
}

bool OptionDataFiles::ChosenFileExists() const {
    std::error_code ec;
    // The error_code overload reports failure as false instead of throwing; a directory or an
    // empty name also gives false.
    return std::filesystem::is_regular_file(m_.Files().CurrentDataFile(), ec);
}

void OptionDataFiles::UseDefaultFile() {
    m_.Files().DefaultDataFile();
}

}  // namespace vsm
