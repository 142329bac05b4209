/*
 * Drives the option object through its host-facing entry points, using the OptionFixture doubles
 * that record host calls, live sequence commands, windows, message boxes, controller commands and
 * status lines. The Install tests pin the exact order of host calls: menu items, then measurement
 * registrations, then one SetSeqCmdItem per kind. The Uninstall tests pin the reverse teardown and
 * check that a second call touches nothing. The sequence and by-handle tests use tables of cases
 * against one installed option, so shared state is reset by hand before each case. Free-function
 * tests cover platform detection from the executable name and the version text.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "OptionFixture.h"
#include "option/MeasurementKinds.h"
#include "option/Version.h"

namespace vsm::test {
namespace {

using Calls = std::vector<std::string>;

// Cuts each recorded call at its first '(' so only method names remain, e.g. "DeleteMenuItem(7,
// \"&View,...\")" becomes "DeleteMenuItem"; a call with no '(' passes npos to substr and is kept
// whole.
std::vector<std::string> MethodsOf(const Calls& calls) {
    std::vector<std::string> m;
    for (const auto& c : calls) m.push_back(c.substr(0, c.find('(')));
    return m;
}

class InstallTest : public OptionFixture {};

// Uses the fixture's default Install, whose option id shows up as the leading 7 in every host call
// checked here.
TEST_F(InstallTest, TellsTheHostItsMenusKindsAndClassItemsInOrder) {
    EXPECT_EQ(InstallOk(), 0);
    const Calls calls = host->Calls();
    Calls expected;
    // The nine standard menu items come first, in this order, each added with a trailing 0.
    for (const char* text :
         {"&Sample,VSM &Install/Remove...", "&Sample,VSM &Manual Locate...",
          "&Measure,VSM &Measure...", "&Measure,VSM &Center Sample...",
          "&Measure,VSM &Datafile Comment...", "&View,&VSM Status Log", "&View,VSM &Error Count",
          "&Help,About &VSM", "&Utilities,&VSM Status Calculator"})
        expected.push_back(std::string("AddMenuItem(7, \"") + text + "\", 0)");
    // keywords is indexed by k.index - 1, so kind indices run 1..7 and this table must follow
    // index order; registrations themselves are expected in kMeasurementKinds order.
    const char* keywords[] = {"VSMCO", "VSMDF", "VSMCM", "VSMLS", "VSMMH", "VSMMT", "VSMFR"};
    for (const auto& k : kMeasurementKinds)
        expected.push_back("RegisterMeasurement(7, \"" + std::string(keywords[k.index - 1]) +
                           "\", \"/VSM\", " + std::to_string(k.code) + ")");
    // The two FORC items come only after all seven registrations.
    expected.push_back("AddMenuItem(7, \"&View,&FORC Status\", 0)");
    expected.push_back("AddMenuItem(7, \"&View,FORC &Diagram\", 0)");
    // The 7 extra calls are the per-kind SetSeqCmdItem calls that must follow the compared prefix.
    ASSERT_GE(calls.size(), expected.size() + 7);
    // Only the prefix is compared as a whole; the calls after it are checked one by one by
    // position below.
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + static_cast<long>(expected.size())), expected);

    // Each kind's class item, made with the defaults and handed to the host.
    for (int k = 1; k <= 7; ++k) {
        // ClassItemHandles is indexed by kind from 1 to 7, matching the order of the SetSeqCmdItem
        // calls.
        const std::int32_t item = option->Context().ClassItemHandles[k];
        EXPECT_EQ(
            calls[expected.size() + static_cast<std::size_t>(k - 1)],
            "SetSeqCmdItem(7, " + std::to_string(Handle(k)) + ", " + std::to_string(item) + ")");
        // commands->live maps an item handle to the kind it was created for, so each class item
        // must belong to its own kind.
        EXPECT_EQ(commands->live.at(item), k);
    }
    EXPECT_EQ(commands->dialogCommandsCreated, 1);
    EXPECT_EQ(requestedProgId, "VX.TESSALY.CRYX.1");
    EXPECT_EQ(option->Context().OptionState, 0);
    // Install without a simulation request stays at 1; the simulation cases further down expect 2
    // instead.
    EXPECT_EQ(option->Context().SystemReadyState, 1) << "until the hardware comes up";
    EXPECT_EQ(windows->armed, 1);
    // The trial GetField on platform 1 fails on a host without it.
    EXPECT_FALSE(option->Context().HostHasGetField);
}

TEST_F(InstallTest, ShowsItsStartLines) {
    InstallOk();
    const auto shown = lines.Lines();
    // The start banner is found by its 50-dash separator at level -1, so earlier status lines do
    // not matter.
    const auto first = std::find_if(shown.begin(), shown.end(), [](const auto& l) {
        return l.level == -1 && l.text == std::string(50, '-');
    });
    // The separator plus three following lines must exist before first[1..3] is read.
    ASSERT_GE(shown.end() - first, 4);
    EXPECT_EQ(first[1].level, -1);
    EXPECT_EQ(first[2].level, 0);
    // rfind with position 0 is a starts-with test; whatever follows the prefix is not checked.
    EXPECT_EQ(first[2].text.rfind("Vibrating Sample Magnetometer Initializing ", 0), 0u);
    EXPECT_EQ(first[3].level, 0);
    EXPECT_EQ(first[3].text,
              "Vibrating Sample Magnetometer " + OptionVersionText(OptionFileVersion()));
}

// With withHost false, Make builds the option without a host object, so its host calls cannot
// succeed.
TEST_F(InstallTest, WithoutAHostObjectFails) {
    withHost = false;
    Make();
    std::int32_t value = -1;
    EXPECT_TRUE(option->Install(7, 0, 0, value).Failed());
    // A failed Install still sets its out value, here 1, and the error text names AddMenuItem as
    // the call that failed.
    EXPECT_EQ(value, 1);
    EXPECT_NE(option->LastErrorText().find("AddMenuItem"), std::string::npos)
        << option->LastErrorText();
    EXPECT_FALSE(option->Context().HostAvailable);
}

TEST_F(InstallTest, DebugMenuItemsAskedForBySettingsAreAddedInTheirPlace) {
    // The settings reader gets an add function; at that point there is no host yet, so add returns
    // nullopt and the item is only placed later.
    readSettings = [](OptionContext&, const AddMenuItemFn& add) {
        EXPECT_EQ(add("&Measure,VSM Moment vs &Field..."), std::nullopt) << "added later";
        add("&Measure,VSM &Moment vs &Temp...");
    };
    InstallOk();
    const auto menus = host->Menus();
    ASSERT_GE(menus.size(), 5u);
    EXPECT_EQ(menus[2].text, "&Measure,VSM &Measure...");
    // Debug items land right after "&Measure,VSM &Measure..." at index 2, in the order the reader
    // asked for them, shifting the later standard items down.
    EXPECT_EQ(menus[3].text, "&Measure,VSM Moment vs &Field...");
    EXPECT_EQ(menus[4].text, "&Measure,VSM &Moment vs &Temp...");
    // MenuIds follows the same order as the host's menus, so index 3 is the first debug item.
    EXPECT_EQ(option->MenuIds()[3], menus[3].id);
}

// The settings reader itself, not a stand-in: it is asked before the host
// object exists, and the later placement must not read as a failure.
TEST_F(InstallTest, DebugModeMenuItemsFromTheSettingsFileNeedNoWarning) {
    // DEBUG MODE=2 goes before the default lines, all ending in CRLF, and the file is written
    // where the real settings reader looks for it.
    std::string ini = "DEBUG MODE=2\r\n";
    for (const std::string& line : DefaultSettingsLines()) ini += line + "\r\n";
    WriteFileText(SettingsFilePath(paths), ini);
    InstallOk();
    // Placing the items after the host exists must not leave any "Unable to add" status line.
    for (const std::string& text : StatusTexts(lines))
        EXPECT_EQ(text.find("Unable to add"), std::string::npos) << text;
    const auto menus = host->Menus();
    ASSERT_GE(menus.size(), 5u);
    EXPECT_EQ(menus[3].text, MvsFieldMenuText);
    EXPECT_EQ(menus[4].text, MvsTempMenuText);
    EXPECT_EQ(option->MenuIds()[3], menus[3].id);
    // The ids the host gave are written back into Settings for both debug items.
    EXPECT_EQ(option->Context().Settings.MvsFieldMenuId, menus[3].id);
    EXPECT_EQ(option->Context().Settings.MvsTempMenuId, menus[4].id);
}

TEST(PlatformKind, FromTheHostExecutableName) {
    struct Case {
        const char* exe;
        int kind;
    };
    // Matching ignores case and any directory part with either slash; a name without ".exe" or
    // with extra characters before it maps to 0, while "cryxtsl.exe.bak" is expected to map to 1.
    for (const Case c :
         {Case{"cryxtsl.exe", 1}, Case{"BENCHEX.EXE", 2}, Case{"Glacient.Exe", 3},
          Case{"C:\\Tessaly\\cryxtsl.exe", 1}, Case{"/opt/x/benchex.exe", 2}, Case{"cryxtsl", 0},
          Case{"cryxtsl2.exe", 0}, Case{"cryxtsl.exe.bak", 1}, Case{"tessaly", 0}, Case{"", 0}})
        EXPECT_EQ(PlatformKindNumber(PlatformFromExecutable(c.exe)), c.kind) << c.exe;
}

// exe selects the platform through the fixture constructor, simulate is passed to Install, and
// flags and ready are the expected SimulationFlags and SystemReadyState.
struct SimCase {
    const char* exe;
    std::int32_t simulate;
    int flags;
    int ready;
};

class SimulationFlagsTest : public OptionFixture, public ::testing::WithParamInterface<SimCase> {
  protected:
    // The executable name must be known when the fixture is built, so GetParam is read in the
    // constructor rather than in SetUp.
    SimulationFlagsTest() : OptionFixture(GetParam().exe) {}
};

TEST_P(SimulationFlagsTest, FollowTheRequestAndPlatform) {
    InstallOk(GetParam().simulate);
    EXPECT_EQ(option->Context().SimulationFlags, GetParam().flags);
    EXPECT_EQ(option->Context().SystemReadyState, GetParam().ready);
}

// A request of 0 leaves flags 0 and ready state 1; any request here gives ready state 2; on the
// first platform request 1 gives 0x1F while request 2 gives 0x1E, and the other two platforms give
// 0x1F.
INSTANTIATE_TEST_SUITE_P(Requests, SimulationFlagsTest,
                         ::testing::Values(SimCase{"cryxtsl.exe", 0, 0, 1},
                                           SimCase{"cryxtsl.exe", 1, 0x1F, 2},
                                           SimCase{"cryxtsl.exe", 2, 0x1E, 2},
                                           SimCase{"benchex.exe", 2, 0x1F, 2},
                                           SimCase{"glacient.exe", 3, 0x1F, 2}));

class UninstallTest : public OptionFixture {};

TEST_F(UninstallTest, UndoesInstallInOrderAndOnlyOnce) {
    InstallOk();
    // Calls recorded by Install are skipped by remembering the count before Uninstall.
    const std::size_t before = host->Calls().size();
    std::int32_t value = -1;
    ASSERT_EQ(option->Uninstall(value), S_Ok) << option->LastErrorText();
    EXPECT_EQ(value, 1);
    const Calls all = host->Calls();
    const Calls calls(all.begin() + static_cast<long>(before), all.end());
    Calls methods = MethodsOf(calls);
    // Teardown runs in reverse of Install: 7 class items cleared, 7 registrations removed, then 11
    // menu items deleted, the nine standard plus the two FORC items.
    Calls expected(7, "ClrSeqCmdItem");
    expected.insert(expected.end(), 7, "UnRegisterMeasurement");
    expected.insert(expected.end(), 11, "DeleteMenuItem");
    EXPECT_EQ(methods, expected);
    EXPECT_TRUE(host->Menus().empty());
    EXPECT_TRUE(host->Registrations().empty());
    EXPECT_TRUE(host->ClassItems().empty());
    EXPECT_TRUE(commands->live.empty());
    EXPECT_EQ(option->Context().OptionState, -1);
    EXPECT_FALSE(option->Context().HostAvailable);

    // A second Uninstall still returns S_Ok but reports 0, meaning nothing was removed, and makes
    // no host call.
    value = -1;
    EXPECT_EQ(option->Uninstall(value), S_Ok);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(host->Calls().size(), before + calls.size()) << "a second Uninstall touches nothing";
}

TEST_F(UninstallTest, StopsAndJoinsTheThreadsBeforeReturning) {
    InstallOk();
    std::int32_t value = 0;
    option->Uninstall(value);
    const auto shown = lines.Lines();
    // The worker writes this status line as it exits, so seeing it once Uninstall has returned
    // shows the thread was stopped and joined first.
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const StatusRecorder::Line& l) {
        return l.text == "Measurements completed, thread exiting";
    }));
}

TEST_F(UninstallTest, WhileMeasuringAsksTwiceAndMayBeDeclined) {
    InstallOk();
    // Forcing MeasuringState to 1 makes Uninstall ask first; Yes to the first box then No to the
    // second declines the deactivation.
    option->Context().MeasuringState = 1;
    boxes.QueueAnswer(BoxAnswer::Yes);
    boxes.QueueAnswer(BoxAnswer::No);
    std::int32_t value = -1;
    EXPECT_EQ(option->Uninstall(value), S_Ok);
    EXPECT_EQ(value, 0);
    const auto asked = boxes.Boxes();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text,
              "Unable to Deactivate VSM.  VSM is currently completing a measurement.  Force "
              "Deactivate?");
    EXPECT_EQ(asked[1].text,
              "Forcing Deactivate may cause a software crash. Please exit Tessaly after forcing "
              "the Deactivate. Continue Deactivate?");
    EXPECT_EQ(option->Context().OptionState, 0) << "still installed";
    // Cleared again so nothing after the test sees a measurement in progress.
    option->Context().MeasuringState = 0;
}

TEST_F(UninstallTest, DuringInstallIsAskedAboutAndCanBeDeclined) {
    Make();
    std::int32_t nested = -1;
    // onCreate fires while Install creates its windows, so the nested Uninstall runs in the middle
    // of Install.
    windows->onCreate = [&] {
        boxes.QueueAnswer(BoxAnswer::No);
        option->Uninstall(nested);
    };
    std::int32_t value = -1;
    ASSERT_EQ(option->Install(7, 0, 0, value), S_Ok);
    // Declining the single "initializing" question leaves nested at 0, and the outer Install
    // completes with value 0.
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(value, 0) << "Install went on";
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text,
              "Unable to Deactivate VSM.  VSM is currently initializing.  Force Deactivate?");
}

// A box or dialog lets the host force an Uninstall in the middle of Install;
// the operator's Yes is final, and Install gives up at once.
TEST_F(UninstallTest, ForcedDuringInstallEndsInstallWithAFailure) {
    enum class Where { Windows, Settings, SimulationQuestion };
    for (const Where where : {Where::Windows, Where::Settings, Where::SimulationQuestion}) {
        SCOPED_TRACE(static_cast<int>(where));
        // Each pass gets a fresh host so the menus, registrations and class items checked below
        // come only from this pass.
        host = std::make_shared<HostAutomationObject>();
        boxes.Clear();
        lines.Clear();
        std::int32_t nested = -1;
        // Two Yes answers cover both questions Uninstall asks before it forces deactivation.
        const auto forceUninstall = [&] {
            boxes.QueueAnswer(BoxAnswer::Yes);
            boxes.QueueAnswer(BoxAnswer::Yes);
            option->Uninstall(nested);
        };
        // DebugPrompt is set to 1 in every pass; the SimulationQuestion pass, with Install's
        // simulate argument of 1, relies on the hardware question box being shown.
        readSettings = [&](OptionContext& ctx, const AddMenuItemFn&) {
            ctx.DebugPrompt = 1;
            if (where == Where::Settings) forceUninstall();
        };
        Make();
        if (where == Where::Windows) windows->onCreate = forceUninstall;
        hookedBoxes.onShow = [&](const std::string& text) {
            if (where == Where::SimulationQuestion &&
                text == "Use REAL VSM Hardware instead of simulated?")
                forceUninstall();
        };

        std::int32_t value = -1;
        // In every pass Install must fail with value 1 and leave nothing behind: no menus,
        // registrations, class items, live commands or armed windows.
        EXPECT_TRUE(option->Install(7, 0, 1, value).Failed());
        // The hook is cleared before more boxes can be shown, so later passes are not forced by
        // it.
        hookedBoxes.onShow = nullptr;
        EXPECT_EQ(value, 1);
        EXPECT_EQ(option->LastErrorText(), "Install: the option was uninstalled during Install");
        EXPECT_EQ(option->Context().OptionState, -1);
        EXPECT_TRUE(host->Menus().empty());
        EXPECT_TRUE(host->Registrations().empty());
        EXPECT_TRUE(host->ClassItems().empty());
        EXPECT_TRUE(commands->live.empty());
        EXPECT_EQ(windows->armed, 0);

        // After a forced Uninstall the option stays uninstalled, so another Uninstall reports 0
        // and makes no host call.
        const std::size_t calls = host->Calls().size();
        value = -1;
        EXPECT_EQ(option->Uninstall(value), S_Ok);
        EXPECT_EQ(value, 0) << "uninstalled stays final";
        EXPECT_EQ(host->Calls().size(), calls);
        // Destroying the option is where a worker would exit; the missing exit line shows none had
        // started.
        option.reset();
        for (const std::string& text : StatusTexts(lines))
            EXPECT_NE(text, "Measurements completed, thread exiting") << "no worker ran";
    }
}

class SequenceTest : public OptionFixture {
  protected:
    void SetUp() override {
        // recordController makes the controller double keep every command sent, which the hold-off
        // tests compare.
        recordController = true;
        InstallOk();
    }
};

TEST_F(SequenceTest, PreSequenceCheckRefusals) {
    struct Case {
        std::function<void(OptionFixture&)> arrange;
        std::int32_t mode;
        std::vector<int> answers;
        std::int32_t value;
        std::string firstBox;
    };
    // Right after Install the ready state is 1, which refuses with the initializing box; every
    // other case calls MakeReady and then adds one obstacle. In standby, Cancel gives 1 and, with
    // mode 2, Ok gives 0; a fully ready option shows no box and gives 0.
    const std::vector<Case> cases = {
        {[](OptionFixture&) {}, 0, {}, 1, "Software is initializing, please wait"},
        {[](OptionFixture& f) { f.option->Context().SystemReadyState = 2; },
         0,
         {},
         1,
         "VSM is not operational. Please correct the problem and re-start the Option"},
        {[](OptionFixture& f) { f.MakeReady(), f.windows->wizardActive = true; },
         0,
         {},
         1,
         "The Install Wizard must be closed before measuring."},
        {[](OptionFixture& f) { f.MakeReady(), f.option->Context().SampleLocation = NO_VALUE; },
         0,
         {},
         1,
         "The Sample must be centered before measuring."},
        {[](OptionFixture& f) { f.MakeReady(), f.controller->temperatureStatus = 10; },
         0,
         {BoxAnswer::Cancel},
         1,
         "The system is in standby. VSM measurements may not work properly. OK to continue or "
         "CANCEL to quit"},
        {[](OptionFixture& f) { f.MakeReady(), f.controller->temperatureStatus = 10; },
         2,
         {BoxAnswer::Ok},
         0,
         "The system is in standby. VSM measurements may not work properly. OK to continue or "
         "CANCEL to quit"},
        {[](OptionFixture& f) { f.MakeReady(); }, 0, {}, 0, ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Cases share one installed option, so ready state, sample location, wizard and
        // temperature status are reset before each arrange.
        option->Context().SystemReadyState = 1;
        option->Context().SampleLocation = 0;
        windows->wizardActive = false;
        controller->temperatureStatus = 0;
        boxes.Clear();
        c.arrange(*this);
        for (int a : c.answers) boxes.QueueAnswer(a);
        std::int32_t value = -1;
        ASSERT_EQ(option->SubmitDatafile("", c.mode, value), S_Ok);
        EXPECT_EQ(value, c.value) << "case " << i;
        const auto shown = boxes.Boxes();
        // Only the first box shown is compared; an empty list stands for no box.
        EXPECT_EQ(shown.empty() ? "" : shown[0].text, c.firstBox) << "case " << i;
    }
}

TEST_F(SequenceTest, SubmitSetsTheRunModeByPlatform) {
    MakeReady();
    std::int32_t value = -1;
    option->SubmitDatafile("", 0, value);
    EXPECT_EQ(value, 0);
    // Mode 0 on the first platform gives run mode 1, while mode 2 gives run mode 2 and sets
    // MacroRunning.
    EXPECT_EQ(option->Context().SequenceRunMode, 1) << "controller-run on platform 1";
    EXPECT_EQ(lines.Lines().back().text, "Starting VSM sequence");
    option->SubmitDatafile("", 2, value);
    EXPECT_EQ(option->Context().SequenceRunMode, 2);
    EXPECT_EQ(option->Context().MacroRunning, 1);
}

TEST_F(SequenceTest, RunIsBracketedByHoldoffs) {
    MakeReady();
    std::int32_t value = -1;
    commands->runResult = 0;
    // Handle(1) with runResult 0 sends "HOLDOFF 1 10080" before the command runs and nothing after
    // it.
    ASSERT_EQ(option->RunSequenceMeasurement(Handle(1), "VSMCO 1 2", value), S_Ok);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(controller->sent, (std::vector<std::string>{"HOLDOFF 1 10080"}))
        << "a command that succeeded leaves the hold-off to whoever finishes it";
    EXPECT_EQ(commands->runs, (std::vector<std::string>{"1:VSMCO 1 2"}));

    controller->sent.clear();
    commands->runResult = 3;
    // A result of 3 is passed back as the value and followed by "HOLDOFF -1" to release the
    // hold-off.
    option->RunSequenceMeasurement(Handle(5), "x", value);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(controller->sent, (std::vector<std::string>{"HOLDOFF 1 10080", "HOLDOFF -1"}));

    controller->sent.clear();
    // Handle 0 names no kind, so nothing runs, the value is 1, and only the release is sent.
    option->RunSequenceMeasurement(0, "x", value);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(controller->sent, (std::vector<std::string>{"HOLDOFF -1"}));
}

TEST_F(SequenceTest, ARefusedSubmitLeavesNoSequenceSoTheNextRunIsChecked) {
    // In every mode a refused submit leaves run mode and MacroRunning at 0, so the following run
    // repeats the check, shows a second box and runs nothing.
    for (const std::int32_t mode : {0, 1, 2}) {
        option->Context().SystemReadyState = 1;
        boxes.Clear();
        std::int32_t value = -1;
        ASSERT_EQ(option->SubmitDatafile("", mode, value), S_Ok);
        EXPECT_EQ(value, 1) << "mode " << mode;
        EXPECT_EQ(option->Context().SequenceRunMode, 0) << "mode " << mode;
        EXPECT_EQ(option->Context().MacroRunning, 0) << "mode " << mode;

        option->RunSequenceMeasurement(Handle(1), "VSMCO", value);
        EXPECT_EQ(value, 1) << "mode " << mode;
        EXPECT_EQ(boxes.Boxes().size(), 2u) << "mode " << mode << ": the run checks again";
        EXPECT_TRUE(commands->runs.empty()) << "mode " << mode;
    }
}

class ImplicitSubmitTest : public OptionFixture {};

TEST_F(ImplicitSubmitTest, ARefusalReleasesTheHostAndIsCheckedAgainNextTime) {
    InstallOk();  // the pending channel routes hold-offs of mode 2 to the host
    std::int32_t value = -1;
    // Running without a prior submit performs the check itself; the refusal ends with
    // SetHoldoffState(0) as the last host call.
    ASSERT_EQ(option->RunSequenceMeasurement(Handle(1), "VSMCO", value), S_Ok);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(host->Calls().back(), "SetHoldoffState(0)");
    EXPECT_EQ(option->Context().SequenceRunMode, 0);
    EXPECT_EQ(option->Context().MacroRunning, 0);
    EXPECT_EQ(boxes.Boxes().size(), 1u);

    option->RunSequenceMeasurement(Handle(1), "VSMCO", value);
    EXPECT_EQ(boxes.Boxes().size(), 2u) << "the check runs again";
}

class CommandsByHandleTest : public OptionFixture {
  protected:
    void SetUp() override { InstallOk(); }
};

TEST_F(CommandsByHandleTest, ParseCommandStringRouting) {
    std::int32_t h = 0;
    // A class item of kind 1 gives a valid item handle for the routing cases.
    ASSERT_EQ(option->GetClassItem(Handle(1), 0, 0, h), S_Ok);
    struct Case {
        std::int32_t hMeasure;
        std::int32_t hSeqCmd;
        const char* text;
        std::int32_t value;
    };
    // Only a VSMCO keyword with arguments, on the kind's own handle and a known item, reaches the
    // command; "VSMCO bad" is forwarded yet answers 1. A bare keyword, another keyword, an unknown
    // item or handle 4711 is refused without forwarding.
    const std::vector<Case> cases = {
        {Handle(1), h, "VSMCO 0 1 2", 0},   {Handle(1), h, "VSMCO bad", 1},
        {Handle(1), h, "VSMCO", 1},         {Handle(1), h, "XSMCO 1", 1},
        {Handle(1), h + 999, "VSMCO 1", 1}, {4711, h, "VSMCO 1", 1},
    };
    for (const Case& c : cases) {
        std::int32_t value = -1;
        ASSERT_EQ(option->ParseCommandString(c.hMeasure, c.hSeqCmd, c.text, value), S_Ok);
        EXPECT_EQ(value, c.value) << c.text;
    }
    // Each forwarded parse is recorded as kind:item:arguments, with the keyword already removed.
    EXPECT_EQ(commands->parsed, (std::vector<std::string>{"1:" + std::to_string(h) + ":0 1 2",
                                                          "1:" + std::to_string(h) + ":bad"}));
}

TEST_F(CommandsByHandleTest, StringsOfUnknownCommandsOrKinds) {
    std::int32_t h = 0;
    option->GetClassItem(Handle(3), 0, 0, h);
    std::string s;
    // File and editor strings come from the command double; an unknown handle or item gives
    // "**ERROR**" instead.
    option->GetFileString(Handle(3), h, s);
    EXPECT_EQ(s, "file 3");
    option->GetEditorString(Handle(3), h, s);
    EXPECT_EQ(s, "editor 3");
    option->GetEditorString(4711, h, s);
    EXPECT_EQ(s, "**ERROR**");
    option->GetFileString(Handle(3), h + 999, s);
    EXPECT_EQ(s, "**ERROR**");
    // The toolbar string depends only on the kind, so item 123456 is ignored and kind 4 gives
    // "Center Sample".
    option->GetToolbarString(Handle(4), 123456, s);
    EXPECT_EQ(s, "Center Sample");
    option->GetToolbarString(4711, 0, s);
    EXPECT_EQ(s, "**ERROR**");
}

TEST_F(CommandsByHandleTest, CreateCopyAndDestroy) {
    std::int32_t a = 0, b = 0, value = 0;
    ASSERT_EQ(option->GetClassItem(Handle(6), 0, 0, a), S_Ok);
    // A nonzero third argument copies an item; created records the kind together with the source
    // item a.
    ASSERT_EQ(option->GetClassItem(Handle(6), 0, a, b), S_Ok);
    EXPECT_EQ(commands->created.back(), (std::pair<int, std::int32_t>{6, a}));
    EXPECT_TRUE(option->GetClassItem(4711, 0, 0, value).Failed());
    // DestroySeqCmd with handle 0 still removes item a, and an unknown item also reports 1.
    EXPECT_EQ(option->DestroySeqCmd(0, a, value), S_Ok);
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(commands->Exists(a));
    EXPECT_EQ(option->DestroySeqCmd(0, 99999, value), S_Ok);
    EXPECT_EQ(value, 1);
}

TEST_F(CommandsByHandleTest, EditReportsOkOnlyForAnOkDialog) {
    std::int32_t h = 0, value = -1;
    option->GetClassItem(Handle(2), 0, 0, h);
    // With the default modal result the edit reports 0; result 2 reports 1, and an unknown item
    // reports 1 even when the dialog result is 1.
    option->EditSeqCommand(Handle(2), h, value);
    EXPECT_EQ(value, 0);
    windows->modalResult = 2;
    option->EditSeqCommand(Handle(2), h, value);
    EXPECT_EQ(value, 1);
    windows->modalResult = 1;
    option->EditSeqCommand(Handle(2), h + 999, value);
    EXPECT_EQ(value, 1) << "unknown command";
}

TEST_F(CommandsByHandleTest, MenuCommandsShowTheirWindowsOrRefuse) {
    std::int32_t value = -1;
    const auto& ids = option->MenuIds();
    // ids[2] opens the Measure window and ids[12] the FORC diagram, as the shown list records.
    option->CommandMessage(ids[2], 0, 0, value);
    EXPECT_EQ(value, 0);
    option->CommandMessage(ids[12], 0, 0, value);
    EXPECT_EQ(windows->shown,
              (std::vector<MenuAction>{MenuAction::Measure, MenuAction::ForcDiagram}));
    option->Context().MeasuringState = 1;
    value = -1;
    // While measuring, the wizard item shows a refusal box and opens no window, yet still answers
    // 0.
    option->CommandMessage(ids[0], 0, 0, value);
    EXPECT_EQ(value, 0) << "a refusal still answers";
    EXPECT_EQ(windows->shown.size(), 2u);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text,
              "Measuring is in process, you must stop measuring before running the "
              "Install/Remove Sample Wizard");
    option->Context().MeasuringState = 0;
    option->CommandMessage(ids[1], 0, 0, value);
    EXPECT_EQ(windows->setups, 1) << "manual locate runs the wizard without the Locate button";
}

class EntryPointTest : public OptionFixture {};

// 0 is the handle table's "not registered", never a kind.
TEST_F(EntryPointTest, HandleZeroSelectsNoKind) {
    Make();
    std::string text;
    std::int32_t value = -1;
    option->GetToolbarString(0, 0, text);
    EXPECT_EQ(text, "**ERROR**") << "before Install";
    EXPECT_TRUE(option->GetClassItem(0, 0, 0, value).Failed());
    EXPECT_TRUE(commands->created.empty());

    InstallOk();
    // Zeroing a kind's handle puts a 0 into the handle table, which must still not let handle 0
    // select that kind.
    option->Context().MeasurementHandles[3] = 0;  // a kind the host did not register
    option->GetToolbarString(0, 0, text);
    EXPECT_EQ(text, "**ERROR**") << "after Install";
    EXPECT_TRUE(option->GetClassItem(0, 0, 0, value).Failed());
    // The seven items made by Install are the only ones; the refused GetClassItem calls created
    // nothing.
    EXPECT_EQ(commands->created.size(), 7u) << "only the class items";
}

TEST_F(EntryPointTest, RefuseOnceUninstalled) {
    InstallOk();
    std::int32_t item = 0;
    ASSERT_EQ(option->GetClassItem(Handle(1), 0, 0, item), S_Ok);
    // The handle is read before Uninstall so every call below uses a handle that was valid while
    // installed.
    const std::int32_t h1 = Handle(1);
    std::int32_t removed = 0;
    ASSERT_EQ(option->Uninstall(removed), S_Ok);
    ASSERT_EQ(removed, 1);
    const std::size_t created = commands->created.size();

    std::int32_t v = 0;
    std::string text;
    double temp = 0;
    std::optional<std::vector<std::string>> results;
    IOption& o = *option;
    const std::vector<std::pair<std::string, std::function<HResult()>>> calls = {
        {"SubmitDatafile", [&] { return o.SubmitDatafile("", 0, v); }},
        {"CommandMessage", [&] { return o.CommandMessage(1001, 0, 0, v); }},
        {"Install", [&] { return o.Install(7, 0, 0, v); }},
        {"Configure", [&] { return o.Configure(v); }},
        {"RunSequenceMeasurement", [&] { return o.RunSequenceMeasurement(h1, "VSMCO", v); }},
        {"AbortMeasurement", [&] { return o.AbortMeasurement(h1, 0, v); }},
        {"QueryAbort", [&] { return o.QueryAbort(h1, v); }},
        {"DestroySeqCmd", [&] { return o.DestroySeqCmd(h1, item, v); }},
        {"ParseCommandString", [&] { return o.ParseCommandString(h1, item, "VSMCO 1", v); }},
        {"GetEditorString", [&] { return o.GetEditorString(h1, item, text); }},
        {"GetFileString", [&] { return o.GetFileString(h1, item, text); }},
        {"GetToolbarString", [&] { return o.GetToolbarString(h1, 0, text); }},
        {"EditSeqCommand", [&] { return o.EditSeqCommand(h1, item, v); }},
        {"GetClassItem", [&] { return o.GetClassItem(h1, 0, 0, v); }},
        {"InitParams", [&] { return o.InitParams(h1, item, v); }},
        {"GetTemperature", [&] { return o.GetTemperature(temp, v, v); }},
        {"SetTemperature", [&] { return o.SetTemperature(300, 1, 0, v); }},
        {"GetResults", [&] { return o.GetResults(h1, results); }},
    };
    // Every entry point fails with "<method>: the option has been uninstalled", Install included,
    // and none creates a command or shows a window.
    for (const auto& [method, call] : calls) {
        EXPECT_TRUE(call().Failed()) << method;
        EXPECT_EQ(option->LastErrorText(), method + ": the option has been uninstalled");
    }
    EXPECT_EQ(commands->created.size(), created) << "nothing made after Uninstall";
    EXPECT_EQ(option->Context().OptionState, -1);
    EXPECT_EQ(windows->shown.size(), 0u);

    removed = -1;
    EXPECT_EQ(option->Uninstall(removed), S_Ok);
    EXPECT_EQ(removed, 0);
}

TEST(Version, ReleaseAndBuildText) {
    // These cases pin the expected text for a four-part version and for inputs shorter than four
    // parts, such as "0" and "12".
    EXPECT_EQ(OptionVersionText("2.3.1.7"), "Release 2.3.1 Build 7");
    EXPECT_EQ(OptionVersionText("0"), "Release  Build ");
    EXPECT_EQ(OptionVersionText("12"), "Release  Build 2");
}

}  // namespace
}  // namespace vsm::test
