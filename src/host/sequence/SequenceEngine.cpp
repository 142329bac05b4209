/*
 * Runs a parsed sequence script against the installed option. Host lines before the first option
 * line run directly. Then the sequence is marked running, either on the controller or as a host
 * macro, submitted to the option, and each remaining line runs in order. Every wait goes through
 * WaitUntil, which pumps the host loop in one-second slices of instrument time and returns early
 * on a cancel; the hold-off observers set in the constructor wake the loop as soon as a hold
 * changes. A cancel ends the run after the current line and sends the option a stop line built
 * from its own default Measure line. Failures leave as std::runtime_error, after the running state
 * has been cleared.
 */
#include "host/sequence/SequenceEngine.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "host/HostRuntime.h"
#include "host/OptionSession.h"
#include "host/sequence/SweepEstimate.h"
#include "platform/MessageBoxes.h"
#include "sequence/SequenceCmd.h"
#include "ui/CenteringWindow.h"
#include "ui/CenteringWindowTarget.h"

namespace vsm::host {
namespace {

// How often a wait looks again at what it waits for, in instrument time; a
// change of the hold-off wakes it at once.
constexpr Duration kPollSlice = std::chrono::seconds(1);
// Bit 0 of the host's simulation request: everything simulated, the
// controller too (bit 1 leaves the controller live).
constexpr int kSimulateController = 1;
// A set point counts as reached within this much of its value.
constexpr double kFieldTolerance = 1;           // Oe
// Both tolerances are compared with the absolute difference of reading and target, so a 2 K set
// point counts as reached anywhere from 1.95 K to 2.05 K.
constexpr double kTemperatureTolerance = 0.05;  // K
// After a stop, the measurement thread gets this long to end its run.
constexpr Duration kStopGrace = std::chrono::seconds(5);

// The constructor uses this text and the next one as the keys for default box answers.
constexpr const char* kNoDatafileQuestion =
    "No Datafile Specified for Sequence. OK to use Default or CANCEL to quit";
constexpr const char* kBadDatafileQuestion =
    "Unable to open Datafile. OK to use Default or CANCEL to quit";
// Submit compares the latest box text with this one to append a hint about centring.
constexpr const char* kNotCentered = "The Sample must be centered before measuring.";

// Uses the same "line N: why" form as the script parser's refusals, so run errors and parse errors
// read alike.
std::runtime_error LineError(const ScriptLine& line, const std::string& why) {
    return std::runtime_error("line " + std::to_string(line.number) + ": " + why);
}

// Formats with one decimal, e.g. 12.345 becomes "12.3 s".
std::string Seconds(double s) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f s", s);
    return buffer;
}

}  // namespace

// start_ is taken here, so ElapsedSeconds counts from the engine's creation, not from Run.
SequenceEngine::SequenceEngine(OptionSession& session, HostRuntime& runtime, Progress progress)
    : session_(session),
      runtime_(runtime),
      progress_(std::move(progress)),
      start_(runtime.GetClock().Now()) {
    // A host runs a sequence file with the default data file until a line
    // chooses another.
    runtime_.Boxes().SetDefaultAnswerFor(kNoDatafileQuestion, BoxAnswer::Ok);
    runtime_.Boxes().SetDefaultAnswerFor(kBadDatafileQuestion, BoxAnswer::Ok);
    // Both observers only wake the loop, so a wait in WaitUntil checks HoldoffSet again at once
    // instead of after the rest of its slice.
    MessageLoop& loop = runtime_.Loop();
    session_.Rig().Model().SetHoldoffObserver([&loop] { loop.Wake(); });
    session_.Host().SetHoldoffObserver([&loop] { loop.Wake(); });
}

// Clears both observers, so neither calls into the loop captured by the constructor once the
// engine is gone.
SequenceEngine::~SequenceEngine() {
    session_.Rig().Model().SetHoldoffObserver({});
    session_.Host().SetHoldoffObserver({});
}

// Read from the runtime's clock, so under a virtual clock it follows instrument time rather than
// wall time.
double SequenceEngine::ElapsedSeconds() const {
    return ToMilliseconds(runtime_.GetClock().Now() - start_) / 1000;
}

void SequenceEngine::Report(const ScriptLine& line, const std::string& what) {
    if (progress_)
        progress_("line " + std::to_string(line.number) + " [" + Seconds(ElapsedSeconds()) + "] " +
                  what);
}

