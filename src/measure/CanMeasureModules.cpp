/*
 * Implements the measurement thread's module interface by forwarding each call to the bus, motor
 * and detection module objects or to the callbacks in the inputs. Nothing is kept beyond those
 * inputs, and each module call's status code is returned as is. An absent move callback becomes a
 * plain target-position write. An absent lower-and-stop or disconnect does nothing, and an absent
 * connect reports failure.
 */
#include "measure/CanMeasureModules.h"

#include <array>

#include "can/TCAN.h"
#include "can/TMotor.h"
#include "can/TVsm.h"
#include "config/SystemSettings.h"

namespace vsm {

namespace {
// The modules' reset command value.
constexpr int kResetCommand = 9966;
// The raw result block's object on the detection module's node.
constexpr std::uint16_t kRawBlockIndex = 0x6004;
constexpr std::uint8_t kRawBlockSubindex = 255;
}  // namespace

int CanMeasureModules::MotorRead(int param, double& value) {
    return in_.motor.ReadSDO(param, value);
}

int CanMeasureModules::MotorWrite(int param, double value) {
    return in_.motor.SendSDO(param, value);
}

int CanMeasureModules::MotorReadResults(TMotorResults& results) {
    return in_.motor.ReadSDO(MotorParam::ResultBlock, results);
}

int CanMeasureModules::MotorSetOscillation(double amplitude, double frequency) {
    return in_.motor.SetOscillation(amplitude, frequency, false);
}

int CanMeasureModules::MotorSetAmplitude(double amplitude, double rate) {
    return in_.motor.SetAmplitude(amplitude, rate);
}

int CanMeasureModules::MotorMoveTo(double position) {
    if (in_.moveTo) return in_.moveTo(position);
    return in_.motor.SendSDO(MotorParam::TargetPosition, position);
}

void CanMeasureModules::LowerAndStopMotor() {
    if (in_.lowerAndStopMotor) in_.lowerAndStopMotor();
}

int CanMeasureModules::MotorReset() {
    return in_.motor.SendSDO(MotorParam::ResetCommand, kResetCommand);
}

int CanMeasureModules::VsmRead(int param, double& value) {
    return in_.vsm.ReadSDO(param, value);
}

int CanMeasureModules::VsmWrite(int param, double value) {
    return in_.vsm.SendSDO(param, value);
}

int CanMeasureModules::VsmSetGain(int gain, bool& newGain) {
    return in_.vsm.SetGain(gain, newGain);
}

int CanMeasureModules::VsmSetOscillation(double frequency) {
    return in_.vsm.SetOscillation(frequency);
}

int CanMeasureModules::VsmEnablePDOs(bool enable) {
    return in_.vsm.EnablePDOs(enable);
}

int CanMeasureModules::VsmCompletionState(int& state) {
    // With PDOs on, completion comes from the latest result block the bus delivered, so no request
    // is sent and the status is always 0. Otherwise the module's new-block flag is polled by SDO.
    if (VsmPDOsEnabled()) {
        state = in_.can.Results().LatestVsmResults().valid;
        return 0;
    }
    double ready = 0;
    const int rc = in_.vsm.ReadSDO(VsmParam::NewBlock, ready);
    // The flag arrives as a double and is truncated to the int state, even when the read failed
    // and it stayed 0.
    state = static_cast<int>(ready);
    return rc;
}

bool CanMeasureModules::VsmPDOsEnabled() const {
    return in_.systemData.PDOsEnabled != 0;
}

int CanMeasureModules::VsmReadPdoResults(TVsmResults& results) {
    return in_.vsm.ReadResults(results);
}

int CanMeasureModules::VsmReadResultRecord(TVsmResults& results) {
    return in_.vsm.ReadSDO(VsmParam::ResultBlock, results);
}

int CanMeasureModules::VsmReadRawBlock(std::vector<std::uint8_t>& block) {
    // The zeroed 256-byte buffer bounds the read. The reported length is capped to it, so an
    // overlong length cannot copy past the array.
    std::array<std::uint8_t, 256> data{};
    std::uint16_t length = 0;
    const int rc =
        in_.can.ReadSDO(in_.vsm.CanId(), kRawBlockIndex, kRawBlockSubindex, length, data);
    // block is filled even when the read fails; a length left at 0 gives an empty block.
    block.assign(data.begin(), data.begin() + std::min<std::size_t>(length, data.size()));
    return rc;
}

int CanMeasureModules::VsmReadAdcExtremes(TVsmAdcBuffer& buffer) {
    return in_.vsm.ReadSDO(VsmParam::AdcExtremes, buffer);
}

int CanMeasureModules::VsmReset() {
    // Both modules' resets write the same command value.
    return in_.vsm.SendSDO(VsmParam::Reset, kResetCommand);
}

void CanMeasureModules::DisconnectVsm() {
    if (in_.disconnect) in_.disconnect();
}

bool CanMeasureModules::ConnectVsm() {
    return in_.connect ? in_.connect() : false;
}

}  // namespace vsm
