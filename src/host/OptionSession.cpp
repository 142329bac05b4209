/*
 * Assembles one option run. The constructor loads the plug-in, wires the host automation object,
 * the cryostat and, for the virtual bus, the emulated CAN bus into the HostServices table, then
 * creates the option with it. Callers then Install, pump the host loop in WaitForBringUp until the
 * recorder sees a bring-up outcome line, and Uninstall; the destructor uninstalls only what is
 * still installed.
 */
#include "host/OptionSession.h"

#include <stdexcept>

#include "canlib/CanFrameLog.h"
#include "canlib/CanSelection.h"
#include "host/can/EmulatorFolder.h"
#include "platform/StatusSink.h"

namespace vsm {

namespace {

std::filesystem::path PluginFile(const HostOptions& options) {
    return options.plugin ? std::filesystem::path(*options.plugin) : LoadedPlugin::DefaultFile();
}

bool IsHostProgId(const std::string& progId) {
    return progId == "VX.TESSALY.CRYX.1" || progId == "VX.TESSALY.BENCHEX.1" ||
           progId == "VX.TESSALY.GLACIENT.1";
}

}  // namespace

std::string StatusLineText(int level, const std::string& text) {
    return "status " + std::to_string(level) + ": " + text;
}

// services_ is declared after plugin_, whose file supplies the option folder. option_ is created
// in the body, only after createObject and openCanTransport have been replaced.
OptionSession::OptionSession(HostRuntime& runtime)
    : runtime_(runtime),
      plugin_(PluginFile(runtime.Options())),
      host_(std::make_shared<HostAutomationObject>()),
      cryostat_(runtime.GetClock(), PlatformKindOf(runtime.Options().platform)),
      environment_(cryostat_.Model()),
      services_(runtime.Services(plugin_.File().parent_path().string())),
      recorder_(runtime.Status()) {
    // Any of the three platform ProgIDs yields the same host object, whatever platform is
    // presented; any other ProgID yields null.
    services_.createObject = [host = host_](const std::string& progId) {
        return IsHostProgId(progId) ? std::shared_ptr<IAutomation>(host) : nullptr;
    };
    cryostat_.Connect(*host_, services_);
    const can::CanSelection selection = can::ResolveCanSelection(runtime.Options().can);
    if (selection.kind == can::CanSelection::Kind::Virtual)
        bus_ = host::MakeEmulatedBus(runtime, &environment_);
    // Captures this, so the factory may only be called while the session lives; bus_ is null for a
    // real interface, so no emulated bus is passed then.
    services_.openCanTransport = [this, selection] {
        return can::WithFrameLog(
            can::MakeCanTransport(selection, bus_ ? &bus_->Bus() : nullptr, runtime_.GetClock()),
            runtime_.Options().canLog, runtime_.GetClock(), runtime_.Status());
    };
    option_ = plugin_.CreateOption(services_);
}

OptionSession::~OptionSession() {
    if (installed_) {
        std::string ignored;
        Uninstall(ignored);
    }
}

void OptionSession::Install() {
    std::int32_t value = 1;
    const HResult hr = option_->Install(1, 0, runtime_.Options().simulate, value);
    // A failed HRESULT leaves installed_ false. A call that succeeds but answers a nonzero value
    // still counts as installed, so the destructor uninstalls it, yet Install throws.
    if (hr.Failed() || value != 0) {
        installed_ = hr.Succeeded();
        throw std::runtime_error(
            "the option failed to install: " +
            (hr.Failed() ? option_->LastErrorText() : "it answered " + std::to_string(value)));
    }
    installed_ = true;
}

bool OptionSession::WaitForBringUp(Duration limit) {
    auto ended = [this] {
        for (const auto& line : recorder_.Lines())
            if (line.text == "VSM Ready" || line.text == "VSM Not Ready") return true;
        return false;
    };
    const Duration deadline = runtime_.GetClock().DeadlineIn(limit);
    while (!ended()) {
        if (runtime_.GetClock().Now() >= deadline) return false;
        runtime_.Loop().WaitAndProcess(deadline);
    }
    return true;
}

bool OptionSession::Uninstall(std::string& error) {
    std::int32_t value = 0;
    const HResult hr = option_->Uninstall(value);
    // Cleared before the outcome is checked, so the destructor never retries a failed or declined
    // uninstall.
    installed_ = false;
    if (hr.Failed()) {
        error = "the option failed to uninstall: " + option_->LastErrorText();
        return false;
    }
    if (value != 1) {
        error = "the option declined to uninstall";
        return false;
    }
    return true;
}

std::int32_t OptionSession::MeasurementHandle(int kind) const {
    const auto regs = host_->Registrations();
    // kind is a 1-based index into the current registration order. Kind 0, negative kinds and
    // kinds past the count give 0, and unregistering an earlier kind shifts the later ones down.
    if (kind < 1 || kind > static_cast<int>(regs.size())) return 0;
    return regs[static_cast<std::size_t>(kind - 1)].handle;
}

}  // namespace vsm