// Example: for FIELD, VSMMH, WAITFOR, first is 1, so FIELD runs, then the sequence is marked
// running and submitted, then VSMMH and WAITFOR run. With no option line, Submit is never called.
// cancel_ is checked before each line, so a cancel lets the current wait return and then ends the
// loop.
void SequenceEngine::Run(const SequenceScript& script) {
    const std::size_t first = script.FirstOptionLine();
    try {
        for (std::size_t i = 0; i < first && !cancel_; ++i) RunLine(script.lines[i]);
        if (first < script.lines.size() && !cancel_) {
            // The running state is set before Submit, and the catch below clears it again if
            // Submit throws.
            SetSequenceRunning(true);
            Submit();
            for (std::size_t i = first; i < script.lines.size() && !cancel_; ++i)
                RunLine(script.lines[i]);
        }
    } catch (...) {
        // Clears only a state that was set, so a failure among the leading host lines touches
        // nothing before the exception goes on to the caller.
        if (sequenceRunning_) SetSequenceRunning(false);
        throw;
    }
    // StopMeasuring runs on any cancel, even one that came during the leading host lines, and it
    // runs before the running state is cleared.
    if (cancel_) StopMeasuring();
    if (sequenceRunning_) SetSequenceRunning(false);
}

// Each line is reported before it runs. WAITFOR turns its seconds into a deadline on the runtime's
// clock, e.g. 2.5 waits 2500 ms; a cancel ends that wait without an error. CHAMBER passes its code
// as an int, and any nonzero return counts as a refusal.
void SequenceEngine::RunLine(const ScriptLine& line) {
    Report(line, line.text);
    switch (line.kind) {
        case ScriptLine::Kind::Option:
            RunOptionLine(line);
            break;
        case ScriptLine::Kind::Field:
            RunField(line);
            break;
        case ScriptLine::Kind::Temp:
            RunTemperature(line);
            break;
        case ScriptLine::Kind::WaitFor: {
            const Duration until =
                runtime_.GetClock().DeadlineIn(Milliseconds(line.numbers.at(0) * 1000));
            WaitUntil([&] { return runtime_.GetClock().Now() >= until; });
            break;
        }
        case ScriptLine::Kind::Chamber:
            if (session_.Rig().Model().SetChamber(static_cast<int>(line.numbers.at(0))) != 0)
                throw LineError(line, "the chamber refused the code");
            break;
        case ScriptLine::Kind::Center:
            RunCenter(line);
            break;
    }
}

// ---- The option's lines ----------------------------------------------------

// On Cryx the controller runs the sequence and the option holds it there, unless
// the option simulates the controller: then nothing reaches the controller, and
// the sequence runs as the host's own (a macro), held through the host object.
bool SequenceEngine::ControllerRun() const {
    // Example: a simulate value of 1 or 3 has bit 0 set and gives false; 2 leaves bit 0 clear and
    // gives true on Cryx.
    return session_.Rig().PlatformKind() == Platform::Cryx &&
           (runtime_.Options().simulate & kSimulateController) == 0;
}

// Writes 1 or 0 to whichever holder ControllerRun picks, so the set and the clear in Run reach the
// same object as long as the platform and options stay fixed.
void SequenceEngine::SetSequenceRunning(bool running) {
    sequenceRunning_ = running;
    if (ControllerRun())
        session_.Rig().Model().SetSequenceState(running ? 1 : 0);
    else
        session_.Host().SetMacroState(running ? 1 : 0);
}

// Reads the hold from the same holder. Under a controller run this is the model's flag; otherwise
// it is the host's state, where only exactly 1 counts as held.
bool SequenceEngine::HoldoffSet() const {
    if (ControllerRun()) return session_.Rig().Model().Holdoff();
    return session_.Host().HoldoffState() == 1;
}

// Starts the sequence with an empty data file name. Mode 2 is passed only on Cryx with the
// controller simulated, and 0 otherwise. value starts at 1, and any nonzero value after the call
// is a refusal. The reason given is the latest message box text, or the raw value when no box was
// shown.
void SequenceEngine::Submit() {
    std::int32_t value = 1;
    const bool macro = session_.Rig().PlatformKind() == Platform::Cryx && !ControllerRun();
    const HResult hr = session_.Option().SubmitDatafile("", macro ? 2 : 0, value);
    if (hr.Failed())
        throw std::runtime_error("the option failed to start the sequence: " +
                                 session_.Option().LastErrorText());
    if (value == 0) return;
    const auto boxes = runtime_.Boxes().Boxes();
    std::string why = boxes.empty() ? "it answered " + std::to_string(value) : boxes.back().text;
    // The hint names the CENTER TOUCHDOWN line, which this engine can run itself before
    // submitting.
    if (why == kNotCentered) why += " (centre the sample first, e.g. with a CENTER TOUCHDOWN line)";
    throw std::runtime_error("the option refused the sequence: " + why);
}

