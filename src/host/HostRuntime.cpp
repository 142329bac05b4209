#include "host/HostRuntime.h"

namespace vsm {

std::string ExecutableNameFor(const std::string& platform) {
    if (platform == "cryx") return "cryxtsl.exe";
    if (platform == "benchex") return "benchex.exe";
    if (platform == "glacient") return "glacient.exe";
    return {};
}

namespace {
std::unique_ptr<Clock> MakeClock(double speed) {
    if (speed == 1) return std::make_unique<RealClock>();
    return std::make_unique<ScaledClock>(speed);
}
}  // namespace

HostRuntime::HostRuntime(const HostOptions& options)
    : options_(options),
      clock_(MakeClock(options.speed)),
      loop_(*clock_),
      paths_(Paths::ChooseRoot(options.root)) {}

std::optional<std::string> HostRuntime::RootProblem() const {
    std::string why;
    if (paths_.EnsureLayout(&why)) return std::nullopt;
    return "cannot use the root folder " + paths_.Root().string() + ": " + why;
}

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
