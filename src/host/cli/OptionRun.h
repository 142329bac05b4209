#pragma once

#include <functional>

#include "host/HostRuntime.h"
#include "host/OptionSession.h"

namespace vsm::cli {

// Runs a command on the installed plug-in: installs the option, runs `body`
// (unless the install failed or the root folder cannot be used), uninstalls
// it, then prints the status lines the option showed on stdout as
// "status <level>: <text>". Returns the exit code: 1, with the reason on
// stderr, when any of it failed or the root folder cannot be used.
int RunInstalledOption(const HostOptions& options, const std::function<void(OptionSession&)>& body);

}  // namespace vsm::cli
