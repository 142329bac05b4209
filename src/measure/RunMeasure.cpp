/*
 * Runs the measurement thread's loop. A request stores its parameters in the runner and sets the
 * auto-reset event. The loop wakes on that event or every 25 ms, serves start requests and idles
 * the motor until the runner reports termination, then finishes.
 */
#include "measure/RunMeasure.h"

#include "core/RunState.h"
#include "platform/StatusSink.h"

namespace vsm {

TRunMeasure::TRunMeasure(Clock& clock, StatusSink& status, RunState& run)
    : status_(status),
      run_(run),
      measureEvent_(clock, Event::Reset::Auto),
      runner_(clock, status, run, control_,
              [this] {
                  // The runner's stop test reaches the thread through self_, which stays null
                  // until Execute starts, so an option state of -1 stops it even before then.
                  const WorkerThread* self = self_.load();
                  return run_.OptionState == -1 || (self && self->StopRequested());
              }),
      thread_(clock, status, "measurement thread", [this](WorkerThread& self) { Execute(self); }) {}

TRunMeasure::~TRunMeasure() {
    Terminate();
}

void TRunMeasure::RequestMeasurement(const MeasureRequest& request, bool sequenceWaiting) {
    requestedContinuous_ = request.MeasureType == 0 || request.Hysteresis != 0;
    runner_.Request(request, sequenceWaiting);
    measureEvent_.Set();
}

void TRunMeasure::Terminate() {
    thread_.RequestStop();
    measureEvent_.Set();
}

void TRunMeasure::Execute(WorkerThread& self) {
    self_ = &self;
    while (!runner_.Terminating()) {
        measureEvent_.Wait(Milliseconds(25));
        runner_.ServeStartRequests();
        runner_.IdleMotor();
    }
    runner_.Finish();
    status_.ShowStatus(StatusLevel::Plain, "Measurements completed, thread exiting");
}

}  // namespace vsm
