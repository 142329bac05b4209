/*
 * Simulates the instrument in memory for the runner tests. FakeModules keeps motor and
 * detection-module parameters in maps under one mutex. Writing Run = 1 opens a window, and
 * VsmCompletionState reports 1 once Cycles / frequency seconds have passed on the clock.
 * VsmReadResultRecord builds a block from chi · field · kCoupling · amplitude · frequency and
 * opens the next window. FakeController supplies clock time, 300 K and the field that FakeModules
 * reads through its field function, and records commands. FakeOutput inverts the coupling to
 * recover the moment, writes it as comma-separated text and parses that text again on append.
 */
#pragma once

// A small instrument for the measurement thread: motor and detection module
// by parameter, a controller with a settable field, and a data output that
// keeps its lines. A linear sample gives a coil signal proportional to its
// moment CHI·H, the vibration amplitude and the frequency. No threads of its
// own; time comes from the clock the test drives.

#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "config/SystemSettings.h"
#include "config/calibration/CalibrationRecords.h"
#include "controller/IControllerChannel.h"
#include "measure/MeasureRunner.h"
#include "platform/Clock.h"
#include "platform/NumberFormat.h"

namespace vsm::test {

// Volts at the coil per emu, per mm of amplitude and per Hz.
inline constexpr double kCoupling = 0.05;

struct FakeModules final : IMeasureModules {
    explicit FakeModules(const Clock& c) : clock(c) {}
    const Clock& clock;
    // Guards the maps and fault knobs; callbacks run outside it, so they may call back into the
    // fake.
    std::mutex mutex;

    // The sample: moment = chi · field (emu), field from the controller.
    double chi = 1e-4;
    // The tests set this to read the controller's field; the default gives zero moment.
    std::function<double()> field = [] { return 0.0; };
    double maxAdcVoltage = 2.5;
    double midAdcCounts = 32768;
    double noise = 0;  // relative, alternating sign from block to block

    // Fault knobs.
    bool dead = false;        // no SDO is answered (code 10) until reconnected
    // Compared with the block count after each read. At 3, the third block is still returned, and
    // every dead-checking call after it returns 10. -1 never matches, since counts start at 1.
    int dieAfterBlocks = -1;  // goes dead when this many blocks were taken
    bool refuseGain = false;  // writes of another gain fail
    int connects = 0;
    int blocksTaken = 0;
    std::function<void(int)> onBlockTaken;  // after each block, with the count

    // Unknown keys read 0 because operator[] inserts them; State is present from this initial map,
    // so the at call in Amplitude finds it.
    std::map<int, double> motor{
        {MotorParam::State, 0}, {MotorParam::SyncCounter, 128}, {MotorParam::Heartbeat, 1}};
    std::map<int, double> vsm{{VsmParam::Run, 0}, {VsmParam::SyncCounter, 128}};
    int gainIndex = 0;
    std::vector<int> gainsSet;
    // Clock time in ms of the last Run = 1 write or block read; completion is measured from here.
    double windowStartMs = 0;

    double NowMs() const { return ToMilliseconds(clock.Now()); }
    double Amplitude() {
        // Oscillating at 2 mm gives 2; any other state gives 0, whatever amplitude was set.
        return motor.at(MotorParam::State) == MotorState::Oscillating ? motor[MotorParam::Amplitude]
                                                                      : 0;
    }

    int MotorRead(int param, double& value) override {
        std::lock_guard g(mutex);
        if (dead) return 10;
        if (param == MotorParam::MeasuredAmplitude) {
            value = Amplitude();
            return 0;
        }
        if (param == MotorParam::FrequencyRead) {
            value = motor[MotorParam::Frequency];
            return 0;
        }
        value = motor[param];
        return 0;
    }
    int MotorWrite(int param, double value) override {
        std::lock_guard g(mutex);
        if (dead) return 10;
        motor[param] = value;
        return 0;
    }
    int MotorReadResults(TMotorResults& p) override {
        std::lock_guard g(mutex);
        if (dead) return 10;
        p = TMotorResults{};
        p.Ampl_i = float(Amplitude());
        p.Ampl_i2 = float(Amplitude() * Amplitude());
        return 0;
    }
    int MotorSetOscillation(double amplitude, double frequency) override {
        std::lock_guard g(mutex);
        if (dead) return 10;
        motor[MotorParam::Frequency] = frequency;
        motor[MotorParam::Amplitude] = amplitude;
        motor[MotorParam::State] = MotorState::Oscillating;
        return 0;
    }
    int MotorSetAmplitude(double amplitude, double) override {
        std::lock_guard g(mutex);
        if (dead) return 10;
        motor[MotorParam::Amplitude] = amplitude;
        return 0;
    }
    int MotorMoveTo(double position) override {
        std::lock_guard g(mutex);
        // The position is stored even when dead, although the call then returns 10.
        motor[MotorParam::PositionReadBack] = position;
        return dead ? 10 : 0;
    }
    void LowerAndStopMotor() override {}
    int MotorReset() override { return 0; }

