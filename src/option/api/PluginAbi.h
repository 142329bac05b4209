#pragma once

#include <cstdint>

namespace vsm {

class IOption;
struct HostServices;

// Raised whenever IOption or HostServices change shape; the host refuses a
// plug-in built against another version.
constexpr std::int32_t kOptionInterfaceVersion = 2;

// The plug-in's exported symbols.
constexpr const char* kPluginVersionSymbol = "VsmOptionInterfaceVersion";
constexpr const char* kPluginCreateSymbol = "VsmCreateOption";
constexpr const char* kPluginDestroySymbol = "VsmDestroyOption";

extern "C" {
using PluginVersionFn = std::int32_t (*)();
// nullptr when the option cannot be created; the host services outlive it.
using PluginCreateFn = IOption* (*)(const HostServices* services);
using PluginDestroyFn = void (*)(IOption* option);
}

}  // namespace vsm
