/*
 * Takes one measurement window. Acquire reads a start reading when due, polls the module until the
 * window completes, and takes an end reading and the pressure. It then fetches the lock-in results
 * by PDO, crossover record or raw block, checks waveform and amplitude, lets the range logic pick
 * the next gain and fills the measurement record. start_ and end_ bracket the window; FinishRecord
 * averages them and carries end_ over as the next start_, so neighbouring windows share a reading.
 * A railed signal returns before the record is filled.
 */
#include "measure/Acquire.h"

#include <cmath>
#include <vector>

#include "config/SystemSettings.h"
#include "config/calibration/CalibrationRecords.h"
#include "controller/ControllerSimulator.h"
#include "core/GainRange.h"
#include "core/SimBit.h"
#include "measure/AcquisitionChecks.h"
#include "measure/ChooseRange.h"
#include "measure/MeasureRunner.h"
#include "measure/RawResultBlock.h"
#include "measure/TraceLockin.h"
#include "platform/Clock.h"
#include "platform/StatusSink.h"

namespace vsm {

namespace {

// The "LOCKIN" bit of TraceMode.
constexpr std::int32_t kTraceLockin = 64;
// The items every reading needs: status, temperature and field.
constexpr std::int32_t kReadingItems = 7;
// Items the controller fills in a reading.
constexpr int kReadingCount = 30;

std::string RangeName(double gain) {
    // RangeIndex is given the last name's index as its cap, so the lookup stays inside
    // kGainRangeNames.
    const int index = RangeIndex(gain, static_cast<int>(kGainRangeNames.size()) - 1);
    return std::string(kGainRangeNames[static_cast<std::size_t>(index)]);
}

// Averages only readings that exist: (10, NO_VALUE) gives 10, and two missing readings give
// NO_VALUE.
double MeanOfValid(double a, double b) {
    const bool va = a != NO_VALUE, vb = b != NO_VALUE;
    if (va && vb) return (a + b) / 2;
    if (va) return a;
    if (vb) return b;
    return NO_VALUE;
}

}  // namespace

void TAcquisition::InvalidateReadings() {
    start_ = NoReading();
    end_ = NoReading();
}

void TAcquisition::AllowRangeIncrease() {
    // Backdates the last increase by the rerange timeout, so a timeout measured from it has
    // already run out.
    lastRangeIncreaseMs_ = r_.NowMs() - r_.Calibration().Vsm.RerangeTimeout;
}

std::int32_t TAcquisition::ReadingMask() const {
    // The items the setup asks for, always including the bits of kReadingItems.
    return r_.fMeasure.fMeasureSetup.fDataFlags | kReadingItems;
}

// A start reading is taken when there is none, or when the previous end
// reading is older than the window it would start.
bool TAcquisition::ReadStartIfDue() {
    const double duration = r_.fMeasure.fMeasureSetup.fDuration;
    // For windows under 0.5 s only a missing reading triggers a read, since Acquire copies end_
    // into start_ for them. With duration 2, a start taken at controller time 100 is stale after
    // 102.25.
    bool due = start_[0] == NO_VALUE;
    if (!due && duration >= 0.5)
        due = r_.Controller().ControllerTime() - start_[0] > duration + 0.25;
    // Reports whether the read succeeded; true when no read was due.
    if (due) return r_.Controller().ReadSystemData(ReadingMask(), true, start_, kReadingCount) == 0;
    return true;
}

// 0 complete, 1 time-out, 2 incomplete data, 3 terminating.
int TAcquisition::WaitForCompletion(double& largestAdc) {
    const auto& sd = r_.SystemData();
    const auto& vsmCal = r_.Calibration().Vsm;
    const double duration = r_.fMeasure.fMeasureSetup.fDuration;
    // Allows twice (1100 ms per second of duration plus 100 ms): a 1 s window waits up to 2400 ms.
    const double deadline = r_.NowMs() + (1100 * duration + 100) * 2;
    largestAdc = 0;
    for (;;) {
        r_.Sleep(5);
        // With AdcFirmware 0 the largest folded ADC count is tracked by polling during the wait;
        // with firmware 1 Acquire reads the extremes afterwards instead.
        if (sd.AdcFirmware == 0) {
            double count = 0;
            if (r_.Modules().VsmRead(VsmParam::AdcCount1, count) == 0) {
                const double folded = FoldAdcCount(count, vsmCal.MidADCCounts, vsmCal.MaxADCCounts);
                largestAdc = std::max(largestAdc, std::fabs(folded));
            }
        }
        int state = 0;
        const int rc = r_.Modules().VsmCompletionState(state);
        // Completion is tested before termination and time-out, so a window that finishes at the
        // deadline still counts.
        if (rc == 0 && state == 1) return 0;
        if (rc == 0 && state == 2) return 2;
        if (r_.Terminating()) return 3;
        if (r_.NowMs() > deadline) return 1;
        r_.Sleep(25);
    }
}

int TAcquisition::ReadResults(TVsmResults& results) {
    auto& modules = r_.Modules();
    const auto& sd = r_.SystemData();
    const auto& data = r_.fMeasure.fMeasureData;
    // Sources in order: PDO results, then the crossover record with cycles taken from fCount of
    // the measure data, then the raw block decoded with preamp and ADC calibration. A simulated
    // VSM module reaching the raw path answers 1.
    if (modules.VsmPDOsEnabled()) return modules.VsmReadPdoResults(results);
    if (sd.VsmCrossover) {
        const int rc = modules.VsmReadResultRecord(results);
        results.cycles = data.fCount;
        return rc;
    }
    if (r_.Simulated(SimBit::VsmModule)) return 1;
    std::vector<std::uint8_t> block;
    const int rc = modules.VsmReadRawBlock(block);
    if (rc != 0) return rc;
    const auto& cal = r_.Calibration();
    RawBlockScaling scaling;
    scaling.preampGain = cal.Preamp.Gain;
    scaling.preampGain2 = cal.Preamp.Gain_ch2;
    // 10 to the range index, capped at 4: index 2 scales by 100.
    scaling.rangeFactor = std::pow(10.0, RangeIndex(r_.fGain, 4));
    scaling.midAdcCounts = cal.Vsm.MidADCCounts;
    scaling.maxAdcVoltage = cal.Vsm.MaxADCVoltage;
    scaling.fluxJumps = sd.FluxJumps == 1;
    scaling.count = data.fCount;
    scaling.timestamp = r_.Controller().ControllerTime();
    return DecodeRawResultBlock(block, scaling, results) ? 0 : 1;
}

// The motor's own phasor replaces the module's motor channel; a simulated
// motor has none, and a module with crossover measures it itself.
void TAcquisition::ReplaceMotorChannel(TVsmResults& results) {
    if (r_.Simulated(SimBit::MotorModule) || r_.SystemData().VsmCrossover) return;
    TMotorResults phasor;
    // A failed read is tried once more. If both fail, an error is posted and value-initialised
    // phasor values are used.
    if (r_.Modules().MotorReadResults(phasor) != 0 && r_.Modules().MotorReadResults(phasor) != 0) {
        r_.PostStatus(StatusLevel::Error, "Unable to read motor amplitude and phase");
        phasor = TMotorResults{};
    }
    results.imotmean = float(phasor.Ampl_i);
    results.qmotmean = float(phasor.Ampl_q);
    results.imotsqr = float(phasor.Ampl_i2);
    results.qmotsqr = float(phasor.Ampl_q2);
}

void TAcquisition::TraceWindow(const TVsmResults& results) {
    if ((r_.SystemData().TraceMode & kTraceLockin) == 0) return;
    LockinTraceValues v;
    // Local time in days, times 86400 for seconds.
    v.localTimeSeconds = LocalDateTimeDays(r_.GetClock().WallNow()) * 86400.0;
    v.start = start_;
    v.frequency = r_.fMeasure.fMeasureSetup.fFrequency;
    v.results = results;
    const std::string line = TraceLockinLine(v);
    const auto& file = r_.Parts().traceLockinFile;
    std::string error;
    // A write failure is only logged; the acquisition goes on.
    if (!file.empty() && !TraceLockin(file, line, &error))
        r_.PostStatus(StatusLevel::LogOnly, "Lock-in trace not written: " + error);
    if (r_.Parts().traceLine) r_.Parts().traceLine("Lockin: " + line);
}

int TAcquisition::CheckWaveform() {
    double vsmPoints = 0, motorPoints = 0;
    // A failed counter read skips the check and counts as success. The VSM point count is stored
    // in fVPPC before the motor is read.
    if (r_.Modules().VsmRead(VsmParam::SyncCounter, vsmPoints) != 0) return 0;
    r_.fMeasure.fMeasureData.fVPPC = vsmPoints;
    if (r_.Modules().MotorRead(MotorParam::SyncCounter, motorPoints) != 0) return 0;
    if (const auto text = WaveformMismatch(int(motorPoints), int(vsmPoints))) {
        r_.PostStatus(StatusLevel::Warning, *text);
        return AcquireResult::Failure;
    }
    return 0;
}

void TAcquisition::CheckAmplitude(const TVsmResults& results) {
    double amplitude = 0;
    if (r_.Modules().MotorRead(MotorParam::MeasuredAmplitude, amplitude) != 0) return;
    // The lock-in's motor amplitude is the magnitude of its i and q means, compared against the
    // motor's own measured amplitude.
    const double lockin = std::hypot(double(results.imotmean), double(results.qmotmean));
    if (const auto text = AmplitudeDiscrepancy(amplitude, lockin))
        r_.PostStatus(StatusLevel::Warning, *text);
}

// The range rules on this window; 3 when the signal railed.
int TAcquisition::DecideGain(double volts, double counts, int& rangeFlags) {
    const auto& sd = r_.SystemData();
    const auto& vsmCal = r_.Calibration().Vsm;
    const auto& data = r_.fMeasure.fMeasureData;
    RangeInputs in;
    in.mode = AutorangeModeOf(r_.fMeasure.fMeasureSetup.fAutorangeMode);
    in.gain = r_.fGain;
    in.maxGain = vsmCal.MaxGain;
    in.maxAdcVoltage = vsmCal.MaxADCVoltage;
    in.midAdcCounts = vsmCal.MidADCCounts;
    in.vsmStatus = data.fVsmStatus;
    in.railStatus = data.fRailStatus;
    in.cycles = data.fCycles;
    in.count = data.fCount;
    std::function<void(const std::string&)> debug;
    // ChooseRange gets debug output only when DebugMode has the 4 bit set.
    if ((sd.DebugMode & 4) != 0) debug = r_.Parts().debugLine;
    const RangeProposal p = ChooseRange(in, volts, counts, debug);
    if (p.result == RangeSignal::Railed)
        r_.PostStatus(StatusLevel::CountedWarning,
                      "Signal exceeded maximum value at " + RangeName(r_.fGain) + " Range");
    // Records the gain this window was measured with, before DecideRange may choose another.
    r_.fMeasure.fMeasureData.fGain = r_.fGain;
    const RangeDecision d = DecideRange(p.gain, r_.fGain, rangeFlags, r_.NowMs(),
                                        lastRangeIncreaseMs_, vsmCal.RerangeTimeout);
    rangeFlags = d.flags;
    lastRangeIncreaseMs_ = d.lastIncreaseMs;
    // The range in use changes only with the module's gain write.
    rangeGain_ = d.gain;
    if (d.changed())
        r_.PostStatus(StatusLevel::Info, "Changing to " + RangeName(d.gain) + " Range");
    return p.result;
}

int TAcquisition::FinishRecord(const TVsmResults& res) {
    auto& m = r_.fMeasure.fMeasureData;
    auto& modules = r_.Modules();
    m.fValid = true;
    m.fTime = res.timestamp;
    m.fSignal = {res.i1mean, res.q1mean};
    m.fSignal_ch2 = {res.i2mean, res.q2mean};
    m.fAmplitude = {res.imotmean, res.qmotmean};
    m.fSignal2 = {res.i1sqr, res.q1sqr};
    m.fSignal2_ch2 = {res.i2sqr, res.q2sqr};
    m.fSignalRI = res.iq1sqr;
    m.fSignalRI_ch2 = res.iq2sqr;
    m.fAmplitude2 = {res.imotsqr, res.qmotsqr};
    m.fAmplitudeRI = res.iqmotsqr;
    m.fCycles = res.cycles;
    m.fCryxFields1 = start_;
    m.fCryxFields2 = end_;
    const auto readOr = [&](int param) {
        double v = NO_VALUE;
        return modules.MotorRead(param, v) == 0 ? v : NO_VALUE;
    };
    m.fPosition = readOr(MotorParam::MeasuredPosition);
    m.fCurrent = readOr(MotorParam::DriveCurrent);
    m.fCurrentPP = readOr(MotorParam::MeasureCurrent);
    m.fMotorStatus = 0;

    double state = 0;
    // Tested after the record is filled, so a stopped motor leaves this window's values with
    // fValid true while the call fails.
    if (modules.MotorRead(MotorParam::State, state) != 0 || int(state) != MotorState::Oscillating) {
        r_.PostStatus(StatusLevel::CountedWarning, "Motor stopped while measuring");
        if (r_.Parts().reportMotorError) r_.Parts().reportMotorError();
        return AcquireResult::Failure;
    }
    // Replaces the results' timestamp with the mean time of the two readings.
    m.fTime = MeanOfValid(start_[0], end_[0]);
    std::optional<double> oven;
    if (r_.Parts().ovenTemperature) oven = r_.Parts().ovenTemperature();
    // An oven temperature, when supplied, replaces the readings' temperature and exempts it from
    // the missing-value test below.
    if (oven) {
        m.fTemperature = *oven;
    } else {
        m.fTemperature = MeanOfValid(start_[2], end_[2]);
    }
    m.fField = MeanOfValid(start_[3], end_[3]);
    // The end reading becomes the next start before the validity test, so it carries over even
    // when this record fails.
    start_ = end_;
    if (m.fTime == NO_VALUE || (!oven && m.fTemperature == NO_VALUE) || m.fField == NO_VALUE)
        return AcquireResult::Failure;
    return AcquireResult::Success;
}

int TAcquisition::Acquire(int& rangeFlags) {
    rangeGain_ = r_.fGain;
    auto& controller = r_.Controller();
    auto& data = r_.fMeasure.fMeasureData;
    const auto& sd = r_.SystemData();
    ReadStartIfDue();

    double largestAdc = 0;
    const int completion = WaitForCompletion(largestAdc);
    // Only termination returns before the end reading; a time-out or incomplete window still reads
    // end_ and the pressure first.
    if (completion == 3) return AcquireResult::Failure;
    if (sd.AdcFirmware == 1) {
        TVsmAdcBuffer buffer;
        if (r_.Modules().VsmReadAdcExtremes(buffer) == 0) {
            const auto& x = buffer.extremes;
            // The larger magnitude of channel 1's extremes, widened by channel 2 on two-axis
            // systems, replaces the polled value.
            largestAdc = std::max({std::fabs(double(x.ch1Min)), std::fabs(double(x.ch1Max))});
            if (sd.TwoAxis != 0)
                largestAdc = std::max(
                    {largestAdc, std::fabs(double(x.ch2Min)), std::fabs(double(x.ch2Max))});
        }
    }
    controller.ReadSystemData(ReadingMask(), true, end_, kReadingCount);
    data.fCryxSysPres = controller.ReadPressure();
    // Short windows take no separate start reading, so both brackets are the end reading.
    if (r_.fMeasure.fMeasureSetup.fDuration < 0.5) start_ = end_;
    if (completion == 1) {
        r_.PostStatus(StatusLevel::CountedWarning, "Timeout on waiting for measure completion");
        return AcquireResult::Failure;
    }
    if (completion == 2) {
        r_.PostStatus(StatusLevel::CountedWarning, "Incomplete data returned from measurement");
        return AcquireResult::Failure;
    }

    TVsmResults results;
    const int readResult = ReadResults(results);
    ReplaceMotorChannel(results);
    TraceWindow(results);
    // Motor replacement and tracing run before the read result is tested; with a simulated CAN bus
    // a failed read is let through.
    if (readResult != 0 && !r_.Simulated(SimBit::CanBus)) {
        r_.PostStatus(StatusLevel::CountedWarning, "Unable to read results from module");
        return AcquireResult::Failure;
    }
    int result = CheckWaveform();
    CheckAmplitude(results);

    // Status bits 0-1 are VSM status, 2-3 rail status and 4-7 flux status, each kept in place
    // rather than shifted down.
    data.fVsmStatus = results.status & 3;
    data.fRailStatus = results.status & 0xC;
    data.fFluxStatus = results.status & 0xF0;
    data.fADC = largestAdc > results.AdcCount ? largestAdc : results.AdcCount;
    // The rail test reads this window's cycle count.
    data.fCycles = results.cycles;

    // On two-axis systems the larger of the two channels' signal and count drives the range
    // decision.
    double volts = results.AdcSignal, counts = results.AdcCount;
    if (sd.TwoAxis != 0) {
        volts = std::max(volts, double(results.AdcSignal2));
        counts = std::max(counts, double(results.AdcCount2));
    }
    if (DecideGain(volts, counts, rangeFlags) == RangeSignal::Railed) return AcquireResult::Railed;
    const int finished = FinishRecord(results);
    // A waveform failure takes precedence over the record's own result.
    return result != 0 ? result : finished;
}

}  // namespace vsm
