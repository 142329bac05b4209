#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/Platform.h"
#include "platform/Clock.h"

namespace vsm {

class IControllerChannel;
class StatusSink;
struct RunState;
struct TSystemData;

// What the status refresh reads besides the controller. The functions may be
// empty: then the part they stand for is absent.
struct CryxStatusInputs {
    IControllerChannel& controller;
    const RunState& run;
    const TSystemData& systemData;     // FieldTimeout, FieldTimeoutDays
    const std::int32_t& shutdownTime;  // the motor calibration's "SHUTDOWN DELAY"
    Platform platform = Platform::Unknown;
    StatusSink& status;
    const Clock& clock;
    // Platforms 2 and 3: the host's chamber temperature; false when unread.
    std::function<bool(double& kelvin)> chamberTemperature = {};
    std::function<void()> lowerMotor = {};
    std::function<bool()> motorSimulated = {};
    // The coil thermometer's data item when it publishes one (bit mask, item
    // index); 0 when it does not.
    std::function<int()> coilThermometerItem = {};
    // The install wizard's purge state for the Install page.
    std::function<bool()> extendedPurgeRunning = {};
    std::function<bool()> extendedPurgeChosen = {};
};

// The control center's once-a-second controller refresh: the standby motor
// stop after a sequence, the magnet's switch to persistent mode after it was
// held driven too long, and the Install page's chamber text.
class CryxStatus {
  public:
    explicit CryxStatus(CryxStatusInputs in);

    void Update();

    // The Install page's text; it keeps its last value while no reading
    // succeeds or the chamber code is unknown.
    const std::string& InstallText() const { return installText_; }
    bool ConfigureEnabled() const { return configureEnabled_; }
    // The page is only refreshed while it is shown.
    void SetInstallPageVisible(bool visible) { installVisible_ = visible; }
    int StandbyCountdown() const { return countdown_; }

    static std::string TemperatureStatusText(int code);
    // Empty for codes without a text (above 15).
    static std::string ChamberStatusText(int code, bool extendedPurge);

  private:
    double DisplayedTemperature(const std::array<double, 31>& fields, int coilItem) const;
    void SwitchMagnetToPersistent();
    double NowDays() const;

    CryxStatusInputs in_;
    int countdown_ = 0;
    double drivenSinceDays_;
    std::string installText_;
    bool configureEnabled_ = false;
    bool installVisible_ = true;
};

}  // namespace vsm
