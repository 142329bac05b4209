#pragma once

#include "can/ResultBlock.h"
#include "controller/IControllerChannel.h"

namespace vsm {

class MeasureRunner;

// Acquire's results.
namespace AcquireResult {
constexpr int Success = 0;
constexpr int Failure = 1;  // the window is discarded
constexpr int Railed = -1;  // discarded; a less sensitive range is chosen
}  // namespace AcquireResult

// One averaging window of the lock-in: waits for it, reads and checks the
// results, fills the measurement's data record and decides the gain range.
// The controller readings at the window's start and end and the time of the
// last range increase persist from one window to the next. Measurement thread.
class TAcquisition {
  public:
    explicit TAcquisition(MeasureRunner& runner) : r_(runner) {}

    // `rangeFlags` carries the cycle's range changes in and out.
    int Acquire(int& rangeFlags);

    // No window may straddle a set-point change or a new run.
    void InvalidateReadings();
    // Allows a range increase at once.
    void AllowRangeIncrease();
    const TFields& StartReading() const { return start_; }
    // The range the last window chose; the caller commits it with the
    // module's gain write.
    double RangeGain() const { return rangeGain_; }

  private:
    int WaitForCompletion(double& largestAdc);
    bool ReadStartIfDue();
    int ReadResults(TVsmResults& results);
    void ReplaceMotorChannel(TVsmResults& results);
    void TraceWindow(const TVsmResults& results);
    int CheckWaveform();
    void CheckAmplitude(const TVsmResults& results);
    int DecideGain(double volts, double counts, int& rangeFlags);
    int FinishRecord(const TVsmResults& results);
    std::int32_t ReadingMask() const;

    MeasureRunner& r_;
    TFields start_ = NoReading();
    TFields end_ = NoReading();
    double lastRangeIncreaseMs_ = 0;
    double rangeGain_ = 0;

    static TFields NoReading() {
        TFields f;
        f.fill(NO_VALUE);
        return f;
    }
};

}  // namespace vsm
