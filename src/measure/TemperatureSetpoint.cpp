/*
 * Implements the temperature kind of sweep set-point. Each target is sent as a "TEMP target rate
 * approach" command through the runner. Before sending, it stores the target and the signed change
 * from the temperature read just then, and clears the left-stable flag. Status reads made while
 * waiting after a send, and those passed in through Observe, can set that flag again. Taken, and
 * through it Classify, judges a target reached from that flag or from the distance to the target.
 * The first target goes at 95% of the highest temperature rate and later ones at the plan's sweep
 * rate; SendFinal sends nothing.
 */
#include <cmath>

#include "controller/IControllerChannel.h"
#include "core/RunState.h"
#include "measure/MeasureRunner.h"
#include "measure/SweepPlan.h"
#include "measure/SweepSetpoint.h"
#include "platform/NumberFormat.h"
#include "platform/StatusSink.h"

namespace vsm {

namespace {

constexpr double kScanTolerance = 0.001;  // K

std::string Num(double v) {
    return FormatGeneral(v);
}

// The temperature control: "TEMP target rate approach" commands.
class TemperatureSetpoint final : public ISweepSetpoint {
  public:
    TemperatureSetpoint(MeasureRunner& r, const SweepPlan& plan) : r_(r), plan_(plan) {}

    int SendFirst(double target) override {
        // The first move runs just under the limit: a HighestTemperatureRate of 20 K/min sends 19
        // K/min.
        return SetTemperatureForSweep(0.95 * r_.Run().Limits.HighestTemperatureRate, target);
    }
    int SendNext(double target) override { return SetTemperatureForSweep(plan_.SweepRate, target); }
    int SendFinal() override { return 0; }
    SweepOutcome Classify(const SweepStates& states, double value, SweepOutcome previous) override {
        return TemperatureOutcome(states.temperature, Taken(value), previous);
    }
    void Observe(const SweepStates& states) override { Note(states.temperature); }
    bool Taken(double value) const override {
        // Once the flag is set, any value counts as taken. Otherwise a reading within
        // NearTargetTolerance of the signed change, measured from the target, is needed.
        return leftStable_ || std::fabs(value - target_) < NearTargetTolerance(change_);
    }
    double ValueOf(const TMeasurementData& data) const override { return data.fTemperature; }
    double ScanTolerance() const override { return kScanTolerance; }
    double SignedChange() const override { return change_; }
    double Target() const override { return target_; }
    const char* ErrorText() const override {
        return "Temperature error, unable to complete Hysteresis Measurement";
    }

  private:
    // A known state other than stable: the controller has taken the set-point.
    void Note(int state) {
        // States 0 and 2 to 15 set the flag. A failed read (-1), state 1 and states of 16 or more
        // leave it unchanged, and nothing but a new send clears it.
        if (state >= 0 && state != 1 && state < 16) leftStable_ = true;
    }

    int TemperatureState() {
        int t = 0, f = 0, c = 0, x = 0;
        // A failed status read gives -1, which Note ignores.
        const int state = r_.Controller().ReadSystemStatus(t, f, c, x) == 0 ? t : -1;
        Note(state);
        return state;
    }

    double TemperatureNow() {
        // An oven reading takes precedence when that part is present and returns a value.
        // Otherwise up to two controller reads of item 2 are made, stopping at the first value
        // that is set and not negative. The result can still be NO_VALUE or negative when both
        // reads fail.
        if (r_.Parts().ovenTemperature)
            if (const auto oven = r_.Parts().ovenTemperature()) return *oven;
        double t = NO_VALUE;
        for (int attempt = 0; attempt < 2; ++attempt) {
            TFields f;
            if (r_.Controller().ReadSystemData(7, true, f, 30) == 0) t = f[2];
            if (t != NO_VALUE && t >= 0) break;
        }
        return t;
    }

    int SetTemperatureForSweep(double rate, double target) {
        r_.InvalidateReadings();
        const std::string approach = Num(plan_.Approach);
        r_.SweepTrace("Hysteresis Set Tempr = " + Num(target) + " " + Num(rate) + " " + approach);
        r_.PostStatus(StatusLevel::Info,
                      "Setting Temperature to " + Num(target) + "K for Temperature measurement");
        const double now = TemperatureNow();
        target_ = target;
        // With no usable reading the change is 0. For example, a reading of 300 K and a target of
        // 10 K give -290.
        change_ = now != NO_VALUE && now > 0 ? target - now : 0;
        // Cleared before the send so that a state noted for the previous target does not count as
        // taking this one.
        leftStable_ = false;
        const std::string command = "TEMP " + Num(target) + " " + Num(rate) + " " + approach;
        if (SendSetpointCommand(
                r_, command, "Hysteresis Sending Tempr = ", "Hysteresis Resending Tempr = ") != 0) {
            r_.PostStatus(StatusLevel::Error, "Unable to Set Temperature for Measurement");
            return 1;
        }
        // The polls go through TemperatureState, so each state read on the way can set leftStable_
        // through Note.
        WaitThenPoll(r_, 20, 50, [this] { return TemperatureState() == 1; });
        r_.SweepTrace("HysteresisScanFieldX = " + Num(change_));
        r_.SweepTrace("SystemStepTSize = " + Num(r_.Run().Limits.SmallestTemperatureStep));
        return 0;
    }

    MeasureRunner& r_;
    const SweepPlan& plan_;
    double target_ = 0;
    double change_ = 0;
    bool leftStable_ = false;
};

}  // namespace

std::unique_ptr<ISweepSetpoint> MakeTemperatureSetpoint(MeasureRunner& runner,
                                                        const SweepPlan& plan) {
    return std::make_unique<TemperatureSetpoint>(runner, plan);
}

}  // namespace vsm
