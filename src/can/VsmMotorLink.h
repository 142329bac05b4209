#pragma once

#include "can/TMotor.h"

namespace vsm {

// What the detection module takes from the motor module: its encoder
// resolution, its synchronization counter and, for the module's own
// simulation, the amplitude and frequency it was last given. Any thread.
class IVsmMotorLink {
  public:
    virtual ~IVsmMotorLink() = default;
    virtual double CounterResolution() const = 0;
    // Reads the motor's synchronization counter (its parameter 35); 0 or the
    // library's code.
    virtual int ReadSyncCounter(double& value) = 0;
    virtual double CachedAmplitudeMm() const = 0;
    virtual double CachedFrequencyHz() const = 0;
};

// The motor module class as the detection module's motor: the measured
// amplitude (19) and frequency (18) it cached are those of the vibration now;
// a simulated motor has its counter resolution only in its cache (42).
class TMotorVsmLink final : public IVsmMotorLink {
  public:
    explicit TMotorVsmLink(TMotor& motor) : motor_(motor) {}
    double CounterResolution() const override {
        return motor_.CounterResolution >= 1 ? motor_.CounterResolution : motor_.CachedValue(42);
    }
    int ReadSyncCounter(double& value) override { return motor_.ReadSDO(35, value); }
    double CachedAmplitudeMm() const override { return motor_.CachedValue(19); }
    double CachedFrequencyHz() const override { return motor_.CachedValue(18); }

  private:
    TMotor& motor_;
};

}  // namespace vsm