// Looks up the option's handle for the keyword, takes a class item, lets the option parse the full
// line text, then runs the measurement with only line.parameters, the text after the keyword.
void SequenceEngine::RunOptionLine(const ScriptLine& line) {
    const auto kind = SeqCmdKindFromKeyword(line.keyword);
    if (!kind) throw LineError(line, "not a line of the option");
    const std::int32_t hMeasure = session_.MeasurementHandle(static_cast<int>(*kind));
    if (hMeasure == 0) throw LineError(line, "the option has not registered " + line.keyword);
    IOption& option = session_.Option();
    std::int32_t command = 0, value = 0;
    if (option.GetClassItem(hMeasure, 0, 0, command).Failed())
        throw LineError(line, option.LastErrorText());
    const HResult parsed = option.ParseCommandString(hMeasure, command, line.text, value);
    // The command is destroyed before the parse result is checked, so it is released on both the
    // failing and the passing path.
    option.DestroySeqCmd(hMeasure, command, value);
    if (parsed.Failed())
        throw LineError(line, "the option cannot read it: " + option.LastErrorText());
    if (option.RunSequenceMeasurement(hMeasure, line.parameters, value).Failed())
        throw LineError(line, option.LastErrorText());
    // A sweep reports its progress against the dialogs' estimate, each tenth.
    const auto estimate =
        SweepSeconds(line.keyword, line.parameters, session_.Rig().PlatformKind());
    // started is on the engine's clock, so done counts the instrument time spent waiting on this
    // line.
    const double started = ElapsedSeconds();
    int tenthsShown = 0;
    if (estimate && progress_)
        progress_("line " + std::to_string(line.number) + ": the sweep takes about " +
                  Seconds(*estimate) + " (estimated)");
    // Waits until the option clears the hold. tick reports each new tenth only once. E.g. a 200 s
    // estimate at 47 s done gives tenths 2, which reports 20% with 153.0 s left. Tenth 0 and
    // tenths from 10 up are never reported.
    WaitUntil([this] { return !HoldoffSet(); },
              [&] {
                  if (!estimate || !progress_ || *estimate <= 0) return;
                  const double done = ElapsedSeconds() - started;
                  const int tenths = static_cast<int>(done / *estimate * 10);
                  if (tenths <= tenthsShown || tenths >= 10) return;
                  tenthsShown = tenths;
                  progress_("line " + std::to_string(line.number) + ": sweep " +
                            std::to_string(tenths * 10) + "% of the estimate, about " +
                            Seconds(*estimate - done) + " left");
              });
}

// A VSMCO line that stops measuring: the default line with StartStop 1.
void SequenceEngine::StopMeasuring() {
    // Fetches the option's default Measure line. Without a handle or a class item, the text stays
    // empty; the split below then yields one empty item, and the stop is only reported.
    IOption& option = session_.Option();
    const std::int32_t hMeasure = session_.MeasurementHandle(static_cast<int>(SeqCmdKind::Measure));
    std::int32_t command = 0, value = 0;
    std::string text;
    if (hMeasure != 0 && option.GetClassItem(hMeasure, 0, 0, command).Succeeded()) {
        option.GetFileString(hMeasure, command, text);
        option.DestroySeqCmd(hMeasure, command, value);
    }
    // Its items stand one blank apart: keyword, count, data items, filter,
    // type, then StartStop.
    std::vector<std::string> items;
    // Splits on single blanks, and the last item runs to the end of the text; two blanks in a row
    // give an empty item.
    for (std::size_t start = 0, blank = 0; blank != std::string::npos; start = blank + 1) {
        blank = text.find(' ', start);
        items.push_back(text.substr(start, blank - start));
    }
    if (items.size() < 6) {
        if (progress_) progress_("cancelled: the option gave no line to stop its measurement");
        return;
    }
    // Example: "VSMCO 3 a b c 0" gives six items, and item 5 becomes "1", so params is "3 a b c
    // 1".
    items[5] = "1";
    std::string params;
    for (std::size_t i = 1; i < items.size(); ++i) params += (i > 1 ? " " : "") + items[i];
    if (progress_) progress_("cancelled: stopping the measurement");
    option.RunSequenceMeasurement(hMeasure, params, value);
    // Pumps the host loop for the whole grace period even if the measurement ends sooner. It does
    // not look at cancel_, which is always set when this runs.
    const Duration until = runtime_.GetClock().DeadlineIn(kStopGrace);
    while (runtime_.GetClock().Now() < until)
        runtime_.Loop().WaitAndProcess(runtime_.GetClock().DeadlineIn(kPollSlice));
}

