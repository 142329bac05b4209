#include <chrono>
#include <iostream>
#include <stdexcept>
#include <string>

#include "host/OptionSession.h"
#include "host/cli/CommandRegistry.h"
#include "host/cli/OptionRun.h"

namespace vsm::cli {
namespace {

// Homing alone can take a minute on a long travel.
constexpr int kBringUpLimitSeconds = 300;
constexpr Duration kBringUpLimit = std::chrono::seconds(kBringUpLimitSeconds);

// Installs the option, lets its bring-up run to its end, lists what it added
// to the host, uninstalls it and prints the status lines it showed.
void AddInstallCommand(CLI::App& app, HostOptions& options, int& exitCode) {
    auto* cmd = app.add_subcommand("install", "Install the option, list its menus and kinds");
    cmd->callback([&options, &exitCode] {
        exitCode = RunInstalledOption(options, [](OptionSession& session) {
            if (!session.WaitForBringUp(kBringUpLimit))
                throw std::runtime_error("the option's bring-up did not end within " +
                                         std::to_string(kBringUpLimitSeconds) + " s");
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
