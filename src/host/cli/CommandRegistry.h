#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <vector>

#include "host/HostRuntime.h"

namespace vsm::cli {

// Each command file registers one function that adds its subcommand to the
// app. The subcommand's callback runs the command and stores the process exit
// code in `exitCode`.
using AddCommand = std::function<void(CLI::App& app, HostOptions& options, int& exitCode)>;

std::vector<AddCommand>& CommandRegistry();

inline constexpr const char* kCanOptionHelp =
    "CAN bus: virtual, socketcan:IFACE or socketcand:HOST:PORT[:CHANNEL] (default: VSM_CAN, "
    "else virtual)";

struct RegisterCommand {
    explicit RegisterCommand(AddCommand add) { CommandRegistry().push_back(std::move(add)); }
};

}  // namespace vsm::cli
