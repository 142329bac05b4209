// tessaly: the stand-in host application that loads and drives the VSM option.
#include <CLI/CLI.hpp>
#include <iostream>
#include <stdexcept>

#include "host/GlobalOptions.h"
#include "host/HostRuntime.h"
#include "host/cli/CommandRegistry.h"

namespace {

int Run(int argc, char** argv) {
    vsm::HostOptions options;
    int exitCode = 0;

    CLI::App app{"tessaly: host for the VSM measurement option"};
    app.require_subcommand(1);
    vsm::AddGlobalOptions(app, options);

    for (const auto& add : vsm::cli::CommandRegistry()) add(app, options, exitCode);
    // Before any command runs: the subcommand's own --can is parsed by then.
    app.parse_complete_callback([&options] { vsm::CheckHostOptions(options); });

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    } catch (const std::exception& e) {
        // Whatever a command did not catch ends it with its reason, never an abort.
        std::cerr << "tessaly: " << e.what() << "\n";
        return 1;
    }
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "tessaly: " << e.what() << "\n";
        return 1;
    } catch (...) {
        std::cerr << "tessaly: unexpected error\n";
        return 1;
    }
}
