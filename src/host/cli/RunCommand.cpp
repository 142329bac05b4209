/*
 * Adds the "run" subcommand. It reads a sequence file, prepares the emulated root when the bus is
 * virtual, installs the option and waits up to 300 s for its bring-up, then runs the script on a
 * SequenceEngine. Status lines print live through LiveStatus as they arrive, engine output lines
 * go to stderr, and Ctrl-C during the run cancels the engine through the running pointer. The
 * first failure among reading, install, root check, bring-up, running, cancellation and uninstall
 * gives the message and exit code 1.
 */
#include <csignal>
#include <iostream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "canlib/CanSelection.h"
#include "host/ExampleRoot.h"
#include "host/OptionSession.h"
#include "host/cli/CommandRegistry.h"
#include "host/sequence/SequenceEngine.h"
#include "platform/Paths.h"
#include "platform/StatusSink.h"

namespace vsm::cli {
namespace {

constexpr Duration kBringUpLimit = std::chrono::seconds(300);

// The engine a Ctrl-C cancels; set only while a run is on.
std::atomic<host::SequenceEngine*> running{nullptr};

// The handler only loads the atomic pointer and calls Cancel on the engine of the current run.
extern "C" void OnInterrupt(int) {
    if (host::SequenceEngine* engine = running.load()) engine->Cancel();
}

// Prints the option's status lines as they arrive, from whichever thread.
class LiveStatus {
  public:
    explicit LiveStatus(StatusSink& sink) : sink_(sink) {
        // The callback may run on other threads, so printing is serialized by mutex_, and
        // std::endl flushes each line at once.
        id_ = sink_.Subscribe([this](int level, const std::string& text) {
            std::lock_guard g(mutex_);
            std::cout << StatusLineText(level, text) << std::endl;
        });
    }
    // Unsubscribing stops the sink from calling into this object once it is gone.
    ~LiveStatus() { sink_.Unsubscribe(id_); }
    LiveStatus(const LiveStatus&) = delete;
    LiveStatus& operator=(const LiveStatus&) = delete;

  private:
    StatusSink& sink_;
    std::mutex mutex_;
    int id_ = 0;
};

void PrepareFreshRoot(const HostOptions& options) {
    // A real bus keeps its root as it is; only the virtual bus gets its emulated root prepared,
    // and any message from that goes to stderr without failing the run.
    if (can::ResolveCanSelection(options.can).kind != can::CanSelection::Kind::Virtual) return;
    const std::string said = host::PrepareEmulatedRoot(Paths::ChooseRoot(options.root));
    if (!said.empty()) std::cerr << "tessaly: " << said << "\n";
}

int RunSequenceFile(const HostOptions& options, const std::string& file) {
    host::SequenceScript script;
    try {
        // A script that cannot be read fails with the file name in front, before anything is
        // installed.
        script = host::ReadSequenceScript(file);
    } catch (const std::exception& e) {
        std::cerr << "tessaly: " << file << ": " << e.what() << "\n";
        return 1;
    }
    std::optional<std::string> failure;
    try {
        // The root is prepared before the runtime and session are built.
        PrepareFreshRoot(options);
        HostRuntime runtime(options);
        // It is declared before the session and the engine, so it outlives them and status lines
        // from their teardown still print.
        LiveStatus live(runtime.Status());
        OptionSession session(runtime);
        host::SequenceEngine engine(session, runtime,
                                    [](const std::string& line) { std::cerr << line << "\n"; });
        try {
            session.Install();
            failure = runtime.RootProblem();
            if (!failure && !session.WaitForBringUp(kBringUpLimit))
                failure = "the option's bring-up did not end within 300 s";
            if (!failure) {
                // The handler and the running pointer are set only around engine.Run and restored
                // on both the normal and the throwing path, so Ctrl-C outside the run keeps its
                // previous behaviour.
                running = &engine;
                const auto previous = std::signal(SIGINT, OnInterrupt);
                try {
                    engine.Run(script);
                } catch (...) {
                    std::signal(SIGINT, previous);
                    running = nullptr;
                    throw;
                }
                std::signal(SIGINT, previous);
                running = nullptr;
                // A cancelled run still prints the elapsed instrument time but ends with
                // "cancelled" and exit code 1.
                if (engine.Cancelled()) failure = "cancelled";
                std::cerr << "sequence ended after " << engine.ElapsedSeconds()
                          << " s of instrument time\n";
            }
        } catch (const std::exception& e) {
            failure = e.what();
        }
        std::string error;
        // Uninstall is tried whenever the install took effect, even after a failure; its own error
        // counts only if nothing failed first.
        if (session.Installed() && !session.Uninstall(error) && !failure) failure = error;
    } catch (const std::exception& e) {
        // This catches failures while building the runtime, session or engine; a reason kept
        // earlier wins.
        if (!failure) failure = e.what();
    }
    if (!failure) return 0;
    std::cerr << "tessaly: " << *failure << "\n";
    return 1;
}

void AddRunCommand(CLI::App& app, HostOptions& options, int& exitCode) {
    auto* cmd = app.add_subcommand("run", "Run a sequence file on the option");
    auto file = std::make_shared<std::string>();
    cmd->add_option("FILE", *file, "Sequence file")->required();
    cmd->callback([&options, &exitCode, file] { exitCode = RunSequenceFile(options, *file); });
}

const RegisterCommand registered(AddRunCommand);

}  // namespace
}  // namespace vsm::cli
