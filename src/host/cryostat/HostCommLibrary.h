#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "host/cryostat/CryostatController.h"
#include "option/api/CryxCommApi.h"
#include "option/api/HostServices.h"

extern "C" {
// The library's C entry points, compiled into the host. They serve the one
// HostCommLibrary object alive (see below); without one, GpibSend fails with
// "communication library not open" and registrations return 0.
std::int32_t GpibSend(std::int32_t board, const char* command, std::int32_t commandLength,
                      char* reply, std::int32_t replySize, std::int32_t* replyLength,
                      std::int32_t* errorCode, char* errorText, std::int32_t errorTextSize,
                      std::int32_t flags, std::int32_t timeoutMs);
std::int32_t RegisterForRedirects(std::int32_t window, std::uint32_t message, std::int32_t flags);
void UnregisterFromRedirects(std::int32_t registration);
}

namespace vsm {

// The platform-1 communication library as the host hands it to the option
// (HostServices::loadLibrary("CRYXCOMM.DLL")): Symbol() gives the three C
// functions above, which talk to this object's controller.
//
// C functions carry no context, so the object registers itself as the
// library's one open instance for its lifetime: the entry points reach the
// controller only through that registration, under its lock, and a second
// instance while one is open is refused (std::logic_error). Nothing else of the
// library is process-wide.
class HostCommLibrary final : public IHostLibrary {
  public:
    explicit HostCommLibrary(std::shared_ptr<Cryostat> cryostat);
    ~HostCommLibrary() override;
    HostCommLibrary(const HostCommLibrary&) = delete;
    HostCommLibrary& operator=(const HostCommLibrary&) = delete;

    void* Symbol(const char* name) override;

    struct Redirect {
        std::int32_t window;
        std::uint32_t message;
    };
    // The redirect registrations the option holds now.
    std::map<std::int32_t, Redirect> Redirects() const;

    // Called by the C entry points with the registration lock held.
    CryostatController& Controller() { return controller_; }
    std::int32_t AddRedirect(std::int32_t window, std::uint32_t message);
    void RemoveRedirect(std::int32_t registration);

  private:
    CryostatController controller_;
    mutable std::mutex mutex_;
    std::map<std::int32_t, Redirect> redirects_;
    std::int32_t nextRegistration_ = 1;
};

// Case-insensitive match of a library name against "CRYXCOMM.DLL".
bool IsCryxCommLibraryName(const std::string& name);

}  // namespace vsm
