#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "config/DataMap.h"
#include "config/SettingsListing.h"
#include "config/SystemSettings.h"
#include "host/cli/CommandRegistry.h"

namespace vsm::cli {
namespace {

int PlatformKind(const std::string& platform) {
    if (platform == "cryx") return 1;
    if (platform == "benchex") return 2;
    if (platform == "glacient") return 3;
    return 0;
}

// Status lines and message boxes in the order the reader produced them.
class ReportLog final : public IMessageBoxes {
  public:
    ReportLog(StatusSink& status, IMessageBoxes& boxes)
        : status_(status),
          boxes_(boxes),
          id_(status.Subscribe([this](int level, const std::string& text) {
              Add("status " + std::to_string(level) + ": " + text);
          })) {}
    ~ReportLog() override { status_.Unsubscribe(id_); }
    ReportLog(const ReportLog&) = delete;
    ReportLog& operator=(const ReportLog&) = delete;

    int ShowMessageBox(int level, const std::string& text, BoxButtons buttons) override {
        Add("box " + std::to_string(level) + ": " + text);
        return boxes_.ShowMessageBox(level, text, buttons);
    }

    std::vector<std::string> Lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    void Add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }

    StatusSink& status_;
    IMessageBoxes& boxes_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    int id_;
};

void AddSettingsCommand(CLI::App& app, const HostOptions& options, int& exitCode) {
    auto* cmd = app.add_subcommand(
        "settings", "Read Vsm.ini as the option's start-up does and print the settings");
    cmd->callback([&options, &exitCode] {
        HostRuntime runtime(options);
        ReportLog log(runtime.Status(), runtime.Boxes());
        const SettingsReporter reporter{runtime.Status(), log};

        if (CreateSettingsLayout(runtime.GetPaths(), reporter) != 0) {
            for (const std::string& line : log.Lines()) std::cerr << "tessaly: " << line << "\n";
            exitCode = 1;
            return;
        }

        // The hardware initialization's reading: the host's request first,
        // then the keys, then "FORCE ON"; then the interactive data map.
        const int kind = PlatformKind(options.platform);
        std::int32_t nextMenuId = 1;
        const SettingsEnvironment env{
            kind,
            HostSimulationFlags(options.simulate, kind),
            runtime.GetPaths(),
            runtime.GetClock(),
            runtime.Status(),
            log,
            [&nextMenuId](const std::string&) { return nextMenuId++; },
        };
        SystemSettings settings;
        PrepareSecondReading(settings.SystemData);
        ReadSystemSettings(env, settings);
        LoadDataMap(0, settings.SystemData, runtime.GetPaths(), reporter);

        for (const std::string& line : ListSystemSettings(settings)) std::cout << line << "\n";
        for (const std::string& line : log.Lines()) std::cout << line << "\n";
        exitCode = 0;
    });
}

const RegisterCommand registered(AddSettingsCommand);

}  // namespace
}  // namespace vsm::cli
