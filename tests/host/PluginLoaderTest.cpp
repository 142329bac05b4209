/*
 * Loads the option plugin through LoadedPlugin and checks both the working path and each refusal.
 * LoadError turns the loader's std::runtime_error into its message so a test can search it for the
 * reason. The first test builds services from a default HostRuntime, creates the option with them
 * and calls Configure on it. The last checks the executable name that the runtime's services carry
 * for a platform.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "host/HostRuntime.h"
#include "host/LoadedPlugin.h"

namespace vsm {
namespace {

// Returns the message of the runtime_error that LoadedPlugin throws, or an empty string if the
// file loads; other exception types pass through.
std::string LoadError(const char* file) {
    try {
        LoadedPlugin p(file);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

TEST(PluginLoader, LoadsTheOptionAndCreatesIt) {
    LoadedPlugin plugin(VSM_PLUGIN_FILE);
    EXPECT_EQ(plugin.Version(), kOptionInterfaceVersion);
    HostRuntime runtime(HostOptions{});
    // The services are pointed at the folder that holds the plugin.
    auto services = runtime.Services(plugin.File().parent_path().string());
    auto option = plugin.CreateOption(services);
    ASSERT_TRUE(option);
    // Starts at -1 so the check below proves that Configure wrote 0 rather than leaving the value
    // alone.
    std::int32_t value = -1;
    EXPECT_EQ(option->Configure(value), S_Ok);
    EXPECT_EQ(value, 0);
}

TEST(PluginLoader, RefusesWithAClearReason) {
    EXPECT_NE(LoadError(VSM_WRONG_PLUGIN_FILE).find("has interface version 999, this host needs"),
              std::string::npos);
    EXPECT_NE(LoadError("/nonexistent/VsmTessaly.so").find("not found"), std::string::npos);
    // A file that exists but is not a loadable library must give a different message from a
    // missing one.
    EXPECT_NE(LoadError("/etc/hostname").find("cannot load"), std::string::npos);
}

TEST(HostRuntime, PresentsThePlatformsExecutableName) {
    // The name is not always the platform name plus .exe: cryx becomes cryxtsl.exe.
    EXPECT_EQ(ExecutableNameFor("cryx"), "cryxtsl.exe");
    EXPECT_EQ(ExecutableNameFor("benchex"), "benchex.exe");
    EXPECT_EQ(ExecutableNameFor("glacient"), "glacient.exe");
    HostOptions o;
    o.platform = "benchex";
    HostRuntime runtime(o);
    EXPECT_EQ(runtime.Services("").executableName, "benchex.exe");
}

}  // namespace
}  // namespace vsm
