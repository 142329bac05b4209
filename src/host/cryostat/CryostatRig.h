#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "core/Platform.h"
#include "host/cryostat/Cryostat.h"
#include "host/cryostat/HostCommLibrary.h"
#include "option/api/HostServices.h"

namespace vsm {

class HostAutomationObject;

// The host's cryostat behind both of its faces for the platform the host
// presents: the automation methods of the host object, and on platform 1 the
// communication library the option loads by name. The library is opened when
// the option loads it and closed when the option lets go of it; a second load
// while it is open gets the same library, as a loader's reference count would.
class CryostatRig {
  public:
    CryostatRig(const Clock& clock, Platform platformKind);

    // Attaches the model to `host` and, on platform 1, answers
    // "CRYXCOMM.DLL" through `services.loadLibrary` (other names: nullptr).
    void Connect(HostAutomationObject& host, HostServices& services);

    Cryostat& Model() { return *cryostat_; }
    std::shared_ptr<Cryostat> SharedModel() const { return cryostat_; }
    Platform PlatformKind() const { return platformKind_; }
    // The library the option holds now; nullptr when it holds none.
    std::shared_ptr<HostCommLibrary> OpenLibrary() const;
    // The loader `Connect` installs, for callers that wire services by hand.
    std::shared_ptr<IHostLibrary> LoadLibrary(const std::string& name);

  private:
    Platform platformKind_;
    std::shared_ptr<Cryostat> cryostat_;
    mutable std::mutex mutex_;
    std::weak_ptr<HostCommLibrary> library_;
};

// The platform named "cryx", "benchex" or "glacient"; Unknown otherwise.
Platform PlatformKindOf(const std::string& platform);

}  // namespace vsm
