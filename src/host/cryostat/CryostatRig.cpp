/*
 * Owns one cryostat model per platform and exposes it to the host's automation object and, on Cryx
 * only, through a communication library loaded by name. The rig keeps only a weak reference to the
 * library, so the library lives as long as the option holds it, and a repeated load returns the
 * instance already open.
 */
#include "host/cryostat/CryostatRig.h"

#include "host/automation/HostAutomationObject.h"

namespace vsm {

Platform PlatformKindOf(const std::string& platform) {
    // Names must match exactly in lower case; anything else maps to Unknown.
    if (platform == "cryx") return Platform::Cryx;
    if (platform == "benchex") return Platform::Benchex;
    if (platform == "glacient") return Platform::Glacient;
    return Platform::Unknown;
}

CryostatRig::CryostatRig(const Clock& clock, Platform platformKind)
    : platformKind_(platformKind), cryostat_(std::make_shared<Cryostat>(clock, platformKind)) {}

void CryostatRig::Connect(HostAutomationObject& host, HostServices& services) {
    host.AttachCryostat(cryostat_, platformKind_);
    // The loader captures `this`, so the rig must outlive every use of `services.loadLibrary`.
    services.loadLibrary = [this](const std::string& name) { return LoadLibrary(name); };
}

std::shared_ptr<IHostLibrary> CryostatRig::LoadLibrary(const std::string& name) {
    // The platform and name are checked before locking, so refused names never wait on the mutex.
    if (platformKind_ != Platform::Cryx || !IsCryxCommLibraryName(name)) return nullptr;
    std::lock_guard g(mutex_);
    // Under the lock, a live library is shared rather than rebuilt, which keeps a concurrent
    // second load from constructing another one.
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
