/*
 * Sends set-point commands with one resend, and paces set-point waits in cancellable 100 ms steps.
 */
#include "controller/IControllerChannel.h"
#include "measure/MeasureRunner.h"
#include "measure/SweepSetpoint.h"

namespace vsm {

int SendSetpointCommand(MeasureRunner& runner, const std::string& command,
                        const std::string& traceFirst, const std::string& traceResend) {
    auto& controller = runner.Controller();
    const std::string sent = controller.SequenceRunning(false) ? "FORCE " + command : command;
    runner.SweepTrace(traceFirst + sent);
    std::string reply;
    if (controller.SendCommand(sent, reply) == 0) return 0;
    runner.Sleep(1000);
    runner.SweepTrace(traceResend + sent);
    return controller.SendCommand(sent, reply) == 0 ? 0 : 1;
}

void WaitThenPoll(MeasureRunner& runner, int waitSteps, int maxSteps,
                  const std::function<bool()>& keepPolling) {
    for (int step = 0; step < maxSteps; ++step) {
        // Steps before waitSteps sleep without asking keepPolling: waitSteps 5 and maxSteps 20
        // sleep 500 ms, then poll up to 15 times. A maxSteps of 0 returns at once.
        if (step >= waitSteps && !keepPolling()) return;
        if (runner.SleepUnlessCancelled(100, 100)) return;
    }
}

}  // namespace vsm
