#pragma once

#include <CLI/CLI.hpp>

#include "host/HostRuntime.h"

namespace vsm {

// The options every host front end shares (tessaly and tessaly-gui): the
// platform, simulation, root, clock, plug-in, CAN bus, sample and scripted
// answers. The caller checks them with CheckHostOptions once parsed.
void AddGlobalOptions(CLI::App& app, HostOptions& options);

}  // namespace vsm
