#pragma once

#include <functional>
#include <memory>

#include "can/EmergencyHandler.h"
#include "config/calibration/Calibration.h"
#include "config/calibration/CalibrationRecords.h"
#include "option/OptionContext.h"
#include "option/Subsystems.h"
#include "option/api/HostServices.h"
#include "positioning/CenteringState.h"
#include "positioning/Positioning.h"
#include "positioning/PositioningMotor.h"
#include "ui/BringUpSeams.h"
#include "ui/CenteringWindow.h"
#include "ui/CenteringWindowTarget.h"
#include "ui/ControlCenter.h"
#include "ui/ControlCenterMessages.h"

namespace vsm {

class IControllerChannel;
class HostObject;

// What the option object hands its hardware side.
struct OptionHardwareInputs {
    OptionContext& ctx;
    const HostServices& services;
    HostObject& host;
    // The controller link; null while there is none.
    std::function<IControllerChannel*()> controller;
    // The bring-up's reading of the settings (the option's own reading).
    std::function<void()> readSettings;
};

// The option's hardware: the control center's bring-up and poll tick over
// the CAN modules it makes on the host's CAN interface, and the calibration
// records they fill. Made by the option object when the host has a loop.
class OptionHardware final : public IOptionHardware {
  public:
    explicit OptionHardware(OptionHardwareInputs in);
    ~OptionHardware() override;

    ControlCenter& Center() { return *center_; }
    // The positioning operations on whichever motor module is connected;
    // made once the controller link exists.
    TPositioning& Positioning();
    CenteringState& Centering() { return centering_; }
    // The centering window, made on first use; also reachable as a message
    // target under its caption.
    CenteringWindow& CenterWindow();
    TCalibrationRecords& Calibration() { return cal_; }

    // What the option's windows take from here: the measure dialog's
    // amplitude when the vacuum check lowers it, and a change for the views.
    struct WindowHooks {
        std::function<void(double mm)> amplitude;
        std::function<void()> changed;
    };
    void SetWindowHooks(WindowHooks hooks);
    // How a motor fault stops a running measurement (with the measure
    // dialog's mode 3); empty: nothing runs to stop. Set while no thread runs.
    void SetMotorFaultStop(std::function<void(int mode)> stop);
    // The control center as the threads reach it (sample center, locate thresholds).
    ControlCenterMessages& Messages() { return *messages_; }

    void ReportPendingEmergencies() override;
    void LowerAndStopMotor() override;
    void DisconnectVsm() override;

  private:
    std::shared_ptr<CanModules> CreateModules();
    CalibrationEnvironment CalibrationEnv();
    double ControllerReading(int index);

    OptionHardwareInputs in_;
    TCalibrationRecords cal_;
    CenteringState centering_;
    std::unique_ptr<IPositioningMotor> currentMotor_;
    std::unique_ptr<TPositioning> positioning_;
    IOvenBringUp oven_;
    // The start-up parts built so far: the windows' share.
    class StartupParts final : public IStartupParts {
      public:
        std::function<void(double)> updateAmplitude;
        void UpdateAmplitude(double mm) override {
            if (updateAmplitude) updateAmplitude(mm);
        }
    };
    StartupParts startup_;
    // The motor-fault reaction's reach beyond the motor: the measurement
    // thread and the positioning operations.
    class MotorFaultOthers final : public IMotorFaultActions {
      public:
        explicit MotorFaultOthers(CenteringState& centering) : centering_(centering) {}
        std::function<void(int)> stopMeasurement;
        void StopMeasurement(int mode) override {
            if (stopMeasurement) stopMeasurement(mode);
        }
        void RaisePositioningStop() override { centering_.LocateCancel = true; }

      private:
        CenteringState& centering_;
    };
    MotorFaultOthers faultOthers_{centering_};
    std::unique_ptr<ControlCenter> center_;
    std::unique_ptr<CenteringWindow> centerWindow_;
    CenteringWindowTarget centerTarget_;
    std::function<void()> windowsChanged_;
    std::unique_ptr<ControlCenterMessages> messages_;
    WindowHandle centerHandle_ = 0;
};

}  // namespace vsm