    int VsmRead(int param, double& value) override {
        std::lock_guard g(mutex);
        if (dead) return 10;
        value = vsm[param];
        return 0;
    }
    int VsmWrite(int param, double value) override {
        std::lock_guard g(mutex);
        if (dead) return 10;
        vsm[param] = value;
        if (param == VsmParam::Run && value == 1) windowStartMs = NowMs();
        return 0;
    }
    int VsmSetGain(int gain, bool& newGain) override {
        std::lock_guard g(mutex);
        if (dead) return 10;
        // Only a change is refused, with 5; asking again for the current gain still succeeds.
        if (refuseGain && gain != gainIndex) return 5;
        newGain = gain != gainIndex;
        // gainsSet lists changes only, so repeated requests for the same gain add nothing.
        if (newGain) gainsSet.push_back(gain);
        gainIndex = gain;
        return 0;
    }
    int VsmSetOscillation(double) override { return dead ? 10 : 0; }
    int VsmEnablePDOs(bool) override { return 0; }
    int VsmCompletionState(int& state) override {
        std::lock_guard g(mutex);
        if (dead) return 10;
        const double f = motor[MotorParam::Frequency];
        // At 40 Hz and 40 cycles the window is 1000 ms; with no frequency it is 1e300 ms and never
        // completes.
        const double windowMs = f > 0 ? vsm[VsmParam::Cycles] / f * 1000 : 1e300;
        state = vsm[VsmParam::Run] == 1 && NowMs() - windowStartMs >= windowMs ? 1 : 0;
        return 0;
    }
    bool VsmPDOsEnabled() const override { return false; }
    int VsmReadPdoResults(TVsmResults&) override { return 1; }
    int VsmReadResultRecord(TVsmResults& r) override {
        int taken = 0;
        {
            std::lock_guard g(mutex);
            if (dead) return 10;
            // Example at chi 1e-4 and 1000 Oe: 0.1 emu × 0.05 × 2 mm × 40 Hz = 0.4 V. Noise 0.002
            // makes that 0.4008 V on even blocks and 0.3992 V on odd ones.
            const double moment = chi * field();
            const double sign = (blocksTaken % 2 == 0) ? 1 : -1;
            const double volts = moment * kCoupling * Amplitude() * motor[MotorParam::Frequency] *
                                 (1 + sign * noise);
            r = TVsmResults{};
            r.i1mean = float(volts);
            r.i1sqr = float(volts * volts);
            r.imotmean = float(Amplitude());
            r.imotsqr = float(Amplitude() * Amplitude());
            // Each range multiplies by ten. 0.4 V is 16 % of 2.5 V at range 0 (5242.88 counts),
            // but 400 V at range 3, which is above full scale and sets status 1.
            r.AdcSignal = float(std::fabs(volts) * std::pow(10.0, gainIndex));
            r.AdcCount = float(r.AdcSignal * midAdcCounts / maxAdcVoltage);
            if (r.AdcSignal > maxAdcVoltage) r.status = 1;  // overloaded
            r.cycles = int(vsm[VsmParam::Cycles]);
            // Reading a block restarts the window, so the next completion needs another full
            // window.
            windowStartMs = NowMs();
            taken = ++blocksTaken;
            if (taken == dieAfterBlocks) dead = true;
        }
        // Called after the lock is released, so the callback may use the fake's locking methods.
        if (onBlockTaken) onBlockTaken(taken);
        return 0;
    }
    int VsmReadRawBlock(std::vector<std::uint8_t>&) override { return 1; }
    int VsmReadAdcExtremes(TVsmAdcBuffer&) override { return 1; }
    int VsmReset() override { return 0; }
    void DisconnectVsm() override {}
    bool ConnectVsm() override {
        std::lock_guard g(mutex);
        dead = false;
        ++connects;
        // Run goes back to 0, so no block completes until Run = 1 is written again.
        vsm[VsmParam::Run] = 0;
        return true;
    }
    double ResetDelayMs() const override { return 3000; }
};

// The controller: time in seconds on the clock, 300 K, the field knob.
struct FakeController final : IControllerChannel {
    explicit FakeController(const Clock& c) : clock(c) {}
    const Clock& clock;
    std::mutex mutex;
    double field = 1000;
    bool sequenceRunning = true;
    std::vector<std::string> commands;

