/*
 * Recovers the modules after a communication failure. With auto-reset off it only clears the VSM
 * and motor failure flags. Otherwise it tells the display, resets the motor if its heartbeat fails
 * twice, and resets the VSM module if a VSM failure was flagged. It then reconnects after the
 * modules' reset delay and reports whether the VSM came back.
 */
#include "config/SystemSettings.h"
#include "core/SimBit.h"
#include "measure/MeasureRunner.h"
#include "platform/StatusSink.h"

namespace vsm {

void MeasureRunner::ModuleReset() {
    if (SystemData().AutoReset == 0) {
        control_.VsmFailure = false;
        control_.MotorFailure = false;
        return;
    }
    auto& modules = Modules();
    if (parts_.display) parts_.display->ModulesResetting();
    PostStatus(StatusLevel::Error, "Modules Unable to Communicate, Resetting...");
    bool motorFailed = false;
    if (!Simulated(SimBit::MotorModule)) {
        double alive = 0;
        // The heartbeat is read a second time before the motor counts as failed, so one missed or
        // zero reading does not lower, stop and reset the motor.
        if (modules.MotorRead(MotorParam::Heartbeat, alive) != 0 || alive == 0) {
            alive = 0;
            motorFailed = modules.MotorRead(MotorParam::Heartbeat, alive) != 0 || alive == 0;
        }
    }
    if (motorFailed) {
        modules.LowerAndStopMotor();
        modules.MotorReset();
    }
    if (control_.VsmFailure) modules.VsmReset();
    modules.DisconnectVsm();
    Sleep(modules.ResetDelayMs());
    const bool ready = modules.ConnectVsm();
    if (ready)
        PostStatus(StatusLevel::Info, "VSM Ready");
    else
        PostStatus(StatusLevel::Error, "Unable to initialize the VSM option.");
    if (parts_.display) parts_.display->ResetFinished(ready);
    control_.VsmFailure = false;
    control_.MotorFailure = false;
}

}  // namespace vsm
