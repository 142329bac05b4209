/*
 * Serves locate commands on a dedicated worker thread. Request stores the request under the mutex,
 * raises an atomic flag and sets the auto-reset event; Execute waits on the event, then drains the
 * flag, copying the request and the links under the mutex so that Attach and Request can run at
 * the same time. Requests made before the thread copies the request slot are served once, with the
 * values of the last one. Serve dispatches on the kind to the positioning operations and then,
 * whatever the outcome, applies the command's centering settings, sends the controller HOLDOFF -1
 * and reports completion.
 */
#include "positioning/Locate.h"

#include <cmath>
#include <string>

#include "controller/IControllerChannel.h"
#include "core/RunState.h"
#include "platform/StatusSink.h"
#include "positioning/CenteringState.h"
#include "positioning/Positioning.h"

namespace vsm {

// Example: 2.5 gives mode 2 and 3.5 gives mode 4.
int AutoCenterMode(double autoCenter) {
    return static_cast<int>(std::nearbyint(autoCenter));  // the default rounding: halves to even
}

TLocate::TLocate(Clock& clock, StatusSink& status, RunState& run, LocateLinks links)
    : status_(status),
      run_(run),
      links_(std::move(links)),
      locateEvent_(clock, Event::Reset::Auto),
      thread_(clock, status, "locate thread", [this](WorkerThread& self) { Execute(self); }) {}

TLocate::~TLocate() {
    // Only requests the stop and wakes the thread; the destructor of thread_ then joins it.
    Terminate();
}

void TLocate::Attach(LocateLinks links) {
    std::lock_guard lock(mutex_);
    links_ = std::move(links);
}

void TLocate::Request(const LocateRequest& request) {
    {
        std::lock_guard lock(mutex_);
        request_ = request;
    }
    // The flag is raised after the request is stored, so a thread that sees it copies the new
    // request.
    locateRequest_ = true;
    locateEvent_.Set();
}

void TLocate::Terminate() {
    thread_.RequestStop();
    locateEvent_.Set();
}

void TLocate::Execute(WorkerThread& self) {
    // OptionState is checked again only after each wake and each batch of requests.
    while (!self.StopRequested() && run_.OptionState != -1) {
        // Every request and the stop set the event: a periodic look would only
        // cost a wake-up (and under the virtual clock a time step) each time.
        locateEvent_.Wait();
        if (self.StopRequested()) break;
        // A request that arrives during Serve raises the flag again and is served in the next pass
        // without another wait.
        while (locateRequest_.exchange(false)) {
            LocateRequest request;
            LocateLinks links;
            {
                std::lock_guard lock(mutex_);
                request = request_;
                links = links_;
            }
            Serve(request, links);
        }
    }
}

void TLocate::Serve(const LocateRequest& request, const LocateLinks& links) {
    // Without links only an error is shown; the settings below are still applied.
    if (!links.positioning || !links.centering) {
        status_.ShowStatus(StatusLevel::Error, "Unable to locate: the motor is not available");
    } else {
        TPositioning& p = *links.positioning;
        auto centered = [&](double center, int locateType) {
            // Type 1 is a touchdown, type 3 a given center; each callback runs only when it is
            // set.
            run_.SampleLocation = center;
            if (links.updateCenter) links.updateCenter(center);
            if (links.updateDatafile) links.updateDatafile(locateType, center);
        };
        switch (request.kind) {
            case 1: {
                double center = NO_VALUE;
                const int result = p.Touchdown(center);
                if (result == 0)
                    centered(center, 1);
                else if (result == PositioningResult::NoSampleOffset)
                    status_.ShowStatus(StatusLevel::Info, "Touchdowns are disabled");
                break;
            }
            case 2:
                status_.ShowStatus(StatusLevel::Warning, "Scan locate is not available");
                break;
            case 3:
                centered(request.location, 3);
                break;
            case 4:
                // The outcome of this move is not examined.
                p.MoveToPosition(request.location);
                break;
            case 5: {
                double unused = NO_VALUE;
                // Quick travel's computed center is discarded.
                p.QuickTravel(unused);
                break;
            }
            default:
                break;
        }
    }
    // Whatever the outcome: the sequence goes on with the command's settings.
    if (links.autoCenterUpdate)
        links.autoCenterUpdate(request.deltaTime, request.deltaTemperature, request.deltaField);
    // The mode comes from rounding autoCenter, and the thresholds are taken from the same request.
    if (links.centering)
        links.centering->SetAuto(AutoCentering{AutoCenterMode(request.autoCenter),
                                               request.deltaTime, request.deltaTemperature,
                                               request.deltaField});
    if (links.controller) {
        std::string reply;
        // The controller's reply is not used.
        links.controller->SendCommand("HOLDOFF -1", reply);
    }
    status_.ShowStatus(StatusLevel::Info, "Locate operation complete");
    status_.ShowStatus(StatusLevel::Info, "Idle");
}

}  // namespace vsm
