#pragma once

#include <string>

namespace vsm {

class HostObject;
class StatusSink;
struct OptionContext;

// The controller command channel as the option object uses it.
class IControllerChannel {
public:
    virtual ~IControllerChannel() = default;
    // 0 success, 1 failure.
    virtual int SendCommand(const std::string& command, std::string& reply) = 0;
    // 0 success, 1 failure.
    virtual int ReadSystemStatus(int& temperature, int& field, int& chamber, int& fourth) = 0;
    virtual bool SequenceRunning(bool byDefault) = 0;
};

// The channel until the controller link is built: hold-offs of a host-run
// sequence reach the host's SetHoldoffState; every other command fails and
// says so in the log.
class PendingControllerChannel final : public IControllerChannel {
public:
    PendingControllerChannel(OptionContext& ctx, HostObject& host, StatusSink& status);
    int SendCommand(const std::string& command, std::string& reply) override;
    int ReadSystemStatus(int& temperature, int& field, int& chamber, int& fourth) override;
    bool SequenceRunning(bool byDefault) override { return byDefault; }

private:
    OptionContext& ctx_;
    HostObject& host_;
    StatusSink& status_;
};

// True when `command` is a hold-off to route to the host, with `hold` 0 for a
// release ("HOLDOFF -1": a "-" ninth character) and 1 otherwise.
bool IsHostHoldoff(const std::string& command, int& hold);

}  // namespace vsm
