/*
 * Turns parsed HostOptions into the pieces a run shares. Free functions check how options combine
 * and parse scripted box answers. HostRuntime builds the clock (real, scaled or virtual), the
 * loop, the headless boxes and the root paths once, then hands out pointers to them through
 * Services. A HostServices table borrows from the runtime, so the runtime must outlive its users,
 * and UseMessageBoxes and UseWindowViews affect only tables made after they are called.
 */
#include "host/HostRuntime.h"

#include <cctype>
#include <iostream>
#include <stdexcept>

#include "canlib/CanSelection.h"
#include "platform/VirtualClock.h"

namespace vsm {

std::string ExecutableNameFor(const std::string& platform) {
    if (platform == "cryx") return "cryxtsl.exe";
    if (platform == "benchex") return "benchex.exe";
    if (platform == "glacient") return "glacient.exe";
    return {};
}

// Only the virtual clock has constraints: speed must be exactly 1 and the resolved CAN choice must
// be the virtual bus. For example, clock "virtual" with speed 2 throws before the CAN choice is
// looked at.
void CheckHostOptions(const HostOptions& options) {
    if (options.clock == "real") return;
    if (options.clock != "virtual")
        throw std::invalid_argument("unknown clock \"" + options.clock + "\" (real or virtual)");
    if (options.speed != 1)
        throw std::invalid_argument("--speed applies to the real clock, not --clock virtual");
    // The selection is resolved rather than options.can being tested, so the check also covers a
    // run where --can was not given.
    const can::CanSelection can = can::ResolveCanSelection(options.can);
    if (can.kind != can::CanSelection::Kind::Virtual)
        throw std::invalid_argument("--clock virtual needs the virtual CAN bus, not " +
                                    can.ToString() + " (a real bus keeps real time)");
}

// Folds case byte by byte, so "YES" and "Yes" both give BoxAnswer::Yes; any other word, the empty
// one included, gives nullopt.
std::optional<int> ParseBoxAnswer(const std::string& word) {
    std::string lower;
    for (char c : word) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "ok") return BoxAnswer::Ok;
    if (lower == "cancel") return BoxAnswer::Cancel;
    if (lower == "yes") return BoxAnswer::Yes;
    if (lower == "no") return BoxAnswer::No;
    return std::nullopt;
}

std::optional<ScriptedAnswer> ParseScriptedAnswer(const std::string& spec) {
    if (const auto answer = ParseBoxAnswer(spec)) return ScriptedAnswer{std::nullopt, *answer};
    // A bare word is tried first, so "ok" is never read as a question. The last '=' splits the
    // spec: "a=b=yes" gives question "a=b" and answer Yes, while "=yes" (empty question) is
    // refused.
    const auto equals = spec.rfind('=');
    if (equals == std::string::npos || equals == 0) return std::nullopt;
    const auto answer = ParseBoxAnswer(spec.substr(equals + 1));
    if (!answer) return std::nullopt;
    return ScriptedAnswer{spec.substr(0, equals), *answer};
}

namespace {

// Staying simulated is the safe side when no one is there to say otherwise.
constexpr const char* kRealHardwareQuestion = "Use REAL VSM Hardware instead of simulated?";

// Checks the options first, so the constructor throws before any clock exists. `status` is
// captured by reference, which is why status_ is declared before clock_.
std::unique_ptr<Clock> MakeClock(const HostOptions& options, StatusSink& status) {
    CheckHostOptions(options);
    if (options.clock == "virtual") {
        auto clock = std::make_unique<VirtualClock>();
        // Runs on the clock's own thread; the blocked waits then throw.
        clock->SetDeadlockObserver(
            [&status](const std::string& text) { status.ShowStatus(StatusLevel::Error, text); });
        return clock;
    }
    if (options.speed == 1) return std::make_unique<RealClock>();
    return std::make_unique<ScaledClock>(options.speed);
}
}  // namespace

HostRuntime::HostRuntime(const HostOptions& options)
    : options_(options),
      clock_(MakeClock(options, status_)),
      loop_(*clock_),
      paths_(Paths::ChooseRoot(options.root)) {
    // Set before the scripted answers are read, so a QUESTION=WORD spec for this same question is
    // applied after this default.
    boxes_.SetDefaultAnswerFor(kRealHardwareQuestion, BoxAnswer::No);
    for (const std::string& spec : options.answers) {
        const auto scripted = ParseScriptedAnswer(spec);
        if (!scripted)
            throw std::invalid_argument("bad answer \"" + spec +
                                        "\": ok, cancel, yes or no, or QUESTION=one of them");
        if (scripted->question)
            boxes_.SetDefaultAnswerFor(*scripted->question, scripted->answer);
        else
            boxes_.QueueAnswer(scripted->answer);
    }
    boxes_.SetEcho([](const HeadlessMessageBoxes::Shown& box) {
        std::cerr << "box " << box.level << ": " << box.text << " (" << BoxButtonsText(box.buttons)
                  << ") -> " << BoxAnswerText(box.answer) << "\n";
    });
}

std::optional<std::string> HostRuntime::RootProblem() const {
    std::string why;
    if (paths_.EnsureLayout(&why)) return std::nullopt;
    return "cannot use the root folder " + paths_.Root().string() + ": " + why;
}

HostServices HostRuntime::Services(const std::string& optionFolder) {
    HostServices s;
    s.executableName = ExecutableNameFor(options_.platform);
    s.optionFolder = optionFolder;
    s.clock = clock_.get();
    s.loop = &loop_;
    s.status = &status_;
    s.messageBoxes = boxesInUse_ ? boxesInUse_ : &boxes_;
    s.paths = &paths_;
    s.views = views_;
    // Both factories yield null here; OptionSession replaces createObject with its own.
    s.createObject = [](const std::string&) { return std::shared_ptr<IAutomation>(); };
    s.loadLibrary = [](const std::string&) { return std::shared_ptr<IHostLibrary>(); };
    return s;
}

}  // namespace vsm
