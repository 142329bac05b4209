/*
 * Runs measurement requests on the measurement thread. Attach and Request, on the host thread,
 * stage parts and a request under pendingMutex_ and signal through the atomic flags of
 * MeasureControl. ServeStartRequests takes the staged parts and serves requests one by one while
 * StartRequest stays set, then ends the run. A run loads its setup, checks its parts and any
 * sweep, sets up the hardware and enters the measure loop. Every way out (EndRun,
 * EndRunAfterException, Finish) disables the result PDOs and releases a waiting sequence with
 * "HOLDOFF -1".
 */
#include "measure/MeasureRunner.h"

#include <exception>

#include "config/SystemSettings.h"
#include "config/calibration/CalibrationRecords.h"
#include "controller/IControllerChannel.h"
#include "core/RunState.h"
#include "core/SimBit.h"
#include "measure/Acquire.h"
#include "measure/TSweep.h"
#include "platform/Clock.h"
#include "platform/Delay.h"
#include "platform/NumberFormat.h"
#include "platform/StatusSink.h"
#include "sequence/HysteresisFieldCmd.h"
#include "sequence/HysteresisTemprCmd.h"

namespace vsm {

namespace {
// The "HYSTERESIS" bit of TraceMode.
constexpr std::int32_t kTraceHysteresis = 32;
}  // namespace

MeasureRunner::MeasureRunner(Clock& clock, StatusSink& status, RunState& run,
                             MeasureControl& control, std::function<bool()> terminating)
    : clock_(clock),
      run_(run),
      control_(control),
      terminating_(std::move(terminating)),
      poster_(status) {}

MeasureRunner::~MeasureRunner() = default;

void MeasureRunner::Attach(const MeasureParts& parts) {
    // Staged parts are only adopted at the top of ServeStartRequests, so parts_ never changes in
    // the middle of a run.
    std::lock_guard g(pendingMutex_);
    pendingParts_ = parts;
    partsPending_ = true;
}

void MeasureRunner::Request(const MeasureRequest& request, bool sequenceWaiting) {
    // Setting cancel first stops a run in progress at its next check. ServeOneRequest clears
    // cancel before it starts the new run.
    control_.CancelRequest = true;
    {
        std::lock_guard g(pendingMutex_);
        pendingRequest_ = request;
    }
    if (sequenceWaiting) control_.SequenceWaiting = true;
    control_.StartRequest = true;
}

double MeasureRunner::NowMs() const {
    return ToMilliseconds(clock_.Now());
}

void MeasureRunner::PostStatus(int level, const std::string& text) {
    poster_.Post(level, text, NowMs());
}

void MeasureRunner::SweepTrace(const std::string& text) {
    // Traces only when the hysteresis bit of TraceMode is set. The time is in seconds to 3
    // decimals, so 12345 ms gives "12.345 text".
    if (!parts_.systemData || (parts_.systemData->TraceMode & kTraceHysteresis) == 0) return;
    if (parts_.traceLine) parts_.traceLine(FormatFixed(NowMs() / 1000.0, 3) + " " + text);
}

void MeasureRunner::Sleep(double ms) {
    Delay(DelayContext{clock_, nullptr, terminating_}, ms);
}

// Example: 100 ms with 25 ms steps means four slices, checked before each one. The last slice is
// cut to what is left.
bool MeasureRunner::SleepUnlessCancelled(double ms, double stepMs) {
    const double end = NowMs() + ms;
    for (;;) {
        if (control_.CancelRequest || Terminating()) return true;
        const double left = end - NowMs();
        if (left <= 0) return false;
        Sleep(std::min(left, stepMs));
    }
}

bool MeasureRunner::CheckCancelMeasure() {
    // Termination is turned into a cancel, so later checks only need the cancel flag.
    if (Terminating()) control_.CancelRequest = true;
    if (control_.CancelRequest) return true;
    // A sequence measurement ends with its sequence; a controller that cannot
    // say whether one runs does not end it.
    if (!fMeasure.fInteractive && parts_.controller && !parts_.controller->SequenceRunning(true))
        return true;
    return false;
}

void MeasureRunner::WaitForCancelOrUnpause() {
    // Polls every 25 ms. It returns the same way on unpause, cancel or termination, so callers
    // must check cancel themselves.
    if (Terminating()) control_.CancelRequest = true;
    while (control_.PauseRequest && !control_.CancelRequest && !Terminating()) Sleep(25);
}

bool MeasureRunner::Simulated(int simBit) const {
    return (run_.SimulationFlags.load() & simBit) != 0;
}

std::string MeasureRunner::LastDataLine() const {
    std::lock_guard g(lineMutex_);
    return lastDataLine_;
}

bool MeasureRunner::PartsComplete() const {
    return parts_.controller && parts_.modules && parts_.systemData && parts_.calibration &&
           parts_.output;
}

void MeasureRunner::LoadSetup() {
    MeasureRequest r;
    {
        std::lock_guard g(pendingMutex_);
        // The request is copied under the lock, so a Request that arrives during this run cannot
        // change the values of this run.
        r = pendingRequest_;
    }
    request_ = r;
    auto& s = fMeasure.fMeasureSetup;
    s.fDataFlags = r.DataFlags;
    s.fVmapFlags = r.VmapFlags;
    fMeasure.fCenter = run_.SampleLocation.load();
    s.fDuration = r.Duration;
    s.fInterval = r.Interval;
    s.fFrequency = r.Frequency;
    s.fAmplitude = r.Amplitude;
    s.fAutorangeMode = r.AutorangeMode;
    s.fFixedGain = r.FixedGain;
    fHysteresis = r.Hysteresis;
    fHysteresisType = r.HysteresisType;
    // Any sweep, or a MeasureType of 0, makes the run continuous.
    fContinuous = fHysteresis != 0 || r.MeasureType == 0;
    fMeasure.fInteractive = r.Interactive == 1;
    fScanFinished = false;
    std::string refusal;
    // A refused scan is only posted as a warning, and the run goes on at the request's frequency.
    fScan = FrequencyScan::Parse(r.TestModeData, &refusal);
    if (!refusal.empty()) PostStatus(StatusLevel::Warning, refusal);
}

void MeasureRunner::ServeStartRequests() {
    {
        std::lock_guard g(pendingMutex_);
        if (partsPending_) {
            parts_ = pendingParts_;
            partsPending_ = false;
        }
    }
    try {
        while (control_.StartRequest && !Terminating()) ServeOneRequest();
        // A run that is still active, including a refused one left at state 1, is ended once no
        // start request is left.
        if (run_.MeasuringState > 0) EndRun();
    } catch (const std::exception& e) {
        EndRunAfterException(e.what());
    }
}

void MeasureRunner::ServeOneRequest() {
    // A failure flagged by an earlier run makes the modules reset before this run, but only if all
    // parts are attached.
    if ((control_.VsmFailure || control_.MotorFailure) && PartsComplete()) ModuleReset();
    run_.MeasuringState = 1;
    control_.StartRequest = false;
    control_.CancelRequest = false;
    fMeasureFinished = 0;
    fUpdateTimer = NowMs();
    if (parts_.display) parts_.display->ShowRunning();
    LoadSetup();
    // Refused runs count too, so a caller waiting for a run is not left waiting.
    runsServed_++;
    if (!PartsComplete()) {
        PostStatus(StatusLevel::Error, "Unable to Setup Hardware for Measurement");
        control_.CancelRequest = false;
        return;
    }
    const bool sweep = fHysteresisType == 1 || fHysteresisType == 2;
    // Kinds 1 and 2 are planned here. Any other nonzero kind needs the sweeps part to offer it.
    if (fHysteresisType != 0 && !sweep &&
        !(parts_.sweeps && parts_.sweeps->Available(fHysteresisType))) {
        static const char* const kKinds[] = {"", "Moment versus field", "Moment versus temperature",
                                             "FORC"};
        // Example: kind 3 gives "FORC measurements are not available"; kind 7 gives "This
        // measurements are not available".
        const char* kind =
            fHysteresisType >= 1 && fHysteresisType <= 3 ? kKinds[fHysteresisType] : "This";
        PostStatus(StatusLevel::Error, std::string(kind) + " measurements are not available");
        control_.CancelRequest = false;
        return;
    }
    // With a scan, its start frequency replaces the request's frequency.
    if (fScan) fMeasure.fMeasureSetup.fFrequency = fScan->Current();
    if (sweep && !StartSweep()) {
        control_.CancelRequest = false;
        return;
    }
    // A failed setup flags both modules, so the next run resets them; this run still goes on to
    // the loop.
    if (SetupHardware(!fContinuous) != 0) {
        PostStatus(StatusLevel::Error, "Unable to Setup Hardware for Measurement");
        control_.VsmFailure = true;
        control_.MotorFailure = true;
    }
    if (fScan)
        PostStatus(StatusLevel::Info, "Scanning Frequency " + FormatGeneral(fScan->Start()) +
                                          " Hz to " + FormatGeneral(fScan->End()) + " Hz");
    else
        PostStatus(StatusLevel::Info, "Measuring");
    auto& s = fMeasure.fMeasureSetup;
    fIntervalTime = s.fInterval * 1000;
    // Example under VSM simulation: a duration of 2 s and an interval of 0.5 s make fIntervalTime
    // 2000 ms.
    if (Simulated(SimBit::VsmModule) && s.fDuration > s.fInterval)
        fIntervalTime = s.fDuration * 1000;
    RunMeasureLoop();
    // Also posted when the loop ended through termination or because the sequence stopped.
    if (CheckCancelMeasure()) PostStatus(StatusLevel::Info, "Measure cancelled by user");
    control_.CancelRequest = false;
}

void MeasureRunner::InvalidateReadings() {
    if (acquisition_) acquisition_->InvalidateReadings();
}

// Plans the run's sweep from its own copy of the command and sends the first
// target; false when the run cannot go on (reported).
bool MeasureRunner::StartSweep() {
    // Planning works on a local copy, so request_'s copy stays as the caller sent it.
    SweepPlanResult planned;
    if (fHysteresisType == 1 && request_.FieldSweep) {
        THysteresisFieldCmd cmd(*request_.FieldSweep);
        planned = PlanFieldSweep(cmd);
    } else if (fHysteresisType == 2 && request_.TemperatureSweep) {
        THysteresisTemprCmd cmd(*request_.TemperatureSweep);
        planned = PlanTemperatureSweep(cmd, run_.Limits);
    } else {
        planned.Error = "The sweep's command is missing";
    }
    if (!planned.Error.empty()) {
        PostStatus(StatusLevel::Error, planned.Error);
        return false;
    }
    // The plan's mode replaces the mode of the request, and a sweep always runs continuously.
    fHysteresis = planned.Plan.Mode;
    fContinuous = true;
    sweep_ = std::make_unique<TSweep>(*this, std::move(planned.Plan), fieldMemory_);
    if (sweep_->Start() != 0) {
        // The failed sweep is dropped, so EndRun finds no sweep left from this run.
        sweep_.reset();
        return false;
    }
    return true;
}

void MeasureRunner::DisablePdos() {
    // Only systems that use PDOs have them switched off.
    if (parts_.modules && parts_.systemData && parts_.systemData->UsePDOs != 0)
        parts_.modules->VsmEnablePDOs(false);
}

void MeasureRunner::ReleaseSequence() {
    // The exchange clears the flag as it reads it, so "HOLDOFF -1" is sent at most once for each
    // waiting sequence, whichever end path gets here first.
    if (!control_.SequenceWaiting.exchange(false)) return;
    if (!parts_.controller) {
        PostStatus(StatusLevel::Error, "No controller: the sequence's hold-off was not released");
        return;
    }
    std::string reply;
    // The reply is not checked.
    parts_.controller->SendCommand("HOLDOFF -1", reply);
}

void MeasureRunner::EndRun() {
    sweep_.reset();
    if (parts_.display) parts_.display->StopMeasuring(2);
    run_.MeasuringState = 0;
    fMeasureFinished = NowMs();
    DisablePdos();
    fHysteresis = 0;
    fHysteresisType = 0;
    fContinuous = false;
    // If a new start request has already come in, the hold-off stays, so the sequence also waits
    // for that run.
    if (!control_.StartRequest) ReleaseSequence();
}

// The run state is cleared before any hardware call, so MeasuringState is 0 even if the cleanup
// below throws.
void MeasureRunner::EndRunAfterException(const std::string& what) {
    PostStatus(StatusLevel::Error, "Exception: " + what + " Unable to Measure");
    sweep_.reset();
    acquisition_ = nullptr;
    if (parts_.display) parts_.display->StopMeasuring(2);
    run_.MeasuringState = 0;
    // The value is saved before the reset because the 5 s wait below depends on it.
    const bool continuous = fContinuous;
    fHysteresis = 0;
    fHysteresisType = 0;
    fContinuous = false;
    PostStatus(StatusLevel::Error, "Measurement terminated due to error");
    // The sequence is released whatever else fails from here.
    try {
        DisablePdos();
        if (parts_.modules) {
            parts_.modules->MotorSetAmplitude(0, 1);
            WaitMotorSettled();
            if (!continuous) Sleep(5000);
        }
    } catch (const std::exception& e) {
        PostStatus(StatusLevel::Error, std::string("Exception: ") + e.what());
    }
    ReleaseSequence();
}

void MeasureRunner::IdleMotor() {
    // fMeasureFinished is 0 while a run is being served and again after an idle stop, so the motor
    // is stopped once for each run end.
    if (!PartsComplete() || fMeasureFinished <= 0) return;
    // A locate that waits needs the motor, so the idle stop is put off.
    if (parts_.centering.locatePending && parts_.centering.locatePending()) return;
    // Example: a time-out of 60000 after a run ended at 10000 ms stops the motor once NowMs passes
    // 70000.
    if (NowMs() - fMeasureFinished <= parts_.systemData->MotorIdleTimeout) return;
    fMeasureFinished = 0;
    parts_.modules->MotorSetAmplitude(0, 1);
    WaitMotorSettled();
    if (!fContinuous) Sleep(5000);
}

void MeasureRunner::Finish() {
    // Any exception is caught, so the sequence below is always released.
    try {
        DisablePdos();
    } catch (const std::exception& e) {
        PostStatus(StatusLevel::Error, std::string("Exception: ") + e.what());
    }
    ReleaseSequence();
    run_.MeasuringState = 0;
    control_.StartRequest = false;
    control_.PauseRequest = false;
    control_.CancelRequest = false;
}

}  // namespace vsm
