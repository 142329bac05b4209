// The plug-in's only exports: its interface version and the option factory.
#include <exception>

#include "option/TOption.h"
#include "option/api/PluginAbi.h"

extern "C" {

__attribute__((visibility("default"))) std::int32_t VsmOptionInterfaceVersion() {
    return vsm::kOptionInterfaceVersion;
}

__attribute__((visibility("default"))) vsm::IOption* VsmCreateOption(
    const vsm::HostServices* services) {
    if (!services) return nullptr;
    try {
        return new vsm::TOption(*services);
    } catch (...) {
        return nullptr;
    }
}

__attribute__((visibility("default"))) void VsmDestroyOption(vsm::IOption* option) {
    try {
        delete option;
    } catch (...) {
        // Nothing may cross the boundary.
    }
}
}
