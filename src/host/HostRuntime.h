#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "option/api/HostServices.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/MessageLoop.h"
#include "platform/Paths.h"
#include "platform/StatusSink.h"

namespace vsm {

// The host's global options, shared by every command.
struct HostOptions {
    std::string platform = "cryx";
    int simulate = 0;
    std::optional<std::string> root;
    double speed = 1;
    // "real" (scaled by `speed`) or "virtual": discrete-event time, for
    // emulated instruments only.
    std::string clock = "real";
    std::optional<std::string> plugin;
    // "virtual" or "socketcan:IFACE"; when not given, VSM_CAN, else virtual.
    std::optional<std::string> can;
    // --can-log: a candump log of every frame the CAN master sends or receives.
    std::optional<std::string> canLog;
    // Scripted message-box answers (--answer), see ParseScriptedAnswer.
    std::vector<std::string> answers;
    // The emulated instrument's sample description ([SAMPLE]); none: the
    // built-in sample.
    std::optional<std::string> sample;
};

// "ok", "cancel", "yes" or "no", in any case, as the answer's value.
std::optional<int> ParseBoxAnswer(const std::string& word);

// One scripted answer: "WORD" answers the next box; "QUESTION=WORD" answers
// that question (its exact text) whenever it is asked and no queued answer
// is left. nullopt for anything else.
struct ScriptedAnswer {
    std::optional<std::string> question;
    int answer = 0;
};
std::optional<ScriptedAnswer> ParseScriptedAnswer(const std::string& spec);
// Throws std::invalid_argument with the reason when the options cannot go
// together: the virtual clock with a real CAN interface (whose frames keep
// real time) or with a speed.
void CheckHostOptions(const HostOptions& options);

// The executable name the host presents for a platform: "cryxtsl.exe",
// "benchex.exe" or "glacient.exe"; empty for an unknown platform.
std::string ExecutableNameFor(const std::string& platform);

// What one run of the host owns: the clock, the host thread's loop, the
// status sink, headless message boxes and the folders. Create it on the thread
// that will be the host thread. With no one to ask, each box is printed on
// stderr with the answer it got; the scripted answers come first, and the
// question that would leave the simulation for the real hardware defaults
// to No. Throws std::invalid_argument for a scripted answer it cannot read.
// that will be the host thread, which takes part in a virtual clock through
// the loop. A virtual-clock deadlock becomes an error status line, and the
// blocked waits throw `ClockDeadlock`.
class HostRuntime {
  public:
    // Throws std::invalid_argument as CheckHostOptions.
    explicit HostRuntime(const HostOptions& options);

    Clock& GetClock() { return *clock_; }
    MessageLoop& Loop() { return loop_; }
    StatusSink& Status() { return status_; }
    HeadlessMessageBoxes& Boxes() { return boxes_; }
    // The boxes handed to the option from now on (a GUI's); null: the
    // headless ones. Set before the option session is made.
    void UseMessageBoxes(IMessageBoxes* boxes) { boxesInUse_ = boxes; }
    // The views the option's windows are shown in (a GUI's); null: none.
    // Set before the option session is made.
    void UseWindowViews(IWindowViews* views) { views_ = views; }
    Paths& GetPaths() { return paths_; }
    const HostOptions& Options() const { return options_; }

    // Why the root folder cannot serve the option (its folders cannot be
    // made), as "cannot use the root folder ROOT: reason"; nullopt when it can.
    std::optional<std::string> RootProblem() const;

    // The table handed to the option; `optionFolder` is the plug-in's folder.
    HostServices Services(const std::string& optionFolder);

  private:
    HostOptions options_;
    StatusSink status_;  // before the clock, which reports its deadlock there
    std::unique_ptr<Clock> clock_;
    MessageLoop loop_;
    HeadlessMessageBoxes boxes_;
    IMessageBoxes* boxesInUse_ = nullptr;
    IWindowViews* views_ = nullptr;
    Paths paths_;
};

}  // namespace vsm
