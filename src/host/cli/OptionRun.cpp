/*
 * Keeps the first failure reason from install, root check, body and uninstall, so a later error
 * never replaces an earlier one.
 */
#include "host/cli/OptionRun.h"

#include <iostream>
#include <optional>
#include <string>

namespace vsm::cli {

int RunInstalledOption(const HostOptions& options,
                       const std::function<void(OptionSession&)>& body) {
    try {
        HostRuntime runtime(options);
        OptionSession session(runtime);
        std::optional<std::string> failure;
        try {
            session.Install();
            failure = runtime.RootProblem();
            if (!failure) body(session);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        std::string error;
        // Uninstall is tried whenever the option got installed, even after the body threw; its
        // error counts only if nothing failed earlier.
        if (session.Installed() && !session.Uninstall(error) && !failure) failure = error;
        // The start-up's reports come out whether or not the command got on.
        for (const auto& line : session.Status().Lines())
            std::cout << StatusLineText(line.level, line.text) << "\n";
        if (!failure) return 0;
        std::cerr << "tessaly: " << *failure << "\n";
    } catch (const std::exception& e) {
        std::cerr << "tessaly: " << e.what() << "\n";
    }
    return 1;
}

}  // namespace vsm::cli
