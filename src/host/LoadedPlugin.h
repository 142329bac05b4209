#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "option/api/IOption.h"
#include "option/api/PluginAbi.h"

namespace vsm {

// The option plug-in, loaded with dlopen. The option object it creates is
// destroyed by the plug-in itself.
class LoadedPlugin {
  public:
    // Throws std::runtime_error with a clear reason: file missing, symbol
    // missing, or an interface version other than ours.
    explicit LoadedPlugin(const std::filesystem::path& file);
    ~LoadedPlugin();
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    struct OptionDeleter {
        PluginDestroyFn destroy;
        void operator()(IOption* o) const { destroy(o); }
    };
    using OptionPtr = std::unique_ptr<IOption, OptionDeleter>;

    // Throws when the plug-in declines to create the option.
    OptionPtr CreateOption(const HostServices& services) const;

    const std::filesystem::path& File() const { return file_; }
    std::int32_t Version() const { return version_; }

    // Beside the running executable, unless VSM_PLUGIN names another file.
    static std::filesystem::path DefaultFile();

  private:
    std::filesystem::path file_;
    void* handle_ = nullptr;
    std::int32_t version_ = 0;
    PluginCreateFn create_ = nullptr;
    PluginDestroyFn destroy_ = nullptr;
};

}  // namespace vsm
