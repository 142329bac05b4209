#pragma once

#include <CLI/CLI.hpp>

#include "host/HostRuntime.h"

namespace vsm::cli {

// Each command adds its subcommand to the app; its callback runs the command
// and stores the process exit code in `exitCode`.
void AddInfoCommand(CLI::App& app, const HostOptions& options, int& exitCode);

}  // namespace vsm::cli
