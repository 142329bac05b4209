/*
 * Carries out one line of a sequence for each of the option's seven command kinds. Run maps the
 * kind number to a handler. Most handlers parse the line into a command object, check that the
 * sample is centered, stop or cancel what is measuring, set auto-centering, and pass a request to
 * the measurement threads. Measure, field-sweep, temperature-sweep, FORC and locate commands are
 * kept between lines, while data-file and comment commands are made fresh for each line. Refusals,
 * and lines that leave nothing waiting, end with Release; a request handed over with its hold flag
 * set returns without it.
 */
#include "option/SequenceRunner.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "config/calibration/CalibrationRecords.h"
#include "controller/IControllerChannel.h"
#include "core/NoValue.h"
#include "core/Platform.h"
#include "measure/DataFileFormat.h"
#include "measure/DataFileHeader.h"
#include "measure/DataFileNames.h"
#include "measure/DataFiles.h"
#include "measure/LimitsRefresh.h"
#include "measure/SpacingFromCmd.h"
#include "measure/SweepPlan.h"
#include "platform/DateTime.h"
#include "platform/Delay.h"
#include "platform/Paths.h"
#include "platform/StatusSink.h"
#include "positioning/CenteringState.h"
#include "sequence/CommentCmd.h"
#include "sequence/DatafileCmd.h"
#include "sequence/ForcCmd.h"
#include "sequence/HysteresisFieldCmd.h"
#include "sequence/HysteresisTemprCmd.h"
#include "sequence/LocateCmd.h"
#include "sequence/MeasureCmd.h"
#include "sequence/SequenceCmd.h"

