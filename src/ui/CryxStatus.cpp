/*
 * Runs the control center's periodic controller poll. Each Update reads system data and status,
 * counts the standby delay down after a sequence, and may then lower the motor, switch the magnet
 * to persistent, and rebuild the Install page text. The driven-since time, in days from the clock,
 * is reset whenever the field is not held driven or the status is unreadable. The timeout
 * therefore measures one unbroken driven stretch. The static helpers turn status codes into the
 * page's phrases.
 */
#include "ui/CryxStatus.h"

#include <array>
#include <utility>

#include "config/SystemSettings.h"
#include "controller/IControllerChannel.h"
#include "controller/ReplyParsing.h"
#include "core/NoValue.h"
#include "core/RunState.h"
#include "platform/NumberFormat.h"
#include "platform/StatusSink.h"

namespace vsm {
namespace {

constexpr int kTemperatureStandby = 10;
constexpr int kFieldHeldDriven = 4;
constexpr double kMillisecondsPerDay = 86400000.0;

}  // namespace

// Driven-since starts at construction, so a field that is already driven counts its timeout from
// here.
CryxStatus::CryxStatus(CryxStatusInputs in) : in_(std::move(in)), drivenSinceDays_(NowDays()) {}

double CryxStatus::NowDays() const {
    // Dividing milliseconds by 86,400,000 gives days, the unit of FieldTimeoutDays; 12 hours is
    // 0.5.
    return ToMilliseconds(in_.clock.Now()) / kMillisecondsPerDay;
}

std::string CryxStatus::TemperatureStatusText(int code) {
    switch (code) {
        case 1:
            return "Stable, ";
        case 2:
            return "Tracking, ";
        case 5:
            return "Near, ";
        case 6:
            return "Chasing, ";
        case 7:
            return "PotOpp, ";
        case 10:
            return "Standby, ";
        case 13:
            return "Asleep, ";
        case 14:
            return "ImpCooling, ";
        default:
            return "";
    }
}

std::string CryxStatus::ChamberStatusText(int code, bool extendedPurge) {
    switch (code) {
        case 0:
            return "Status Unknown";
        case 1:
            return "Purged and sealed";
        case 2:
            return "Vented and sealed";
        case 3:
            return "Sealed";
        case 4:
            return extendedPurge ? "Extended purge/seal routine" : "Performing purge/seal routine";
        case 5:
            return "Performing vent/seal routine";
        case 6:
            return "Pre-HiVac";
        case 7:
            return "High Vacuum";
        case 8:
            return "Pumping continuously";
        case 9:
            return "Venting continuously";
        case 10:
        case 11:
        case 12:
        case 13:
            return "Status code invalid";
        case 14:
            return "HiVac Error";
        case 15:
            return "General failure in gas control system";
        default:
            return "";
    }
}

double CryxStatus::DisplayedTemperature(const TFields& fields, int coilItem) const {
    // The coil item's value is read one index above its mask bit, so item 3 is fields[4]. Only a
    // valid, positive value takes precedence.
    if (coilItem > 0 && fields[coilItem + 1] != NO_VALUE && fields[coilItem + 1] > 0)
        return fields[coilItem + 1];
    // Other platforms ask the host. The result is NO_VALUE when the host has no function or its
    // read fails.
    if (in_.platform == Platform::Cryx) return fields[2];
    double kelvin = NO_VALUE;
    if (in_.chamberTemperature && !in_.chamberTemperature(kelvin)) kelvin = NO_VALUE;
    return kelvin;
}

void CryxStatus::Update() {
    // A running sequence reloads the countdown on every tick, so it only runs down afterwards.
    // With a delay of 3 it reads 2, then 1, then 0.
    if (in_.controller.SequenceRunning(false)) countdown_ = in_.shutdownTime;
    if (countdown_ > 0) --countdown_;

    const int coilItem = in_.coilThermometerItem ? in_.coilThermometerItem() : 0;
    // Bits 0 to 2 are always requested; coil item 5 gives 32 | 7 = 39.
    const std::int32_t mask = (coilItem > 0 ? std::int32_t{1} << coilItem : 0) | 7;
    TFields fields{};
    in_.controller.ReadSystemData(mask, false, fields, 30);
    const double temperature = DisplayedTemperature(fields, coilItem);

    int tempStatus = 0, fieldStatus = 0, chamber = 0, fourth = 0;
    const bool statusRead =
        in_.controller.ReadSystemStatus(tempStatus, fieldStatus, chamber, fourth) == 0;
    if (!statusRead || fieldStatus != kFieldHeldDriven) drivenSinceDays_ = NowDays();
    // Without a status nothing below runs, so the page keeps its text, but the countdown has
    // already moved.
    if (!statusRead) return;

    const bool motorSimulated = in_.motorSimulated && in_.motorSimulated();
    // Requiring exactly 1 makes the motor stop happen on one tick only, not on every tick in
    // standby.
    if (tempStatus == kTemperatureStandby && in_.run.MeasuringState == 0 && countdown_ == 1 &&
        !motorSimulated) {
        in_.status.ShowStatus(StatusLevel::Info, "System is in Standby, shutting off Motor");
        if (in_.lowerMotor) in_.lowerMotor();
    }

    const TSystemData& d = in_.systemData;
    // A FieldTimeout of 0 or less turns the check off. The elapsed time is compared against
    // FieldTimeoutDays, while the message reports FieldTimeout in minutes.
    if (fieldStatus == kFieldHeldDriven && d.FieldTimeout > 0 &&
        NowDays() > drivenSinceDays_ + d.FieldTimeoutDays)
        SwitchMagnetToPersistent();

    // Chamber codes outside 0 to 15 leave the page text and the Configure enable as they were.
    if (!installVisible_ || chamber > 15 || chamber < 0) return;
    std::string text = in_.extendedPurgeRunning && in_.extendedPurgeRunning()
                           ? "Performing extended purge operation...\r\n\r\n"
                           : "";
    // The temperature is shown only when valid and positive, to two decimals, such as "4.25K, ".
    if (temperature != NO_VALUE && temperature > 0) text += FormatFixed(temperature, 2) + "K, ";
    text += TemperatureStatusText(tempStatus);
    text += ChamberStatusText(chamber, in_.extendedPurgeChosen && in_.extendedPurgeChosen());
    installText_ = std::move(text);
    configureEnabled_ = true;
}

// A failed or unreadable "FIELD?" leaves driven-since alone, so the next tick
// tries again.
void CryxStatus::SwitchMagnetToPersistent() {
    std::string reply;
    if (in_.controller.SendCommand("FIELD?", reply) != 0) return;
    std::array<double, 2> values{};
    ParseNumberList(reply, values, 1);
    // Either number equal to NO_VALUE ends the switch with no message and leaves driven-since
    // alone.
    if (values[0] == NO_VALUE || values[1] == NO_VALUE) return;
    const TSystemData& d = in_.systemData;
    in_.status.ShowStatus(StatusLevel::Warning, "Magnet has been driven for over " +
                                                    FormatGeneral(d.FieldTimeout) +
                                                    " minutes, changing to persistent.");
    std::string command = "FIELD " + FormatGeneral(values[0]) + " " + FormatGeneral(values[1]);
    // While a sequence runs, the command is sent with a FORCE prefix.
    if (in_.controller.SequenceRunning(true)) command = "FORCE " + command;
    in_.controller.SendCommand(command, reply);
    // Resetting after the send makes any further switch wait a full timeout, even if the field
    // stays held driven.
    drivenSinceDays_ = NowDays();
}

}  // namespace vsm
