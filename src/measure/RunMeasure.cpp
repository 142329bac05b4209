#include "measure/RunMeasure.h"

#include "core/RunState.h"
#include "platform/StatusSink.h"

namespace vsm {

TRunMeasure::TRunMeasure(Clock& clock, StatusSink& status, RunState& run)
    : status_(status),
      run_(run),
      measureEvent_(clock, Event::Reset::Auto),
      thread_(clock, status, "measurement thread", [this](WorkerThread& self) { Execute(self); }) {}

TRunMeasure::~TRunMeasure() {
    Terminate();
}

void TRunMeasure::Terminate() {
    thread_.RequestStop();
    measureEvent_.Set();
}

void TRunMeasure::Execute(WorkerThread& self) {
    while (!self.StopRequested() && run_.OptionState != -1) {
        measureEvent_.Wait(Milliseconds(25));
        // Start requests are served here once the measurement engine exists.
    }
    run_.MeasuringState = 0;
    StartRequest = false;
    PauseRequest = false;
    CancelRequest = false;
    status_.ShowStatus(StatusLevel::Plain, "Measurements completed, thread exiting");
}

}  // namespace vsm
