// tessaly: the stand-in host application that loads and drives the VSM option.
#include <CLI/CLI.hpp>
#include <iostream>
#include <stdexcept>

#include "host/HostRuntime.h"
#include "host/cli/CommandRegistry.h"

namespace {

int Run(int argc, char** argv) {
    vsm::HostOptions options;
    int exitCode = 0;

    CLI::App app{"tessaly: host for the VSM measurement option"};
    app.require_subcommand(1);
    app.add_option("--platform", options.platform, "Host platform to present")
        ->check(CLI::IsMember({"cryx", "benchex", "glacient"}))
        ->capture_default_str();
    app.add_option("--simulate", options.simulate, "Simulation request passed to the option")
        ->capture_default_str();
    app.add_option("--root", options.root, "Root folder (default: VSM_ROOT, else per-user data)");
    app.add_option("--speed", options.speed, "Run the clock N times faster")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--clock", options.clock,
                   "real, or virtual: time jumps to the next deadline (virtual CAN bus only)")
        ->check(CLI::IsMember({"real", "virtual"}))
        ->capture_default_str();
    app.add_option("--plugin", options.plugin, "Option plug-in file (default: beside tessaly)");
    app.add_option("--can", options.can, vsm::cli::kCanOptionHelp);
    app.add_option("--sample", options.sample,
                   "Sample description of the emulated instrument ([SAMPLE] file)");
    app.add_option("--answer", options.answers,
                   "Answer message boxes: ok|cancel|yes|no for the next box, or "
                   "QUESTION=ANSWER for that question (repeatable)")
        ->check([](const std::string& spec) {
            return vsm::ParseScriptedAnswer(spec)
                       ? std::string()
                       : "expected ok, cancel, yes or no, or QUESTION=one of them";
        });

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
