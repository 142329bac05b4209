#pragma once

#include "host/cryostat/Cryostat.h"
#include "sim/SampleEnvironment.h"

namespace vsm {

// The cryostat's field and temperature as the emulated modules see them at the
// sample. Any thread (the cryostat locks itself).
class CryostatSampleEnvironment final : public sim::ISampleEnvironment {
  public:
    explicit CryostatSampleEnvironment(Cryostat& cryostat) : cryostat_(cryostat) {}
    double FieldOe() const override { return cryostat_.Field().value; }
    double TemperatureK() const override { return cryostat_.Temperature().value; }

  private:
    Cryostat& cryostat_;
};

}  // namespace vsm
