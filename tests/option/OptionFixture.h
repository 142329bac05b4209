#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/automation/HostAutomationObject.h"
#include "option/TOption.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/MessageLoop.h"
#include "platform/Paths.h"
#include "platform/StatusSink.h"
#include "tests/support/TestSupport.h"

namespace vsm::test {

// Live commands by handle; records what the option asked of it.
class FakeCommands : public ISequenceCommands {
  public:
    void CreateDialogCommands() override { ++dialogCommandsCreated; }
    // Handles count up from 100, and each stays live until destroyed; the kind and source of every
    // creation are kept in order.
    std::int32_t CreateCommand(int kind, std::int32_t source) override {
        const std::int32_t h = next++;
        live[h] = kind;
        created.push_back({kind, source});
        return h;
    }
    bool Exists(std::int32_t h) const override { return live.count(h) > 0; }
    // Every parse is logged as kind:handle:params. The text "bad" is the only one refused, with 1.
    int Parse(int kind, std::int32_t h, const std::string& params) override {
        parsed.push_back(std::to_string(kind) + ":" + std::to_string(h) + ":" + params);
        return params == "bad" ? 1 : 0;
    }
    // A handle that is not live gives no string.
    std::optional<std::string> FileString(int kind, std::int32_t h) const override {
        if (!Exists(h)) return std::nullopt;
        return "file " + std::to_string(kind);
    }
    std::optional<std::string> EditorString(int kind, std::int32_t h) const override {
        if (!Exists(h)) return std::nullopt;
        return "editor " + std::to_string(kind);
    }
    // Reports 1 whether or not the handle was live.
    int Destroy(std::int32_t h) override {
        live.erase(h);
        return 1;
    }
    int Run(int kind, const std::string& params) override {
        runs.push_back(std::to_string(kind) + ":" + params);
        return runResult;
    }
    void DestroyAll() override { live.clear(); }

    int dialogCommandsCreated = 0;
    std::int32_t next = 100;
    std::map<std::int32_t, int> live;
    std::vector<std::pair<int, std::int32_t>> created;
    std::vector<std::string> parsed;
    std::vector<std::string> runs;
    int runResult = 0;
};

class RecordingWindows : public IOptionWindows {
  public:
    void Show(MenuAction a) override { shown.push_back(a); }
    bool IsWizardActive() const override { return wizardActive; }
    void SetupInstallSample() override { ++setups; }
    void SetupManualLocate() override { ++setups; }
    void ArmPollTimer() override { ++armed; }
    int EditModal(int, std::int32_t) override { return modalResult; }
    // The hook lets a test act at the moment the option creates its windows.
    void CreateWindows(std::int32_t) override {
        if (onCreate) onCreate();
    }

    std::vector<MenuAction> shown;
    bool wizardActive = false;
    int setups = 0;
    int armed = 0;
    int modalResult = 1;
    std::function<void()> onCreate;
};

class RecordingController : public IControllerChannel {
  public:
    int SendCommand(const std::string& command, std::string& reply) override {
        sent.push_back(command);
        // Every command gets the reply ";" and success.
        reply = ";";
        return 0;
    }
    // Only the temperature status can be set; the other three are always 0.
    int ReadSystemStatus(int& t, int& f, int& c, int& x) override {
        t = temperatureStatus;
        f = c = x = 0;
        return 0;
    }
    bool SequenceRunning(bool) override { return sequenceRunning; }

    std::vector<std::string> sent;
    int temperatureStatus = 0;
    bool sequenceRunning = false;
};

// The headless boxes, with a hook that runs before a box is answered: how a
// dialog's message loop lets the host re-enter the option.
class HookedBoxes : public IMessageBoxes {
  public:
    explicit HookedBoxes(HeadlessMessageBoxes& boxes) : boxes_(boxes) {}
    int ShowMessageBox(int level, const std::string& text, BoxButtons buttons) override {
        // The hook runs before the headless box answers, so a test can re-enter the option from
        // inside a dialog.
        if (onShow) onShow(text);
        return boxes_.ShowMessageBox(level, text, buttons);
    }
    std::function<void(const std::string&)> onShow;

  private:
    HeadlessMessageBoxes& boxes_;
};

// An option on a recording host, under the manual clock, on this thread.
class OptionFixture : public ::testing::Test {
  public:
    // The loop is built on the clock, which is declared before it, so the clock exists first.
    explicit OptionFixture(std::string exe = "cryxtsl.exe") : loop(clock) {
        services.executableName = std::move(exe);
        services.clock = &clock;
        services.loop = &loop;
        services.status = &status;
        services.messageBoxes = &hookedBoxes;
        services.paths = &paths;
        // Records the requested ProgID and returns the recording host, or no object when withHost
        // is false.
        services.createObject = [this](const std::string& progId) -> std::shared_ptr<IAutomation> {
            requestedProgId = progId;
            return withHost ? host : nullptr;
        };
    }

    // The option owns the parts, so the raw pointers are valid only while option lives. controller
    // stays null until the option calls makeController, and that hook is given only when
    // recordController was set before Make.
    void Make() {
        OptionParts parts;
        auto c = std::make_unique<FakeCommands>();
        commands = c.get();
        parts.commands = std::move(c);
        auto w = std::make_unique<RecordingWindows>();
        windows = w.get();
        parts.windows = std::move(w);
        if (recordController) {
            parts.makeController = [this](OptionContext&, HostObject&, StatusSink&) {
                auto r = std::make_unique<RecordingController>();
                controller = r.get();
                return r;
            };
        }
        parts.readSettings = readSettings;
        option = std::make_unique<TOption>(services, std::move(parts));
    }

    std::int32_t InstallOk(std::int32_t simulate = 0) {
        if (!option) Make();
        // Starts at -1 so a value that is never written back shows to the caller.
        std::int32_t value = -1;
        // Install takes 7 and 0 as its first arguments here.
        EXPECT_EQ(option->Install(7, 0, simulate, value), S_Ok) << option->LastErrorText();
        return value;
    }

    // The option as it is once the hardware came up.
    void MakeReady() {
        option->Context().SystemReadyState = 0;
        option->Context().SampleLocation = 5.0;
    }

    std::int32_t Handle(int kind) { return option->Context().MeasurementHandles[kind]; }

    ~OptionFixture() override {
        // The option goes before the root is removed, so nothing it opened there is still open;
        // the other members are destroyed after this body.
        option.reset();
        std::filesystem::remove_all(root);
    }

    // root is declared first because paths is built from it. lines subscribes to status and
    // hookedBoxes wraps boxes, so each follows what it uses.
    std::filesystem::path root = test::FreshTestDir("vsm-option");
    Paths paths{root};
    ManualClock clock;
    MessageLoop loop;
    StatusSink status;
    StatusRecorder lines{status};
    HeadlessMessageBoxes boxes;
    HookedBoxes hookedBoxes{boxes};
    HostServices services;
    std::shared_ptr<HostAutomationObject> host = std::make_shared<HostAutomationObject>();
    bool withHost = true;
    bool recordController = false;
    std::string requestedProgId;
    std::function<void(OptionContext&, const AddMenuItemFn&)> readSettings;
    FakeCommands* commands = nullptr;
    RecordingWindows* windows = nullptr;
    RecordingController* controller = nullptr;
    std::unique_ptr<TOption> option;
};

}  // namespace vsm::test
