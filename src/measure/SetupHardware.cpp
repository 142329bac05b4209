/*
 * Brings the motor and lock-in in line with the measurement setup, changing only what differs. It
 * reads the present position, frequency, amplitude, reference frequency and readings count, and
 * compares them with the setup using fixed tolerances. It then moves to center, restarts
 * oscillation, and sets the amplitude or frequency as needed. After that it writes a new readings
 * count, sets the gain and restarts the lock-in when required. Each change adds a settling wait.
 * WaitMotorSettled polls the measured amplitude until it stops moving.
 */
#include <algorithm>
#include <cmath>

#include "config/SystemSettings.h"
#include "config/calibration/CalibrationRecords.h"
#include "measure/AcquisitionChecks.h"
#include "measure/ChooseRange.h"
#include "measure/MeasureRunner.h"
#include "platform/StatusSink.h"

namespace vsm {

namespace {

// What differs between the motor's present state and the setup.
struct SetupDifferences {
    bool position = false;
    bool amplitude = false;
    bool frequency = false;
};

}  // namespace

// Returns 0 when done, and 1 when writing the readings count, the gain, the lock-in run state or
// the PDO enable fails; only these failures change the result.
int MeasureRunner::SetupHardware(bool /*single*/) {
    auto& motor = Modules();
    auto& vsm = Modules();
    const auto& sd = SystemData();
    const auto& motorCal = Calibration().Motor;
    auto& setup = fMeasure.fMeasureSetup;
    const double center = fMeasure.fCenter;
    const double limit = motorCal.MeasureCurrentLimit;

    double position = 0, motorFrequency = 0, amplitude = 0, vsmFrequency = 0, oldCount = 0;
    motor.MotorRead(MotorParam::PositionReadBack, position);
    motor.MotorRead(MotorParam::Frequency, motorFrequency);
    // The measured amplitude is preferred; the commanded amplitude is used when the measured one
    // cannot be read.
    if (motor.MotorRead(MotorParam::MeasuredAmplitude, amplitude) != 0)
        motor.MotorRead(MotorParam::Amplitude, amplitude);
    // With VsmCrossover set, the reference frequency is neither read nor compared, so only the
    // motor frequency decides.
    if (!sd.VsmCrossover) vsm.VsmRead(VsmParam::ReferenceFrequency, vsmFrequency);
    const bool countRead = vsm.VsmRead(VsmParam::Cycles, oldCount) == 0;
    motor.MotorWrite(MotorParam::CurrentLimit, limit);

    const double f = setup.fFrequency;
    // Frequency differences are relative to the set frequency. At f = 40, a motor at 40.5 differs
    // by 0.0125, which is at least 0.01, so the frequency is set again; the lock-in is held to
    // 0.001. With f = 0 the differences are absolute.
    const auto relative = [f](double d) { return f != 0 ? d / f : d; };
    SetupDifferences diff;
    // A position differs only when a center is known and lies 0.05 or more away.
    diff.position = center != NO_VALUE && std::fabs(position - center) >= 0.05;
    diff.amplitude = std::fabs(amplitude - setup.fAmplitude) >= 0.005;
    const double motorDiff = std::fabs(relative(motorFrequency - f));
    const double vsmDiff = sd.VsmCrossover ? 0 : std::fabs(relative(vsmFrequency - f));
    diff.frequency = motorDiff >= 0.01 || vsmDiff > 0.001;

    bool changed = false;
    bool restartLockin = false;
    const auto moveToCenter = [&] {
        if (center != NO_VALUE) motor.MotorMoveTo(center);
    };
    if (diff.position) {
        motor.MotorWrite(MotorParam::Velocity, motorCal.MoveVelocity);
        moveToCenter();
        changed = true;
    }
    double state = 0;
    // A motor that is not oscillating, or whose state cannot be read, is restarted with the
    // lock-in stopped first. It starts at an amplitude capped at 0.5, and the amplitude difference
    // is then judged against that capped start.
    if (motor.MotorRead(MotorParam::State, state) != 0 || int(state) != MotorState::Oscillating) {
        vsm.VsmWrite(VsmParam::Run, 0);
        Sleep(500);
        motor.MotorWrite(MotorParam::State, MotorState::On);
        motor.MotorSetAmplitude(std::min(amplitude, 0.5), 1);
        motor.MotorWrite(MotorParam::CurrentLimit, limit);
        motor.MotorWrite(MotorParam::State, MotorState::Oscillating);
        diff.amplitude = std::fabs(std::min(amplitude, 0.5) - setup.fAmplitude) >= 0.005;
        moveToCenter();
        WaitMotorSettled();
        changed = true;
    }
    // A frequency change sets the amplitude and frequency together, so the amplitude alone is set
    // only when the frequency stays.
    if (diff.amplitude && !diff.frequency) {
        motor.MotorSetAmplitude(setup.fAmplitude, 1);
        WaitMotorSettled();
        changed = true;
    }
    if (diff.frequency) {
        vsm.VsmWrite(VsmParam::Run, 0);
        Sleep(500);
        motor.MotorSetOscillation(setup.fAmplitude, f);
        motor.MotorWrite(MotorParam::CurrentLimit, limit);
        moveToCenter();
        WaitMotorSettled();
        changed = true;
        restartLockin = true;
    }
    if (changed) Sleep(5000);
    motor.MotorWrite(MotorParam::CurrentLimit, limit);
    double actual = NO_VALUE;
    // The frequency read back is recorded; when it cannot be read, the setup frequency is
    // recorded.
    if (motor.MotorRead(MotorParam::FrequencyRead, actual) != 0) actual = f;
    fMeasure.fMeasureData.fFrequency = actual;

    const int n = ReadingsCount(f, setup.fDuration);
    // When the count cannot be read, or differs from the one this frequency and duration need, it
    // is written, and that forces a lock-in restart.
    if (!countRead || int(oldCount) != n) {
        if (vsm.VsmWrite(VsmParam::Cycles, n) != 0) return 1;
        if (parts_.traceLine)
            parts_.traceLine("Restart lockin for new readings " + std::to_string(n) + " was " +
                             std::to_string(int(oldCount)));
        Sleep(200);
        restartLockin = true;
    }
    fMeasure.fMeasureData.fCount = n;

    // Fixed autoranging uses the setup's gain; the other modes keep the fGain left by earlier
    // ranging.
    if (AutorangeModeOf(setup.fAutorangeMode) == AutorangeMode::Fixed) fGain = setup.fFixedGain;
    bool newGain = false;
    if (vsm.VsmSetGain(int(std::trunc(fGain + 0.1)), newGain) != 0) return 1;
    if (newGain) {
        SleepUnlessCancelled(500);
        changed = true;
    }

    double run = 0;
    // The lock-in is restarted when its run state cannot be read, when it is not running, or when
    // a frequency or count change asked for it. Without crossover, it also gets the new
    // oscillation frequency first.
    if (vsm.VsmRead(VsmParam::Run, run) != 0 || int(run) != 1 || restartLockin) {
        vsm.VsmWrite(VsmParam::Run, 0);
        if (!sd.VsmCrossover) {
            vsm.VsmSetOscillation(f);
            vsm.VsmWrite(VsmParam::ReferenceSource, 2);
        }
        if (vsm.VsmWrite(VsmParam::Run, 1) != 0) return 1;
        changed = true;
    }
    if (sd.UsePDOs != 0 && !vsm.VsmPDOsEnabled()) {
        if (vsm.VsmEnablePDOs(true) != 0) return 1;
        changed = true;
    }
    // The final wait is the duration times 2000, taken down to whole 50 steps, plus 2.5 steps. For
    // example, a duration of 1 gives (40 + 2.5) * 50 = 2125.
    if (changed) SleepUnlessCancelled((std::trunc(setup.fDuration * 2000 / 50) + 2.5) * 50, 50);
    Sleep(10);
    return 0;
}

// Returns 2 once two amplitude readings one step apart differ by less than 0.015 and the minimum
// time has passed. It returns 1 after 2000, or on a cancel or termination. At 21 Hz the step is 50
// and the minimum 500. At 1 Hz both are 1050 and 10500, so the 2000 limit ends the wait first.
int MeasureRunner::WaitMotorSettled() {
    const double frequency = fMeasure.fMeasureSetup.fFrequency;
    // A frequency of 0 or below takes the 10000 ceiling.
    double p = frequency > 0 ? 1050 / frequency : 10000;
    p = std::clamp(p, 0.0, 10000.0);
    const double step = std::max(std::trunc(p), 50.0);
    const double minimum = std::max(10 * std::trunc(p), 500.0);
    const double start = NowMs();
    double previous = 0;
    Modules().MotorRead(MotorParam::MeasuredAmplitude, previous);
    for (;;) {
        Sleep(step);
        double now = 0;
        Modules().MotorRead(MotorParam::MeasuredAmplitude, now);
        const double elapsed = NowMs() - start;
        if (std::fabs(now - previous) < 0.015 && elapsed >= minimum) return 2;
        previous = now;
        if (elapsed > 2000 || control_.CancelRequest || Terminating()) return 1;
    }
}

}  // namespace vsm
