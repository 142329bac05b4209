#include <iostream>
#include <memory>
#include <optional>

#include "controller/ControllerLink.h"
#include "host/HostRuntime.h"
#include "host/LoadedPlugin.h"
#include "host/OptionSession.h"
#include "host/automation/HostAutomationObject.h"
#include "host/cli/CommandRegistry.h"
#include "host/cryostat/CryostatRig.h"
#include "option/TOption.h"

namespace vsm::cli {
namespace {

// Installs the option, sends each argument through its controller channel and
// prints "ok<TAB>reply" or "fail<TAB>reply" per command, then uninstalls.
// The option's interface has no way to send a controller command, so this
// command builds the option in-process and keeps hold of the channel the
// option makes; the host object, cryostat and library are the same as for
// the plug-in. Status lines go to stderr.
void AddCtlCommand(CLI::App& app, HostOptions& options, int& exitCode) {
    auto* cmd = app.add_subcommand("ctl", "Send controller commands through the option");
    auto commands = std::make_shared<std::vector<std::string>>();
    cmd->add_option("commands", *commands, "Controller commands, one per argument")->required();
    cmd->callback([&options, &exitCode, commands] {
        try {
            HostRuntime runtime(options);
            StatusRecorder recorder(runtime.Status());
            auto host = std::make_shared<HostAutomationObject>();
            CryostatRig rig(runtime.GetClock(), PlatformKindOf(options.platform));
            HostServices services =
                runtime.Services(LoadedPlugin::DefaultFile().parent_path().string());
            services.createObject = [host](const std::string&) {
                return std::shared_ptr<IAutomation>(host);
            };
            rig.Connect(*host, services);

            ControllerLinkInputs inputs;
            inputs.clock = &runtime.GetClock();
            inputs.loadLibrary = services.loadLibrary;
            const ControllerLinkFactory factory(inputs);
            IControllerChannel* channel = nullptr;
            OptionParts parts;
            parts.makeController = [&](OptionContext& ctx, HostObject& h, StatusSink& s) {
                auto made = factory(ctx, h, s);
                channel = made.get();
                return made;
            };
            TOption option(services, std::move(parts));
            std::int32_t value = 1;
            if (option.Install(1, 0, options.simulate, value).Failed() || value != 0)
                throw std::runtime_error("the option failed to install: " + option.LastErrorText());
            const std::optional<std::string> rootProblem = runtime.RootProblem();
            for (const std::string& command : *commands) {
                if (rootProblem) break;
                std::string reply;
                int r = 1;
                try {
                    r = channel ? channel->SendCommand(command, reply) : 1;
                } catch (const std::exception& e) {
                    reply = e.what();
                }
                std::cout << (r == 0 ? "ok" : "fail") << "\t" << reply << "\n";
            }
            std::cout.flush();
            std::int32_t removed = 0;
            const bool uninstalled = option.Uninstall(removed).Succeeded() && removed == 1;
            for (const auto& line : recorder.Lines())
                std::cerr << StatusLineText(line.level, line.text) << "\n";
            if (rootProblem) throw std::runtime_error(*rootProblem);
            if (!uninstalled) throw std::runtime_error("the option failed to uninstall");
            exitCode = 0;
        } catch (const std::exception& e) {
            std::cerr << "tessaly: " << e.what() << "\n";
            exitCode = 1;
        }
    });
}

const RegisterCommand registered(AddCtlCommand);

}  // namespace
}  // namespace vsm::cli