// done is checked before any wait, so a condition already met returns true without pumping.
// cancel_ is read only while done is false, so a cancel never hides a finished condition. tick
// also runs after the last slice, the one before done turns true.
bool SequenceEngine::WaitUntil(const std::function<bool()>& done,
                               const std::function<void()>& tick) {
    Clock& clock = runtime_.GetClock();
    while (!done()) {
        if (cancel_) return false;
        runtime_.Loop().WaitAndProcess(clock.DeadlineIn(kPollSlice));
        if (tick) tick();
    }
    return true;
}

// ---- The host's own lines --------------------------------------------------

void SequenceEngine::RunField(const ScriptLine& line) {
    // Approach and mode default to Linear and Driven when the line gives only two numbers. The
    // field counts as reached at status 1 or 4 within 1 Oe of the target, e.g. 999.4 Oe for a 1000
    // Oe set point.
    const std::vector<double>& n = line.numbers;
    const double target = n.at(0);
    const int approach = n.size() > 2 ? static_cast<int>(n[2]) : Cryostat::Linear;
    const int mode = n.size() > 3 ? static_cast<int>(n[3]) : Cryostat::Driven;
    Cryostat& magnet = session_.Rig().Model();
    if (magnet.SetField(target, n.at(1), approach, mode) != 0)
        throw LineError(line, "the magnet refused the set point");
    WaitUntil([&] {
        const Cryostat::Reading r = magnet.Field();
        return (r.status == 1 || r.status == 4) && std::abs(r.value - target) <= kFieldTolerance;
    });
}

// The approach defaults to FastSettle. The temperature counts as reached only at status 1, within
// 0.05 K of the target.
void SequenceEngine::RunTemperature(const ScriptLine& line) {
    const std::vector<double>& n = line.numbers;
    const double target = n.at(0);
    const int approach = n.size() > 2 ? static_cast<int>(n[2]) : Cryostat::FastSettle;
    Cryostat& cryostat = session_.Rig().Model();
    if (cryostat.SetTemperature(target, n.at(1), approach) != 0)
        throw LineError(line, "the temperature control refused the set point");
    WaitUntil([&] {
        const Cryostat::Reading r = cryostat.Temperature();
        return r.status == 1 && std::abs(r.value - target) <= kTemperatureTolerance;
    });
}

// Presses the centring window's Center button for the method the line names.
void SequenceEngine::RunCenter(const ScriptLine& line) {
    // Fails when no window with the centring caption exists. The mode goes in wParam. A given
    // centre also sends its position as text with three decimals, e.g. 12.34567 becomes "12.346".
    // Only a return of 1 from Send counts as centred.
    MessageLoop& loop = runtime_.Loop();
    const WindowHandle window = loop.FindWindow(CenteringWindow::kCaption);
    if (window == 0) throw LineError(line, "the option has no centring window");
    Message m{.msg = kCenterSampleMessage, .wParam = 0, .lParam = 0, .payload = {}};
    switch (line.center) {
        case ScriptLine::CenterMode::Touchdown:
            m.wParam = CenteringWindow::Touchdown;
            break;
        case ScriptLine::CenterMode::Scan:
            m.wParam = CenteringWindow::ScanSample;
            break;
        case ScriptLine::CenterMode::Given: {
            m.wParam = CenteringWindow::SpecifyCenter;
            char text[32];
            std::snprintf(text, sizeof text, "%.3f", line.numbers.at(0));
            m.payload = std::string(text);
            break;
        }
    }
    if (loop.Send(window, std::move(m)) != 1)
        throw LineError(line, "the sample was not centred (see the status lines)");
}

}  // namespace vsm::host
