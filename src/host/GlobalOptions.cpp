/*
 * Registers the shared host options on a CLI11 app, binding each one to a field of the caller's
 * HostOptions so that parsing fills them in place. Only per-option checks run here; whether the
 * options fit together is left to CheckHostOptions after parsing.
 */
#include "host/GlobalOptions.h"

#include "host/cli/CommandRegistry.h"

namespace vsm {

void AddGlobalOptions(CLI::App& app, HostOptions& options) {
    // capture_default_str makes the help show the field's current value, so the defaults set in
    // HostOptions appear as each option's default.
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
    app.add_option("--can", options.can, cli::kCanOptionHelp);
    app.add_option("--sample", options.sample,
                   "Sample description of the emulated instrument ([SAMPLE] file)");
    app.add_option("--can-log", options.canLog,
                   "Append every CAN frame sent or received to FILE (candump log format)");
    // The validator returns an empty string to accept and the message to reject, as CLI11 expects.
    // It uses the same parser that HostRuntime applies later, so a spec accepted here also parses
    // there.
    app.add_option("--answer", options.answers,
                   "Answer message boxes: ok|cancel|yes|no for the next box, or "
                   "QUESTION=ANSWER for that question (repeatable)")
        ->check([](const std::string& spec) {
            return ParseScriptedAnswer(spec)
                       ? std::string()
                       : "expected ok, cancel, yes or no, or QUESTION=one of them";
        });
}

}  // namespace vsm
