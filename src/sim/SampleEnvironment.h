#pragma once

namespace vsm::sim {

// The field and temperature at the sample, from whoever owns the magnet and
// the temperature control (the host's cryostat). The emulators ask it; they
// never include the host. Safe to call from any thread.
class ISampleEnvironment {
  public:
    virtual ~ISampleEnvironment() = default;
    virtual double FieldOe() const = 0;
    virtual double TemperatureK() const = 0;
};

// A fixed field and temperature (tests, commands without a cryostat).
class FixedSampleEnvironment final : public ISampleEnvironment {
  public:
    FixedSampleEnvironment(double fieldOe = 0, double temperatureK = 300)
        : field_(fieldOe), temperature_(temperatureK) {}
    double FieldOe() const override { return field_; }
    double TemperatureK() const override { return temperature_; }

  private:
    double field_;
    double temperature_;
};

}  // namespace vsm::sim