namespace vsm {
namespace {

// StopWhatRuns stops trying after 30000 ms, which is about thirty one-second waits.
constexpr double kStopLimitMs = 30000;

std::string Upper(std::string s) {
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// Output longer than the 160-byte buffer is cut short by snprintf. Formats with fewer conversions
// ignore the trailing zero arguments.
std::string Printf(const char* format, double a, double b = 0, double c = 0) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

// A sequence's data-file path: "\" as "/", a relative path from the working
// directory.
std::filesystem::path SequencePath(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    std::error_code ec;
    // With an error code, a failure gives an empty path instead of throwing.
    return std::filesystem::absolute(std::filesystem::path(text), ec);
}

// The parse result of a line; a malformed A/C or V/M item reads as incomplete.
template <class Cmd>
int ParseLine(Cmd& cmd, const std::string& text) {
    try {
        // Callers take 0 as a complete line. RunMeasure and both sweeps ignore this result and
        // judge completeness by ReadUpToMapItem instead.
        return cmd.ParseCommandString(text);
    } catch (const SeqCmdError&) {
        return 2;
    }
}

}  // namespace

SequenceRunner::SequenceRunner(SequenceRunnerInputs in) : in_(std::move(in)) {}
SequenceRunner::~SequenceRunner() = default;

// The result is 0 on every path; outcomes are reported only as status lines. An unknown kind
// number is reported and released.
int SequenceRunner::Run(int kind, const std::string& params, const SequenceDefaults& defaults) {
    const auto known = SeqCmdKindFromInt(kind);
    if (!known) {
        Status(StatusLevel::Warning,
               "Not a sequence command of the option: " + std::to_string(kind));
        Release();
        return 0;
    }
    switch (*known) {
        case SeqCmdKind::Measure:
            RunMeasure(params, defaults);
            break;
        case SeqCmdKind::Datafile:
            RunDatafile(params, defaults);
            break;
        case SeqCmdKind::Comment:
            RunComment(params, defaults);
            break;
        case SeqCmdKind::Locate:
            RunLocate(params, defaults);
            break;
        case SeqCmdKind::HysteresisField:
            RunFieldSweep(params, defaults);
            break;
        case SeqCmdKind::HysteresisTempr:
            RunTemperatureSweep(params, defaults);
            break;
        case SeqCmdKind::Forc:
            RunForc(params, defaults);
            break;
    }
    return 0;
}

// ---- Common steps ----------------------------------------------------------

void SequenceRunner::Status(int level, const std::string& text) {
    in_.status.ShowStatus(level, text);
}

void SequenceRunner::Release() {
    std::string reply;
    // The reply is discarded, and nothing is sent while there is no controller link.
    if (IControllerChannel* c = in_.controller()) c->SendCommand("HOLDOFF -1", reply);
}

void SequenceRunner::Delay(double ms) {
    OptionContext& ctx = in_.ctx;
    // Waits through the clock and loop, passing along the check OptionState == -1.
    vsm::Delay(DelayContext{in_.clock, in_.loop, [&ctx] { return ctx.OptionState == -1; }}, ms);
}

std::string SequenceRunner::Now() const {
    return FormatDateTime(in_.clock.WallNow());
}

bool SequenceRunner::Centered() {
    // NO_VALUE means no sample location is known; the line is then refused and the sequence
    // released.
    if (in_.ctx.SampleLocation != NO_VALUE) return true;
    Status(StatusLevel::Warning, "The Sample must be centered before measuring.");
    Release();
    return false;
}

bool SequenceRunner::StopWhatRuns(const char* refusal) {
    // Returns at once when nothing is measuring. Otherwise it cancels again after each one-second
    // wait until MeasuringState reads 0. If the state never clears, the elapsed time passes 30000
    // ms after about thirty waits, and the refusal text is shown, followed by Release and false.
    if (in_.ctx.MeasuringState <= 0) return true;
    const double start = ToMilliseconds(in_.clock.Now());
    in_.threads.CancelMeasurement();
    do {
        in_.threads.CancelMeasurement();
        Delay(1000);
        if (ToMilliseconds(in_.clock.Now()) - start > kStopLimitMs) {
            Status(StatusLevel::Warning, refusal);
            Release();
            return false;
        }
    } while (in_.ctx.MeasuringState != 0);
    return true;
}

void SequenceRunner::ApplyCentering(int mode, double deltaTime, double deltaTemperature,
                                    double deltaField) {
    in_.centering.SetAuto(AutoCentering{.mode = mode,
                                        .timeThreshold = deltaTime,
                                        .temperatureThreshold = deltaTemperature,
                                        .fieldThreshold = deltaField});
}

void SequenceRunner::ApplyCentering(int mode, const TMeasureCmd& cmd) {
    ApplyCentering(mode, cmd.DeltaTime, cmd.DeltaTemperature, cmd.DeltaField);
}

void SequenceRunner::HandOver(const MeasureRequest& request) {
    // The hold flag is always true here, so the sequence is not released; the runner then waits 10
    // ms.
    in_.threads.RequestMeasurement(request, true);
    Delay(10);
}

bool SequenceRunner::Complete(bool complete, const char* keyword) {
    // An incomplete line gets a warning naming its keyword and a Release, and the caller returns.
    if (complete) return true;
    Status(StatusLevel::Warning,
           std::string("Unable to read the ") + keyword + " line, skipping it.");
    Release();
    return false;
}

// ---- VSMCO ------------------------------------------------------------------

void SequenceRunner::RunMeasure(const std::string& params, const SequenceDefaults& defaults) {
    // Centering is required even for a stop line.
    if (!Centered()) return;
    // A throwaway command parsed from the upper-cased text gives StartStop and MeasureType without
    // touching the kept command.
    TMeasureCmd probe(defaults);
    ParseLine(probe, Upper(params));
    // Only the integer part is compared, so a StartStop of 1.7 also stops.
    if (std::trunc(probe.StartStop) == 1) {
        if (in_.ctx.MeasuringState > 0) Status(StatusLevel::Info, "Stopping Measuring");
        in_.threads.CancelMeasurement();
        if (in_.stopDialog) in_.stopDialog();
        Release();
        in_.threads.StopWaiting();
        return;
    }
    // Made once from the first line's defaults and parsed again for each later line; MeasureType
    // is taken from the probe before that parse.
    if (!measureCmd_) measureCmd_ = std::make_unique<TMeasureCmd>(defaults);
    TMeasureCmd& cmd = *measureCmd_;
    cmd.MeasureType = std::trunc(probe.MeasureType);
    ParseLine(cmd, params);
    if (!Complete(cmd.ReadUpToMapItem(), "VSMCO")) return;
    in_.threads.CancelMeasurement();
    // Platform default flags are OR-ed in, so they only ever add bits.
    cmd.DataFlags |= DefaultDataFlags(in_.ctx.platformKind);
    cmd.Interactive = 0;
    if (in_.startDialog) in_.startDialog();
    if (in_.showCommand) in_.showCommand(cmd);

    // A MeasureType of 0 means continuous; any other value means a single measurement.
    const bool single = cmd.MeasureType != 0;
    // The centering settings go first: the thread reads them from its first cycle.
    ApplyCentering(static_cast<int>(std::nearbyint(cmd.AutoCenter)), cmd);
    // A single measurement, or one with test-mode data, keeps the sequence held; otherwise the
    // sequence is released below while measuring continues.
    const bool holds = single || !cmd.TestModeData.empty();
    in_.threads.RequestMeasurement(MeasureRequest::FromCommand(cmd), holds);
    Delay(10);
    Status(StatusLevel::Info, single ? "Running Single Measure" : "Starting Continuous Measuring");
    Status(StatusLevel::Info, single ? "Single Measure" : "Start/Reconfigure Measuring");
    // A continuous measurement goes on while the sequence continues.
    if (!holds) {
        Release();
        in_.threads.StopWaiting();
    }
}

// ---- VSMMH ------------------------------------------------------------------

void SequenceRunner::RunFieldSweep(const std::string& params, const SequenceDefaults& defaults) {
    if (!fieldSweep_) fieldSweep_ = std::make_unique<THysteresisFieldCmd>(defaults);
    THysteresisFieldCmd& cmd = *fieldSweep_;
    // Parsed and announced before the centering check, so an uncentered sample still logs
    // "Starting …".
    ParseLine(cmd, params);
    if (!Complete(cmd.ReadUpToMapItem(), "VSMMH")) return;
    cmd.DataFlags |= DefaultDataFlags(in_.ctx.platformKind);
    cmd.Interactive = 0;
    std::string description = cmd.GetEditorString(defaults);
    // Keeps the editor text before "AutoCenter". If that word is absent, find returns npos and the
    // whole text stays.
    description = description.substr(0, description.find("AutoCenter"));
    Status(StatusLevel::Info, "Starting " + description);

    if (!Centered()) return;
    if (!StopWhatRuns("Unable to stop the current measurement, skipping Hysteresis command."))
        return;
    if (in_.startDialog) in_.startDialog();
    ApplyCentering(static_cast<int>(std::trunc(cmd.AutoCenter)), cmd);

    FieldSpacing spacing;
    const SpacingCount count = DeriveSpacing(cmd, spacing);
    // A spacing that cannot be counted is reported with its own error text, and the line is
    // released.
    if (!count.Ok()) {
        Status(StatusLevel::Warning, count.Error);
        Release();
        return;
    }
    // The thread plans the run again from its copy; a recording sweep, or a
    // continuous measurement, takes each point once.
    const int kind = SweepModeFor(cmd.StepMode, cmd.HysTimedContraint, cmd.MeasureType);
    if (kind == 1 || cmd.MeasureType == 0) cmd.Repetitions = 1;
    // Field limits are refreshed from the controller when there is a link; otherwise the limits
    // already in the context are used.
    if (IControllerChannel* c = in_.controller()) RefreshFieldLimits(*c, in_.ctx.Limits);
    HandOver(MeasureRequest::FromFieldSweep(cmd, kind));
}

// ---- VSMMT ------------------------------------------------------------------

void SequenceRunner::RunTemperatureSweep(const std::string& params,
                                         const SequenceDefaults& defaults) {
    // The kept command is parsed only after the stop succeeds, so a refused line leaves it with
    // the previous line's values.
    Status(StatusLevel::Info, "Starting Temperature Measuring");
    if (!Centered()) return;
    if (!StopWhatRuns("Unable to stop the current measurement, skipping Temperature command."))
        return;
    if (!temperatureSweep_) temperatureSweep_ = std::make_unique<THysteresisTemprCmd>(defaults);
    THysteresisTemprCmd& cmd = *temperatureSweep_;
    ParseLine(cmd, params);
    if (!Complete(cmd.ReadUpToMapItem(), "VSMMT")) return;
    cmd.DataFlags |= DefaultDataFlags(in_.ctx.platformKind);
    cmd.Interactive = 0;
    if (in_.startDialog) in_.startDialog();
    ApplyCentering(static_cast<int>(std::trunc(cmd.AutoCenter)), cmd);

    // The clamp comes before the spacing, which counts the clamped run.
    if (IControllerChannel* c = in_.controller()) RefreshTemperatureLimits(*c, in_.ctx.Limits);
    ClampToLimits(cmd, in_.ctx.Limits);

    TemperatureSpacing spacing;
    const SpacingCount count = DeriveSpacing(cmd, spacing);
    if (!count.Ok()) {
        Status(StatusLevel::Warning, count.Error);
        Release();
        return;
    }
    const int kind = SweepModeFor(cmd.StepMode, cmd.HysTimedContraint, cmd.MeasureType);
    HandOver(MeasureRequest::FromTemperatureSweep(cmd, kind));
}

// ---- VSMFR ------------------------------------------------------------------

void SequenceRunner::RunForc(const std::string& params, const SequenceDefaults& defaults) {
    Status(StatusLevel::Info, "Starting FORC Measurement");
    if (!Centered()) return;
    if (!StopWhatRuns("Unable to stop the current measurement in progress, skipping FORC "
                      "measurement command."))
        return;
    if (!forcCmd_) forcCmd_ = std::make_unique<TForcCmd>(defaults);
    TForcCmd& cmd = *forcCmd_;
    // Unlike the sweeps, completeness here is the parse result itself.
    if (!Complete(ParseLine(cmd, params) == 0, "VSMFR")) return;
    cmd.DataFlags |= DefaultDataFlags(in_.ctx.platformKind);
    cmd.Interactive = 0;
    if (in_.startDialog) in_.startDialog();
    if (IControllerChannel* c = in_.controller()) RefreshFieldLimits(*c, in_.ctx.Limits);
    ApplyCentering(static_cast<int>(std::trunc(cmd.AutoCenter)), cmd);
    if (in_.showCommand) in_.showCommand(cmd);
    MeasureRequest request = MeasureRequest::FromCommand(cmd);
    // The FORC request goes out with HysteresisType set to 3 on top of the command's values.
    request.HysteresisType = 3;
    HandOver(request);
}

// ---- VSMLS ------------------------------------------------------------------

void SequenceRunner::RunLocate(const std::string& params, const SequenceDefaults& defaults) {
    IControllerChannel* controller = in_.controller();
    // With no controller link the line is treated as part of a running sequence. An empty
    // parameter text only releases.
    const bool sequence = controller ? controller->SequenceRunning(true) : true;
    if (!sequence || params.empty()) {
        // Nothing to do, but the sequence must go on.
        Release();
        return;
    }
    if (!locateCmd_) locateCmd_ = std::make_unique<TLocateCmd>(defaults);
    TLocateCmd& cmd = *locateCmd_;
    if (!Complete(ParseLine(cmd, params) == 0, "VSMLS")) return;
    // The integer part of MeasureType picks the locate kind. Kinds outside 1 to 5 log nothing but
    // still go on below.
    const int k = static_cast<int>(std::trunc(cmd.MeasureType));
    switch (k) {
        case 1:
            // A touchdown needs the coil's sample offset; without it the line is refused and
            // released.
            if (in_.coil.SampleOffset == NO_VALUE) {
                Status(StatusLevel::Info, "Touchdowns are disabled" + Now());
                Release();
                return;
            }
            Status(StatusLevel::Info, "Locating sample by Touchdown " + Now());
            break;
        case 2:
            Status(StatusLevel::Info, "Locating sample by Scan " + Now());
            break;
        case 3:
            Status(StatusLevel::Info, Printf("Defining sample location at %.3f mm", cmd.Location));
            break;
        case 4:
            Status(StatusLevel::Info, Printf("Moving sample to location %.3f mm", cmd.Location));
            break;
        case 5:
            Status(StatusLevel::Info, "Locating motor home position " + Now());
            break;
        default:
            break;
    }
    // During a continuous run the locate is queued on that thread and centering is applied at
    // once, and the sequence is released. Otherwise a standalone request goes out with no Release
    // here.
    if (in_.ctx.MeasuringState > 0 && in_.threads.RunningContinuous()) {
        in_.threads.SetPendingLocate(k);
        const int mode = AutoCenterMode(cmd.AutoCenter);
        // The Autocenter line is logged only when AutoCenter is above zero; the mode from
        // AutoCenterMode is applied either way.
        if (cmd.AutoCenter > 0)
            Status(StatusLevel::Info, Printf("Enabling Autocenter dt = %.2f, dT = %.0f, dH = %.0f",
                                             cmd.DeltaTime, cmd.DeltaTemperature, cmd.DeltaField));
        ApplyCentering(mode, cmd.DeltaTime, cmd.DeltaTemperature, cmd.DeltaField);
        Release();
        return;
    }
    Status(StatusLevel::Info, "Using Standalone Locate Command");
    in_.threads.RequestLocate(LocateRequest{.kind = k,
                                            .location = cmd.Location,
                                            .autoCenter = cmd.AutoCenter,
                                            .deltaTime = cmd.DeltaTime,
                                            .deltaTemperature = cmd.DeltaTemperature,
                                            .deltaField = cmd.DeltaField});
}

// ---- VSMDF ------------------------------------------------------------------

void SequenceRunner::RecordChange(const std::string& line) {
    if (!in_.paths) return;
    const std::filesystem::path file = in_.paths->LogFiles() / "VsmChangeLog.txt";
    // Truncated on each write, so the file holds only the latest change. Without paths nothing is
    // written, and a failed write goes to the log only.
    std::ofstream out(file, std::ios::trunc);
    out << line << "\r\n";
    if (!out) Status(StatusLevel::LogOnly, "Unable to write " + file.string());
}

void SequenceRunner::RunDatafile(const std::string& params, const SequenceDefaults& defaults) {
    TDatafileCmd cmd(defaults);
    TDataFiles* files = in_.files();
    // The line is parsed before the data folder is checked; an empty Datafile item changes nothing
    // but the release.
    if (!Complete(ParseLine(cmd, params) == 0, "VSMDF")) return;
    if (!files) {
        Status(StatusLevel::Warning, "Unable to Change Datafile, no data folder");
        Release();
        return;
    }
    if (!cmd.Datafile.empty()) {
        std::string path = SequencePath(cmd.Datafile).string();
        std::error_code ec;
        const bool exists = std::filesystem::exists(path, ec);
        // Only a new-file line makes a new file; any other keeps what is there.
        if (exists && cmd.FileAction != 0) {
            // Cleared before the check, so a file that fails the check still leaves the header
            // refresh off.
            files->MapHeaderRefresh = false;
            const TSystemData& system = in_.ctx.Settings.SystemData;
            // The existing file is checked against this platform's identification line; any result
            // but Good is reported and the current file is kept.
            const int check = CheckDataFile(path, IdentificationLine(in_.ctx.platformKind, system));
            if (check != DataFileCheck::Good) {
                Status(StatusLevel::Warning,
                       CheckDataFileText(check, path, DataFileChooser::Sequence));
            } else {
                std::string title;
                files->ReadDataFileHeader(path, true, title);
                const std::string line = "Sequence Changing Datafile to: " + path;
                Status(StatusLevel::Info, line);
                RecordChange(line);
                files->Choose(path);
            }
        } else {
            if (exists) {
                std::string error;
                // A new-file line naming an existing file gets the next free ".dat" name in the
                // same folder. If there is none, it is reported, with the error text when there is
                // one.
                const auto next = NextDataFileName(
                    path, ".dat", std::filesystem::path(path).parent_path(), &error);
                if (!next) {
                    Status(StatusLevel::Warning, "Unable to Create New Datafile: " + path +
                                                     (error.empty() ? "" : " (" + error + ")"));
                    Release();
                    return;
                }
                path = *next;
            }
            TSampleDescription sample = files->Sample();
            if (!cmd.FileTitle.empty()) sample.sTitle = cmd.FileTitle;
            // NewOnly creation; a nonzero result leaves the current data file in place.
            if (files->CreateDataFile(path, sample.sTitle, sample, CreateMode::NewOnly) != 0) {
                Status(StatusLevel::Warning, "Unable to Create New Datafile: " + path);
            } else {
                files->MapHeaderRefresh = true;
                const std::string line = "Sequence Changing Datafile to: " + path;
                Status(StatusLevel::Info, line);
                RecordChange(line);
                files->Choose(path);
            }
        }
        // Set whenever a Datafile was named, even when the change above failed.
        files->RawRecording = cmd.UseRawdata != 0;
    }
    Release();
}

// ---- VSMCM ------------------------------------------------------------------

void SequenceRunner::RunComment(const std::string& params, const SequenceDefaults& defaults) {
    TCommentCmd cmd(defaults);
    // The parse result is ignored; an empty comment, or no data folder, leaves only the release.
    ParseLine(cmd, params);
    TDataFiles* files = in_.files();
    if (!cmd.Comment.empty() && files) {
        IControllerChannel* c = in_.controller();
        // The comment is stamped with the controller's time, or "0.000" without a link, and
        // appended to both the data and raw parts of the current file.
        const std::string line = CommentLine(cmd.Comment, c ? c->ControllerTimeText() : "0.000");
        const std::string path = files->CurrentDataFile();
        files->AppendDataLine(false, path, AppendKind::Data, line);
        files->AppendDataLine(false, path, AppendKind::Raw, line);
    }
    Release();
}

}  // namespace vsm
