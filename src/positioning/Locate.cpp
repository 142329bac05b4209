#include "positioning/Locate.h"

#include "core/RunState.h"

namespace vsm {

TLocate::TLocate(Clock& clock, StatusSink& status, RunState& run)
    : run_(run),
      locateEvent_(clock, Event::Reset::Auto),
      thread_(clock, status, "locate thread", [this](WorkerThread& self) { Execute(self); }) {}

TLocate::~TLocate() {
    Terminate();
}

void TLocate::Terminate() {
    thread_.RequestStop();
    locateEvent_.Set();
}

void TLocate::Execute(WorkerThread& self) {
    while (!self.StopRequested() && run_.OptionState != -1) {
        locateEvent_.Wait(Milliseconds(25));
        // Locate requests are served here once sample positioning exists.
    }
}

}  // namespace vsm
