#include <iostream>

#include "host/OptionSession.h"
#include "host/cli/CommandRegistry.h"
#include "host/cli/OptionRun.h"

namespace vsm::cli {
namespace {

// Installs the option, lists what it added to the host, uninstalls it and
// prints the status lines it showed.
void AddInstallCommand(CLI::App& app, HostOptions& options, int& exitCode) {
    auto* cmd = app.add_subcommand("install", "Install the option, list its menus and kinds");
    cmd->callback([&options, &exitCode] {
        exitCode = RunInstalledOption(options, [](OptionSession& session) {
            for (const auto& m : session.Host().Menus()) std::cout << m.text << "\n";
            for (const auto& r : session.Host().Registrations()) {
                std::string toolbar;
                session.Option().GetToolbarString(r.handle, 0, toolbar);
                std::cout << r.keyword << "\t" << r.group << "\t" << r.code << "\t" << toolbar
                          << "\n";
            }
        });
    });
}

const RegisterCommand registered(AddInstallCommand);

}  // namespace
}  // namespace vsm::cli
