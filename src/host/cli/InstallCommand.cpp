#include <iostream>

#include "host/OptionSession.h"
#include "host/cli/CommandRegistry.h"

namespace vsm::cli {
namespace {

// Installs the option, lists what it added to the host, uninstalls it and
// prints the status lines it showed.
void AddInstallCommand(CLI::App& app, HostOptions& options, int& exitCode) {
    auto* cmd = app.add_subcommand("install", "Install the option, list its menus and kinds");
    cmd->callback([&options, &exitCode] {
        try {
            HostRuntime runtime(options);
            OptionSession session(runtime);
            session.Install();
            for (const auto& m : session.Host().Menus()) std::cout << m.text << "\n";
            for (const auto& r : session.Host().Registrations()) {
                std::string toolbar;
                session.Option().GetToolbarString(r.handle, 0, toolbar);
                std::cout << r.keyword << "\t" << r.group << "\t" << r.code << "\t" << toolbar
                          << "\n";
            }
            std::string error;
            const bool uninstalled = session.Uninstall(error);
            for (const auto& line : session.Status().Lines())
                std::cout << StatusLineText(line.level, line.text) << "\n";
            if (!uninstalled) throw std::runtime_error(error);
            exitCode = 0;
        } catch (const std::exception& e) {
            std::cerr << "tessaly: " << e.what() << "\n";
            exitCode = 1;
        }
    });
}

const RegisterCommand registered(AddInstallCommand);

}  // namespace
}  // namespace vsm::cli
