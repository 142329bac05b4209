/*
 * Adds the "info" subcommand, which loads the option plug-in and prints its file, its interface
 * version and the executable name for the chosen platform; a load failure prints the reason and
 * sets exit code 1.
 */
#include <iostream>

#include "host/LoadedPlugin.h"
#include "host/cli/CommandRegistry.h"

namespace vsm::cli {
namespace {

void AddInfoCommand(CLI::App& app, HostOptions& options, int& exitCode) {
    auto* cmd = app.add_subcommand("info", "Show the option plug-in and the platform presented");
    cmd->callback([&options, &exitCode] {
        // When no plug-in path is given, the file falls back to LoadedPlugin::DefaultFile().
        const auto file =
            options.plugin ? std::filesystem::path(*options.plugin) : LoadedPlugin::DefaultFile();
        try {
            LoadedPlugin plugin(file);
            std::cout << "plugin = " << plugin.File().string() << "\n"
                      << "interface version = " << plugin.Version() << "\n"
                      << "platform = " << ExecutableNameFor(options.platform) << "\n";
            exitCode = 0;
        } catch (const std::exception& e) {
            std::cerr << "tessaly: " << e.what() << "\n";
            exitCode = 1;
        }
    });
}

const RegisterCommand registered(AddInfoCommand);

}  // namespace
}  // namespace vsm::cli
