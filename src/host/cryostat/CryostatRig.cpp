#include "host/cryostat/CryostatRig.h"

#include "host/automation/HostAutomationObject.h"

namespace vsm {

int PlatformKindOf(const std::string& platform) {
    if (platform == "cryx") return 1;
    if (platform == "benchex") return 2;
    if (platform == "glacient") return 3;
    return 0;
}

CryostatRig::CryostatRig(const Clock& clock, int platformKind)
    : platformKind_(platformKind), cryostat_(std::make_shared<Cryostat>(clock, platformKind)) {}

void CryostatRig::Connect(HostAutomationObject& host, HostServices& services) {
    host.AttachCryostat(cryostat_, platformKind_);
    services.loadLibrary = [this](const std::string& name) { return LoadLibrary(name); };
}

std::shared_ptr<IHostLibrary> CryostatRig::LoadLibrary(const std::string& name) {
    if (platformKind_ != 1 || !IsCryxCommLibraryName(name)) return nullptr;
    std::lock_guard g(mutex_);
    if (auto open = library_.lock()) return open;
    try {
        auto lib = std::make_shared<HostCommLibrary>(cryostat_);
        library_ = lib;
        return lib;
    } catch (const std::logic_error&) {
        // Another rig of this process has the library open.
        return nullptr;
    }
}

std::shared_ptr<HostCommLibrary> CryostatRig::OpenLibrary() const {
    std::lock_guard g(mutex_);
    return library_.lock();
}

}  // namespace vsm
