/*
 * Runs the measuring loop of MeasureRunner. RunMeasureLoop repeats RunCycle until a cycle asks to
 * leave, until 10 cycles in a row compute no result, or until a single measurement, a finished
 * frequency scan or a finished sweep ends it. Each cycle does the following in order. It first
 * recovers from a flagged module failure by resetting the modules and setting up again. It then
 * waits out the continuous interval, runs any due centering, acquires with autoranging, computes
 * and writes a data line, and refreshes the display. Last, it steps a frequency scan and checks
 * the motor heat limits. Cancellation is polled between the steps, so a cancel ends the cycle at
 * the next check.
 */
#include <string>

#include "config/SystemSettings.h"
#include "config/calibration/CalibrationRecords.h"
#include "controller/IControllerChannel.h"
#include "core/RunState.h"
#include "measure/Acquire.h"
#include "measure/ChooseRange.h"
#include "measure/MeasureRunner.h"
#include "measure/TSweep.h"
#include "platform/NumberFormat.h"
#include "platform/StatusSink.h"

namespace vsm {

namespace {

// Consecutive cycles without a measurement after which a run gives up: a
// railed signal the range cannot follow, or a module that keeps failing.
constexpr int kMaxFailedCycles = 10;
// The result display is refreshed at most this often while measuring on.
constexpr double kDisplayIntervalMs = 500;
// A readings-count read that failed this way means the module stopped
// answering: aborted (10) or not answered in time (-38).
constexpr int kSdoAborted = 10;
constexpr int kSdoTimedOut = -38;

}  // namespace

void MeasureRunner::RunMeasureLoop() {
    TAcquisition acquisition(*this);
    acquisition_ = &acquisition;
    // acquisition_ points at this stack object only while the loop runs; the Forget guard resets
    // it to null on every return, including the early ones.
    struct Forget {
        TAcquisition*& a;
        ~Forget() { a = nullptr; }
    } forget{acquisition_};
    acquisition.InvalidateReadings();
    acquisition.AllowRangeIncrease();
    // The heat watchdog's timing starts afresh with each loop.
    heat_.Restart(NowMs());
    bool disturbed = false;
    int failedCycles = 0;
    // A start this far in the past makes the first continuous interval wait end at once, since
    // NowMs() minus it exceeds any fIntervalTime.
    double cycleStart = -1e300;
    if (sweep_) sweep_->BeginLoop();
    for (;;) {
        bool computed = false;
        const CycleEnd end = RunCycle(acquisition, disturbed, cycleStart, computed);
        if (end == CycleEnd::Leave) return;
        // A cycle that computed a result resets the count. For example, nine failures then a
        // success return it to 0, while ten failures in a row end the run with MeasuringState 2.
        failedCycles = computed ? 0 : failedCycles + 1;
        if (failedCycles >= kMaxFailedCycles) {
            PostStatus(StatusLevel::Error, "Error, Unable to Complete Measurement");
            run_.MeasuringState = 2;
            return;
        }
        // A single measurement ends after one cycle; continuous measuring stops once the scan has
        // finished or the sweep reports Done.
        if (!fContinuous || fScanFinished || (sweep_ && sweep_->Done())) return;
    }
}

// Passes true to SetupHardware when measuring is not continuous. With alsoModuleFailure, a failed
// setup also raises both failure flags, so the next RunCycle starts with ModuleReset and another
// setup.
int MeasureRunner::SetupOrFail(bool alsoModuleFailure) {
    const int rc = SetupHardware(!fContinuous);
    if (rc != 0) {
        PostStatus(StatusLevel::Error, "Unable to Setup Hardware for Measurement");
        if (alsoModuleFailure) {
            control_.VsmFailure = true;
            control_.MotorFailure = true;
        }
    }
    return rc;
}

MeasureRunner::CycleEnd MeasureRunner::RunCycle(TAcquisition& acquisition, bool& disturbed,
                                                double& cycleStart, bool& computed) {
    // A failure flagged by an earlier cycle or by its SetupOrFail is handled first: the modules
    // are reset, the readings are discarded and the hardware is set up again.
    if (control_.VsmFailure || control_.MotorFailure) {
        ModuleReset();
        acquisition.InvalidateReadings();
        SetupOrFail(true);
    }
    bool error = false;
    {
        // lastDataLine_ is shared under lineMutex_; it is emptied so that a cycle that computes
        // nothing leaves no line from an earlier cycle.
        std::lock_guard g(lineMutex_);
        lastDataLine_.clear();
    }
    WaitForCancelOrUnpause();
    if (CheckCancelMeasure()) return CycleEnd::Leave;

    // Continuous runs pace the cycles: they wait in 25 ms steps until fIntervalTime has passed
    // since the previous cycle's start, or until a cancel.
    if (fContinuous) {
        while (NowMs() - cycleStart < fIntervalTime && !CheckCancelMeasure()) Sleep(25);
    }
    // The start is stamped before centering and acquisition, so the interval runs from cycle start
    // to cycle start.
    cycleStart = NowMs();

    WaitForCancelOrUnpause();
    if (CheckCancelMeasure()) return CycleEnd::Leave;
    RunCentering(error);
    double count = 0;
    const int countRead = Modules().VsmRead(VsmParam::Cycles, count);
    // Only these two results of the readings-count read mark the cycle as failed; any other result
    // leaves error as it was.
    if (countRead == kSdoAborted || countRead == kSdoTimedOut) error = true;

    TFields reading;
    Controller().ReadSystemData(fMeasure.fMeasureSetup.fDataFlags | 3, true, reading, 30);
    WaitForCancelOrUnpause();
    if (CheckCancelMeasure()) return CycleEnd::Leave;

    // An error skips acquisition, so the cycle counts as one without a result.
    const bool acquired = !error && AcquireWithRanging(acquisition);
    if (CheckCancelMeasure()) return CycleEnd::Leave;
    if (acquired && parts_.output->ComputeResults(fMeasure) == 0) computed = true;
    if (CheckCancelMeasure()) return CycleEnd::Leave;
    // When a sweep declines the line, WriteComputedLine ends the run.
    if (computed && WriteComputedLine() == CycleEnd::Leave) return CycleEnd::Leave;

    if (CheckCancelMeasure()) return CycleEnd::Leave;
    // Single measurements always refresh the display; continuous ones refresh it at most every 500
    // ms, timed by fUpdateTimer.
    if (computed && (!fContinuous || NowMs() - fUpdateTimer >= kDisplayIntervalMs)) {
        if (parts_.display) parts_.display->DisplayResults(fMeasure);
        fUpdateTimer = NowMs();
    }
    // disturbed outlives the cycle. After an error, the first later cycle that computes a result
    // posts "Measuring resumed", and it does so once.
    if (error) {
        PostStatus(StatusLevel::Error, "Error, Unable to Complete Measurement");
        disturbed = true;
        SetupOrFail(true);
    } else if (disturbed && computed) {
        PostStatus(StatusLevel::Info, "Measuring resumed");
        disturbed = false;
    }

    if (CheckCancelMeasure()) return CycleEnd::Leave;
    if (StepFrequencyScan() == CycleEnd::Leave) return CycleEnd::Leave;
    return WatchMotorHeat();
}

// A due recentering runs first and then a pending locate, each only while no error is set.
// MeasuringState is 3 before each call and 1 after it, and each call is followed by a fresh
// hardware setup.
void MeasureRunner::RunCentering(bool& error) {
    const auto& c = parts_.centering;
    const auto afterLocate = [&](int rc) {
        if (rc != 0) error = true;
        run_.MeasuringState = 1;
        if (SetupOrFail(false) != 0) error = true;
    };
    // The callbacks are tested for presence before c.due() is called, so an empty one is skipped
    // rather than invoked.
    if (!error && c.due && c.recenter && c.due()) {
        run_.MeasuringState = 3;
        afterLocate(c.recenter());
    }
    if (!error && c.locatePending && c.runPendingLocate && c.locatePending()) {
        run_.MeasuringState = 3;
        afterLocate(c.runPendingLocate());
    }
}

// Acquires until a window succeeds without a range change; true when one did.
bool MeasureRunner::AcquireWithRanging(TAcquisition& acquisition) {
    // Acquire sets rangeFlags when the window asked for another gain range. The loop repeats until
    // a window passes with rangeFlags left at 0, or until a cancel or a failed window.
    int rangeFlags = 0;
    for (;;) {
        const int result = acquisition.Acquire(rangeFlags);
        WaitForCancelOrUnpause();
        if (CheckCancelMeasure()) return false;
        // A range change counts once the module has the gain, whatever the
        // window gave.
        if (rangeFlags != 0) {
            bool newGain = false;
            const double gain = acquisition.RangeGain();
            // Adding 0.1 before truncation keeps a gain just under a whole number on it: a
            // RangeGain of 9.999 is sent as 10.
            if (Modules().VsmSetGain(static_cast<int>(gain + 0.1), newGain) == 0) {
                fGain = gain;
                // A new gain waits 500 plus 2000 times the duration before the next window. For
                // example, a duration of 1 waits 2500.
                if (newGain) SleepUnlessCancelled(500 + 2000 * fMeasure.fMeasureSetup.fDuration);
            } else {
                PostStatus(StatusLevel::Error, "Unable to change the gain range");
                // A refused gain ends ranging, so the next passing window is accepted.
                rangeFlags = 0;
            }
            // Only the Always autorange mode re-acquires after a change; the other modes accept
            // the window just taken.
            if (AutorangeModeOf(fMeasure.fMeasureSetup.fAutorangeMode) != AutorangeMode::Always)
                rangeFlags = 0;
        }
        if (result != 0) return false;
        if (rangeFlags == 0) return true;
    }
}

// The controller's status goes into the results only when it can be read. The comment and the
// system temperature are cleared after formatting, so they appear in this line alone.
MeasureRunner::CycleEnd MeasureRunner::WriteComputedLine() {
    auto& results = fMeasure.fMeasureResults;
    int temperature = 0, field = 0, chamber = 0, fourth = 0;
    if (Controller().ReadSystemStatus(temperature, field, chamber, fourth) == 0) {
        results.fTempStat = temperature;
        results.fFieldStat = field;
        results.fChamberStat = chamber;
    }
    const std::string line = parts_.output->FormatDataLine(fMeasure);
    results.fComment.clear();
    results.fSysTemperature = NO_VALUE;
    {
        std::lock_guard g(lineMutex_);
        lastDataLine_ = line;
    }
    // A sweep decides whether the line is written.
    if (sweep_) return sweep_->Step(line) ? CycleEnd::Next : CycleEnd::Leave;
    // Without a sweep, every computed line is appended.
    parts_.output->AppendDataLine(fMeasure.fInteractive, line);
    return CycleEnd::Next;
}

MeasureRunner::CycleEnd MeasureRunner::StepFrequencyScan() {
    if (!fScan || fScanFinished) return CycleEnd::Next;
    // While CountMeasurement is false the scan stays at its frequency. Once the scan is Finished,
    // fScanFinished stops the continuous loop.
    if (!fScan->CountMeasurement()) {
        if (fScan->Finished()) fScanFinished = true;
        return CycleEnd::Next;
    }
    // A new frequency needs a new setup; a failed setup flags the modules for a reset in the next
    // cycle.
    fMeasure.fMeasureSetup.fFrequency = fScan->Current();
    if (SetupOrFail(true) == 0)
        PostStatus(StatusLevel::Info,
                   "Changing Frequency to " + FormatGeneral(fScan->Current()) + " Hz");
    return CycleEnd::Next;
}

MeasureRunner::CycleEnd MeasureRunner::WatchMotorHeat() {
    const auto& cal = Calibration().Motor;
    MotorHeatWatchdog::Limits limits{cal.SinkShutdownTemperature, cal.BoardShutdownTemperature,
                                     cal.ShutdownTemperatureDelay};
    // With neither shutdown temperature above 0, the watchdog is off; written this way, a NaN
    // limit also counts as off.
    if (!(limits.sinkMax > 0) && !(limits.boardMax > 0)) return CycleEnd::Next;
    // A failed read passes nullopt, leaving its judgement to heat_.Check.
    const auto read = [&](int param) -> std::optional<double> {
        double v = 0;
        if (Modules().MotorRead(param, v) != 0) return std::nullopt;
        return v;
    };
    const auto stop = heat_.Check(limits, read(MotorParam::MotorTemperature),
                                  read(MotorParam::BoardTemperature), NowMs());
    if (!stop) return CycleEnd::Next;
    // On a shutdown the amplitude is zeroed first. The stop is then reported, the display is
    // stopped, the run is marked with MeasuringState 2, the finish time is stamped, and the
    // watchdog is restarted.
    Modules().MotorWrite(MotorParam::Amplitude, 0);
    PostStatus(StatusLevel::Error, *stop);
    if (parts_.display) parts_.display->StopMeasuring(1);
    run_.MeasuringState = 2;
    fMeasureFinished = NowMs();
    heat_.Restart(NowMs());
    return CycleEnd::Leave;
}

}  // namespace vsm
