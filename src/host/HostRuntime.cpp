#include "host/HostRuntime.h"

#include <stdexcept>

#include "canlib/CanSelection.h"
#include "platform/VirtualClock.h"

namespace vsm {

std::string ExecutableNameFor(const std::string& platform) {
    if (platform == "cryx") return "cryxtsl.exe";
    if (platform == "benchex") return "benchex.exe";
    if (platform == "glacient") return "glacient.exe";
    return {};
}

void CheckHostOptions(const HostOptions& options) {
    if (options.clock == "real") return;
    if (options.clock != "virtual")
        throw std::invalid_argument("unknown clock \"" + options.clock + "\" (real or virtual)");
    if (options.speed != 1)
        throw std::invalid_argument("--speed applies to the real clock, not --clock virtual");
    const can::CanSelection can = can::ResolveCanSelection(options.can);
    if (can.kind != can::CanSelection::Kind::Virtual)
        throw std::invalid_argument("--clock virtual needs the virtual CAN bus, not " +
                                    can.ToString() + " (a real bus keeps real time)");
}

namespace {

std::unique_ptr<Clock> MakeClock(const HostOptions& options, StatusSink& status) {
    CheckHostOptions(options);
    if (options.clock == "virtual") {
        auto clock = std::make_unique<VirtualClock>();
        // Runs on the clock's own thread; the blocked waits then throw.
        clock->SetDeadlockObserver(
            [&status](const std::string& text) { status.ShowStatus(StatusLevel::Error, text); });
        return clock;
    }
    if (options.speed == 1) return std::make_unique<RealClock>();
    return std::make_unique<ScaledClock>(options.speed);
}

}  // namespace

HostRuntime::HostRuntime(const HostOptions& options)
    : options_(options),
      clock_(MakeClock(options, status_)),
      loop_(*clock_),
      paths_(Paths::ChooseRoot(options.root)) {}

HostServices HostRuntime::Services(const std::string& optionFolder) {
    HostServices s;
    s.executableName = ExecutableNameFor(options_.platform);
    s.optionFolder = optionFolder;
    s.clock = clock_.get();
    s.loop = &loop_;
    s.status = &status_;
    s.messageBoxes = &boxes_;
    s.paths = &paths_;
    s.createObject = [](const std::string&) { return std::shared_ptr<IAutomation>(); };
    s.loadLibrary = [](const std::string&) { return std::shared_ptr<IHostLibrary>(); };
    return s;
}

}  // namespace vsm
