#pragma once

#include <memory>

#include "can/TCAN.h"
#include "can/TMotor.h"
#include "can/TVsm.h"
#include "can/VsmMotorLink.h"
#include "can/VsmParameters.h"
#include "canlib/ICanLibrary.h"

namespace vsm {

// The detection module as the emergency poll sees it.
class VsmEmergencySource final : public IEmergencyModule {
  public:
    explicit VsmEmergencySource(TVsm& vsm) : vsm_(vsm) {}
    int Node() const override { return vsm_.CanId(); }
    int ReadEmergencyCount(int& count) override {
        return vsm_.ReadSDO(VsmParam::PendingEmergencies, count);
    }
    std::vector<std::string> EmergencyTexts() const override { return vsm_.EmergencyDescription; }

  private:
    TVsm& vsm_;
};

// The bus manager and the module classes on it, made together when the
// modules are connected and freed together when they are released. Members
// go in reverse order: the modules before the bus manager, the library last.
struct CanModules {
    std::unique_ptr<can::ICanLibrary> library;
    std::unique_ptr<TCAN> can;
    std::unique_ptr<TMotor> motor;
    std::unique_ptr<TMotorVsmLink> motorLink;
    std::unique_ptr<TVsm> vsm;
    std::unique_ptr<VsmEmergencySource> vsmEmergencies;
};

}  // namespace vsm
