#pragma once

#include <functional>
#include <memory>
#include <string>

#include "measure/MeasureRequest.h"
#include "option/OptionContext.h"
#include "positioning/Locate.h"
#include "sequence/SequenceDefaults.h"

namespace vsm {

class CenteringState;
class Clock;
class IControllerChannel;
class MessageLoop;
class Paths;
class StatusSink;
class TDataFiles;
class TMeasureCmd;
class THysteresisFieldCmd;
class THysteresisTemprCmd;
class TForcCmd;
class TLocateCmd;
struct TCoilCalibration;

// The threads a sequence line hands its work to.
class ISequenceThreads {
  public:
    virtual ~ISequenceThreads() = default;
    // Cancels what runs and hands `request` over; with `sequenceWaiting` the
    // thread releases the sequence when the run ends.
    virtual void RequestMeasurement(const MeasureRequest& request, bool sequenceWaiting) = 0;
    virtual void CancelMeasurement() = 0;
    // The run no longer holds the sequence (a continuous one goes on).
    virtual void StopWaiting() = 0;
    // The measurement that runs was asked for as a continuous one.
    virtual bool RunningContinuous() const = 0;
    // A locate left for the measurement thread between two measurements.
    virtual void SetPendingLocate(int kind) = 0;
    // Wakes the locate thread, which releases the sequence when done.
    virtual void RequestLocate(const LocateRequest& request) = 0;
};

struct SequenceRunnerInputs {
    OptionContext& ctx;
    Clock& clock;
    MessageLoop* loop = nullptr;
    StatusSink& status;
    const Paths* paths = nullptr;
    std::function<IControllerChannel*()> controller;
    ISequenceThreads& threads;
    CenteringState& centering;
    const TCoilCalibration& coil;
    // The data files; null when there is no root folder.
    std::function<TDataFiles*()> files;
    // Shows the measure dialog running (its Start button reads "Stop").
    std::function<void()> startDialog = {};
    // Shows a command's settings in the measure dialog.
    std::function<void(const TMeasureCmd&)> showCommand = {};
    // Releases the dialog's Start button.
    std::function<void()> stopDialog = {};
};

// Runs the option's sequence lines: decides whether a line can run, hands
// its work to the measurement or the locate thread or does it at once, and
// makes sure exactly one party releases the host's hold ("HOLDOFF -1").
// Host thread only.
class SequenceRunner {
  public:
    explicit SequenceRunner(SequenceRunnerInputs in);
    ~SequenceRunner();

    // Runs the line of `kind` (1..7) whose text after the keyword is
    // `params`; always 0: a refusal is reported and releases the hold.
    int Run(int kind, const std::string& params, const SequenceDefaults& defaults);

  private:
    void RunMeasure(const std::string& params, const SequenceDefaults& defaults);
    void RunFieldSweep(const std::string& params, const SequenceDefaults& defaults);
    void RunTemperatureSweep(const std::string& params, const SequenceDefaults& defaults);
    void RunForc(const std::string& params, const SequenceDefaults& defaults);
    void RunLocate(const std::string& params, const SequenceDefaults& defaults);
    void RunDatafile(const std::string& params, const SequenceDefaults& defaults);
    void RunComment(const std::string& params, const SequenceDefaults& defaults);

    // False, with the hold released, when the sample is not centered.
    bool Centered();
    // Cancels a running measurement and waits up to 30 s for it to end;
    // false, with `refusal` reported and the hold released, when it did not.
    bool StopWhatRuns(const char* refusal);
    void ApplyCentering(int mode, double deltaTime, double deltaTemperature, double deltaField);
    void ApplyCentering(int mode, const TMeasureCmd& cmd);
    void HandOver(const MeasureRequest& request);
    // Refuses a line that did not read up to its last required item.
    bool Complete(bool complete, const char* keyword);
    void Release();
    void Status(int level, const std::string& text);
    void Delay(double ms);
    std::string Now() const;
    void RecordChange(const std::string& line);

    SequenceRunnerInputs in_;
    std::unique_ptr<TMeasureCmd> measureCmd_;
    std::unique_ptr<THysteresisFieldCmd> fieldSweep_;
    std::unique_ptr<THysteresisTemprCmd> temperatureSweep_;
    std::unique_ptr<TForcCmd> forcCmd_;
    std::unique_ptr<TLocateCmd> locateCmd_;
};

}  // namespace vsm
