#pragma once

#include <functional>
#include <memory>
#include <string>

#include "option/api/CryxCommApi.h"
#include "option/api/HostServices.h"

namespace vsm {

class StatusSink;

// The option's hold on the platform-1 communication library: loaded at
// Install (unless the controller is simulated), released at Uninstall. Not
// locked: the channel serializes every call.
class TCryxCommLibrary {
  public:
    using Loader = std::function<std::shared_ptr<IHostLibrary>(const std::string& name)>;

    // Loads "CRYXCOMM.DLL" and resolves its three functions; a library that
    // lacks any of them is released. False, reported on `status`, on failure.
    bool Load(const Loader& loader, StatusSink& status);
    void Unload();
    bool Loaded() const { return library_ != nullptr; }

    struct Exchange {
        bool failed = true;
        std::string reply;      // the first reply length - 1 characters
        int replyLength = 0;    // as the library reported it, clamped to the buffer
        std::string errorText;  // the library's text when it failed
    };
    // One command, sent with `length` characters (the command's own length
    // unless given). Only valid while Loaded().
    Exchange Send(const std::string& command, int length = -1) const;

    std::int32_t RegisterForRedirects(std::int32_t window, std::uint32_t message) const;
    void UnregisterFromRedirects(std::int32_t registration) const;

  private:
    std::shared_ptr<IHostLibrary> library_;
    GpibSendFn gpibSend_ = nullptr;
    RegisterForRedirectsFn register_ = nullptr;
    UnregisterFromRedirectsFn unregister_ = nullptr;
};

}  // namespace vsm
