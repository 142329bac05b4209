#pragma once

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

}  // namespace vsm
