/*
 * Runs a sequence script one line at a time, driven by repeated Step calls. Start reads the file
 * and resets the state. Each Step either begins the next line through Begin, or returns true while
 * Waiting reports the current line unfinished and advances once it is done. A line that fails to
 * begin is recorded as a failure and skipped, so the run continues. Stop takes effect at the next
 * Step, which aborts an active option measurement; Progress and ExitCode read the same state
 * between steps.
 */
#include "host/gui/ScriptEngine.h"

#include <cmath>

#include "host/OptionSession.h"
#include "platform/StatusSink.h"

namespace vsm::host {

namespace {
// Supplies defaults for optional numbers: a FIELD line with one number uses 100, 0 and 1 for its
// second to fourth arguments.
double Arg(const ScriptLine& l, std::size_t i, double otherwise) {
    return i < l.numbers.size() ? l.numbers[i] : otherwise;
}
}  // namespace

ScriptEngine::ScriptEngine(HostRuntime& runtime, OptionSession& session)
    : runtime_(runtime), session_(session) {}

void ScriptEngine::Report(int level, const std::string& text) {
    runtime_.Status().ShowStatus(level, text);
}

bool ScriptEngine::Start(const std::filesystem::path& file, std::string& error) {
    if (running_) {
        error = "a sequence is running";
        return false;
    }
    try {
        script_ = ReadSequenceScript(file);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    next_ = 0;
    running_ = true;
    // Clearing every flag keeps a stopped or failed earlier run from carrying over.
    lineActive_ = stopRequested_ = failed_ = false;
    started_ = runtime_.GetClock().Now();
    Report(StatusLevel::Plain, "Sequence " + file.filename().string() + " started");
    return true;
}

bool ScriptEngine::Begin(const ScriptLine& l) {
    Cryostat& cryostat = session_.Rig().Model();
    Clock& clock = runtime_.GetClock();
    switch (l.kind) {
        case ScriptLine::Kind::Option: {
            std::int32_t handle = 0;
            // The last registration with a matching keyword wins. A handle of 0 means there is
            // none.
            for (const auto& r : session_.Host().Registrations())
                if (r.keyword == l.keyword) handle = r.handle;
            if (handle == 0) {
                Report(StatusLevel::Error, "line " + std::to_string(l.number) + ": " + l.keyword +
                                               " is not registered by the option");
                return false;
            }
            std::int32_t value = 0;
            const HResult hr = session_.Option().RunSequenceMeasurement(handle, l.parameters, value);
            if (hr.Failed()) {
                Report(StatusLevel::Error, "line " + std::to_string(l.number) + ": " +
                                               session_.Option().LastErrorText());
                return false;
            }
            return true;
        }
        case ScriptLine::Kind::Field:
            // at(0) throws std::out_of_range for a line with no numbers, and Begin does not catch
            // it.
            cryostat.SetField(l.numbers.at(0), Arg(l, 1, 100), static_cast<int>(Arg(l, 2, 0)),
                              static_cast<int>(Arg(l, 3, 1)));
            return true;
        case ScriptLine::Kind::Temp:
            cryostat.SetTemperature(l.numbers.at(0), Arg(l, 1, 10), static_cast<int>(Arg(l, 2, 0)));
            return true;
        case ScriptLine::Kind::Chamber:
            cryostat.SetChamber(static_cast<int>(l.numbers.at(0)));
            return true;
        case ScriptLine::Kind::WaitFor:
            // The seconds are converted from double to the clock's Duration, so 2.5 sets a
            // deadline 2.5 s from now.
            waitUntil_ = clock.DeadlineIn(
                std::chrono::duration_cast<Duration>(std::chrono::duration<double>(l.numbers.at(0))));
            return true;
        case ScriptLine::Kind::Center:
            Report(StatusLevel::Warning,
                   "line " + std::to_string(l.number) + ": CENTER is not run by this host");
            return true;
    }
    return true;
}

bool ScriptEngine::Waiting(const ScriptLine& l) {
    Cryostat& cryostat = session_.Rig().Model();
    switch (l.kind) {
        case ScriptLine::Kind::Option:
            // The run stays on an option line while the holdoff state is 1.
            return session_.Host().HoldoffState() == 1;
        case ScriptLine::Kind::Field: {
            // A field line ends on status 1 or 4; any other status keeps it waiting.
            const int s = cryostat.Field().status;
            return s != 1 && s != 4;
        }
        case ScriptLine::Kind::Temp:
            return cryostat.Temperature().status != 1;
        case ScriptLine::Kind::Chamber:
            return cryostat.ChamberStatus() == 5;
        case ScriptLine::Kind::WaitFor:
            return runtime_.GetClock().Now() < waitUntil_;
        case ScriptLine::Kind::Center:
            return false;
    }
    return false;
}

bool ScriptEngine::Step() {
    if (!running_) return false;
    if (stopRequested_) {
        // Only an active option line is aborted; any other active line is simply left.
        if (lineActive_ && script_.lines[next_].kind == ScriptLine::Kind::Option) {
            std::int32_t value = 0;
            session_.Option().AbortMeasurement(0, 0, value);
        }
        // A stop counts as a failure, so ExitCode becomes 1.
        failed_ = true;
        running_ = false;
        Report(StatusLevel::Warning, "Sequence stopped");
        return false;
    }
    if (lineActive_) {
        // A line is checked once per Step and ends only on a Step that finds it done, so a WAITFOR
        // 0 still takes a second Step to pass.
        if (Waiting(script_.lines[next_])) return true;
        lineActive_ = false;
        ++next_;
    }
    if (next_ >= script_.lines.size()) {
        running_ = false;
        Report(StatusLevel::Plain, failed_ ? "Sequence ended with errors" : "Sequence ended");
        return false;
    }
    if (Begin(script_.lines[next_]))
        lineActive_ = true;
    else {
        // A line that fails to begin is skipped without waiting, and the next Step begins the line
        // after it.
        failed_ = true;
        ++next_;
    }
    return true;
}

SequenceProgress ScriptEngine::Progress() const {
    SequenceProgress p;
    p.lines = static_cast<int>(script_.lines.size());
    p.line = static_cast<int>(next_);
    if (next_ < script_.lines.size()) p.text = script_.lines[next_].text;
    // next_ counts finished lines. 60 s after the start with 3 of 10 done gives 60/3*7 = 140 s;
    // there is no estimate before the first line ends or once the run has stopped.
    if (next_ > 0 && running_) {
        const double spent =
            std::chrono::duration<double>(runtime_.GetClock().Now() - started_).count();
        p.secondsLeft = spent / static_cast<double>(next_) *
                        static_cast<double>(script_.lines.size() - next_);
    }
    return p;
}

}  // namespace vsm::host
