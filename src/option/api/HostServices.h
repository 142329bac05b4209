#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "option/api/Automation.h"

namespace vsm {

namespace can {
class ICanTransport;
}

class Clock;
class MessageLoop;
class StatusSink;
class IMessageBoxes;
class IWindowViews;
class Paths;

// A native library the option loads by name (the controller's communication
// library): its exported functions by name, nullptr when missing.
class IHostLibrary {
  public:
    virtual ~IHostLibrary() = default;
    virtual void* Symbol(const char* name) = 0;
};

// What the option asks of the process that hosts it. The host fills this in
// before Install; every pointer outlives the option object.
struct HostServices {
    // The host executable's file name; decides the platform kind.
    std::string executableName;
    // The folder the option's own file lives in.
    std::string optionFolder;

    Clock* clock = nullptr;
    MessageLoop* loop = nullptr;
    StatusSink* status = nullptr;
    IMessageBoxes* messageBoxes = nullptr;
    Paths* paths = nullptr;
    // The host's views of the option's windows; null for a host without a screen.
    IWindowViews* views = nullptr;

    // The host's automation object by ProgID; nullptr when it cannot be made.
    std::function<std::shared_ptr<IAutomation>(const std::string& progId)> createObject;
    // A library by file name; nullptr when it cannot be loaded.
    std::function<std::shared_ptr<IHostLibrary>(const std::string& name)> loadLibrary;
    // The CAN interface the option's CAN library drives, not opened yet; each
    // call a new one. nullptr or empty: the machine has no CAN interface.
    std::function<std::unique_ptr<can::ICanTransport>()> openCanTransport;
};

}  // namespace vsm
