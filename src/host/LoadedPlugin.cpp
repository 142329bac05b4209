/*
 * Loads the option plug-in with dlopen, resolves its version, create and destroy entry points, and
 * refuses it unless the version equals kOptionInterfaceVersion. Options it creates go back to the
 * plug-in's destroy function through OptionPtr's deleter, so the LoadedPlugin must outlive every
 * option it made.
 */
#include "host/LoadedPlugin.h"

#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace vsm {

LoadedPlugin::LoadedPlugin(const std::filesystem::path& file) : file_(file) {
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec))
        throw std::runtime_error("option plug-in not found: " + file_.string());
    handle_ = dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        throw std::runtime_error("cannot load option plug-in " + file_.string() + ": " +
                                 (why ? why : "unknown error"));
    }
    // Each failed lookup closes the library and clears handle_ before throwing, because the
    // destructor does not run for a constructor that throws.
    auto symbol = [this](const char* name) {
        void* s = dlsym(handle_, name);
        if (!s) {
            dlclose(handle_);
            handle_ = nullptr;
            throw std::runtime_error("option plug-in " + file_.string() + " lacks " + name);
        }
        return s;
    };
    auto versionFn = reinterpret_cast<PluginVersionFn>(symbol(kPluginVersionSymbol));
    create_ = reinterpret_cast<PluginCreateFn>(symbol(kPluginCreateSymbol));
    destroy_ = reinterpret_cast<PluginDestroyFn>(symbol(kPluginDestroySymbol));
    version_ = versionFn();
    if (version_ != kOptionInterfaceVersion) {
        dlclose(handle_);
        handle_ = nullptr;
        throw std::runtime_error("option plug-in " + file_.string() + " has interface version " +
                                 std::to_string(version_) + ", this host needs version " +
                                 std::to_string(kOptionInterfaceVersion));
    }
}

LoadedPlugin::~LoadedPlugin() {
    if (handle_) dlclose(handle_);
}

LoadedPlugin::OptionPtr LoadedPlugin::CreateOption(const HostServices& services) const {
    IOption* o = create_(&services);
    if (!o)
        throw std::runtime_error("option plug-in " + file_.string() +
                                 " declined to create the option");
    return OptionPtr(o, OptionDeleter{destroy_});
}

std::filesystem::path LoadedPlugin::DefaultFile() {
    // An empty VSM_PLUGIN counts as unset. If /proc/self/exe cannot be read, the bare file name is
    // returned and is then resolved against the working directory.
    if (const char* env = std::getenv("VSM_PLUGIN"); env && *env) return env;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "VsmTessaly.so";
    return exe.parent_path() / "VsmTessaly.so";
}

}  // namespace vsm
