/*
 * Adapts SequenceEngine to the GUI's ISequenceRun interface. Run reads the script, runs the engine
 * on the calling thread, and turns each engine progress line into a SequenceProgress for the
 * OnProgress callback. Every run that gets past reading the file ends with one final progress
 * showing all lines. Cancel reaches the engine through the atomic running_ pointer, which is
 * non-null only while engine.Run executes, so Cancel does nothing between runs.
 */
#include "host/gui/EngineSequenceRun.h"

#include <stdexcept>

#include "host/sequence/SequenceEngine.h"
#include "platform/NumberFormat.h"

namespace vsm::host {

EngineSequenceRun::EngineSequenceRun(OptionSession& session, HostRuntime& runtime)
    : session_(session), runtime_(runtime) {}

void EngineSequenceRun::Cancel() {
    if (SequenceEngine* engine = running_.load()) engine->Cancel();
}

void EngineSequenceRun::Progress(const SequenceScript& script, const SequenceEngine& engine,
                                 const std::string& text) {
    SequenceProgress p;
    p.lines = static_cast<int>(script.lines.size());
    p.text = text;
    // "line N [t s] what": N is the file's line number.
    if (text.rfind("line ", 0) == 0) {
        const auto number = ParseInt(text.substr(5, text.find(' ', 5) - 5));
        for (std::size_t i = 0; number && i < script.lines.size(); ++i)
            if (script.lines[i].number == *number) p.line = static_cast<int>(i) + 1;
    }
    if (p.line > 0) {
        const double spent = engine.ElapsedSeconds();
        p.secondsLeft = spent / p.line * (p.lines - p.line + 1);
    }
    if (progress_) progress_(p);
}

int EngineSequenceRun::Run(const std::filesystem::path& file, std::string& error) {
    SequenceScript script;
    try {
        script = ReadSequenceScript(file);
    } catch (const std::exception& e) {
        error = file.string() + ": " + e.what();
        return 1;
    }
    // Progress that arrives while the engine is still being constructed is dropped, because self
    // is null until the next statement.
    const SequenceEngine* self = nullptr;
    SequenceEngine engine(session_, runtime_, [&](const std::string& text) {
        if (self) Progress(script, *self, text);
    });
    self = &engine;
    running_ = &engine;
    try {
        engine.Run(script);
    } catch (const std::exception& e) {
        error = e.what();
    }
    running_ = nullptr;
    // A cancelled run with no error of its own is reported as "cancelled" and returns 1.
    if (error.empty() && engine.Cancelled()) error = "cancelled";
    SequenceProgress end;
    end.lines = end.line = static_cast<int>(script.lines.size());
    end.secondsLeft = 0;
    end.text = error.empty() ? "Sequence ended" : "Sequence stopped: " + error;
    if (progress_) progress_(end);
    return error.empty() ? 0 : 1;
}

}  // namespace vsm::host