    int SendCommand(const std::string& command, std::string& reply) override {
        std::lock_guard g(mutex);
        commands.push_back(command);
        reply.clear();
        return 0;
    }
    // Answers 1, 1, 1, 0 with code 0 on every call.
    int ReadSystemStatus(int& t, int& f, int& c, int& fourth) override {
        t = 1, f = 1, c = 1, fourth = 0;
        return 0;
    }
    bool SequenceRunning(bool) override { return sequenceRunning; }
    // Every field starts as NO_VALUE. Field 0 is clock time in seconds, and mask bits 1, 2 and 4
    // fill fields 1 to 3 with 0, 300 and the field knob.
    int ReadSystemData(std::int32_t mask, bool, TFields& fields, int) override {
        std::lock_guard g(mutex);
        fields.fill(NO_VALUE);
        fields[0] = ToMilliseconds(clock.Now()) / 1000;
        if (mask & 1) fields[1] = 0;
        if (mask & 2) fields[2] = 300;
        if (mask & 4) fields[3] = field;
        return 0;
    }
    double ControllerTime() override { return ToMilliseconds(clock.Now()) / 1000; }
    double ReadPressure() override { return 5; }
    double Field() {
        std::lock_guard g(mutex);
        return field;
    }
    int Holdoffs() {
        std::lock_guard g(mutex);
        int n = 0;
        // Counts only exact matches of the release command; the sequence tests expect one per run
        // that a sequence waits on.
        for (const auto& c : commands) n += c == "HOLDOFF -1";
        return n;
    }
};

// Moment from the fake's coupling, one line per measurement.
struct FakeOutput final : IMeasurementOutput {
    std::mutex mutex;
    struct Line {
        double field, moment, gain, frequency;
    };
    std::vector<Line> lines;
    std::function<void(std::size_t)> onLine;  // after each line, with the count

    int ComputeResults(TVsmMeasurement& m) override {
        if (!m.fMeasureData.fValid) return 1;
        const auto& d = m.fMeasureData;
        const double a = std::hypot(d.fAmplitude.R, d.fAmplitude.I);
        m.fMeasureResults.fMoment = d.fSignal.R / (kCoupling * a * d.fFrequency);
        // A result is valid only when at least one cycle was measured; invalid data returns 1 and
        // sets no moment.
        m.fMeasureResults.fValid = d.fCycles > 0;
        return 0;
    }
    std::string FormatDataLine(TVsmMeasurement& m) override {
        // Values pass through FormatGeneral text, so a stored line's numbers carry that format's
        // rounding.
        return FormatGeneral(m.fMeasureData.fField) + "," +
               FormatGeneral(m.fMeasureResults.fMoment) + "," +
               FormatGeneral(m.fMeasureData.fGain) + "," + FormatGeneral(m.fMeasureData.fFrequency);
    }
    int AppendDataLine(bool, const std::string& line) override {
        std::size_t n = 0;
        {
            std::lock_guard g(mutex);
            std::vector<double> v;
            std::size_t from = 0;
            for (;;) {
                const auto comma = line.find(',', from);
                // For the last field, find gives npos and substr takes the rest. The at calls
                // below need at least four fields.
                v.push_back(std::stod(line.substr(from, comma - from)));
                if (comma == std::string::npos) break;
                from = comma + 1;
            }
            lines.push_back({v.at(0), v.at(1), v.at(2), v.at(3)});
            n = lines.size();
        }
        // Runs outside the lock, so the callback may call Count.
        if (onLine) onLine(n);
        return 0;
    }
    std::size_t Count() {
        std::lock_guard g(mutex);
        return lines.size();
    }
};

// Settings and calibration the fakes agree with.
inline void FillCalibration(TCalibrationRecords& cal, TSystemData& sd) {
    cal.Vsm.MaxGain = 3;
    cal.Vsm.MaxADCVoltage = 2.5;
    cal.Vsm.MidADCCounts = 32768;
    cal.Vsm.MaxADCCounts = 65535;
    // The full scale and mid counts match FakeModules' 2.5 V and 32768 defaults, and MaxGain 3 is
    // the top range the autorange tests reach.
    cal.Vsm.RerangeTimeout = 0;
    cal.Preamp.Gain = 1;
    cal.Preamp.Gain_ch2 = 1;
    cal.Motor.MeasureCurrentLimit = 1;
    cal.Motor.MoveVelocity = 10;
    sd.VsmCrossover = true;
    sd.AutoReset = 1;
    // 60000 ms: the idle-motor test advances the clock past this before calling IdleMotor.
    sd.MotorIdleTimeout = 60000;
}

}  // namespace vsm::test
