#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/ModuleNode.h"
#include "sim/RodMechanics.h"
#include "sim/RodState.h"

namespace vsm::sim {

// Software versions of the emulated motor: with crossover operation (the
// default, as the emulated detection module), and without.
inline constexpr const char* kMotorVersionCrossover = "Motor V02.03.04";
inline constexpr const char* kMotorVersionNoCrossover = "Motor SRV NO X V02.03.04";

// The emulated motor's emergency numbers (its texts are EmulatedMotorTexts()).
namespace MotorEmergency {
constexpr std::uint8_t AmplifierFault = 1;  // "{8,0} ..."
constexpr std::uint8_t EncoderFault = 2;    // "{8,1} ..."
constexpr std::uint8_t MotorHot = 3;        // "{7,20} ..."
constexpr std::uint8_t BoardHot = 4;        // "{7,21} ..."
constexpr std::uint8_t FollowError = 5;
}  // namespace MotorEmergency

std::vector<std::string> EmulatedMotorTexts();

// The factory SROM table (device 1) of an emulated motor with this geometry:
// the motor keys the option's calibration reads, its limits agreeing with
// the travel.
SromTables EmulatedMotorSrom(const InstrumentGeometry& geometry);

struct EmulatedMotorConfig {
    std::uint8_t nodeId = 10;
    RodMechanicsConfig mechanics;
    std::string deviceName = "Veltrix Motor Module";
    std::string hardwareVersion = "LM-2 Rev C";
    std::string softwareVersion = kMotorVersionCrossover;
    SromTables srom;
    std::uint16_t heartbeatMs = 0;  // the CANopen heartbeat producer; 0 off
    float counterResolution = 10000;
    std::uint16_t pointsPerCycle = 128;  // the synchronization counter
    double motorTemperatureLimitC = 90;
    double boardTemperatureLimitC = 75;
    std::vector<SdoFault> sdoFaults;
};

// The emulated linear motor module on the virtual bus: the motor's object
// dictionary served over the module base, with the rod's mechanics behind it
// (RodMechanics), advanced on the bus clock whenever the module is asked or
// its 100 ms tick comes. Positions on the bus are in metres in the motor's
// own coordinates, whose origin the master redefines by writing the actual
// position; the rod's state goes to the rest of the emulated instrument in
// the instrument's frame (IRodSource).
//
// Controller settings (0x6007) are taken only inside the write that parameter
// 36 opens (0, with the motor off) and closes (24583). A motor fault (an
// amplifier or encoder fault, or overheating) switches the drive off and
// refuses every state but off until the module is reset.
class EmulatedMotor final : public ModuleNode, public IRodSource {
  public:
    explicit EmulatedMotor(EmulatedMotorConfig config = {});
    ~EmulatedMotor() override;

    // IRodSource: any thread.
    RodState Rod() const override;

    // --- Fault injection (any thread) -----------------------------------------------
    void RaiseMotorFault(std::uint8_t amplifierCode = 1);
    void RaiseEncoderFault();
    // The drive switches itself off with no emergency (a lost enable line).
    void DropDrive();
    // The rod cannot pass below `low` or above `high` (armature frame).
    void BlockTravel(double lowArmatureMm, double highArmatureMm);
    // The rod sticks where it is (a stalled move stays stalled).
    void JamRod();
    void FreeRod();
    // The node stops answering and sending, as a module whose cable came off.
    void LoseNode() { SetSilent(true); }
    void FindNode() { SetSilent(false); }

    // --- Observations (any thread; each brings the mechanics up to now) -------------
    double ArmatureMm();
    // Where the motor's coordinates put the armature (mm).
    double MotorPositionMm();
    int MotorState();
    double DriveCurrentA();
    double AmplitudeMm();
    double FrequencyHz();
    double CurrentLimitA();
    double VelocityLimitMmPerS();
    double MotorTemperatureC();
    bool Faulted();
    // The stored controller settings Kp, Td, Ti, Gamma, ILimit and how often
    // they were stored.
    std::array<float, 5> ControllerSettings();
    int SettingsStores();
    const InstrumentGeometry& Geometry() const { return geometry_; }

  protected:
    void OnResetApplication() override;

  private:
    void AddMotorObjects();
    void AddControllerSettings();
    void AddReadings();
    // Brings the mechanics up to the bus clock and raises what they crossed.
    // Under the bus lock.
    void Sync();
    void CheckLimits();
    void Fault(std::uint8_t number, std::array<std::uint8_t, 4> args);
    // Runs `fn` on the mechanics brought up to now, under the bus lock.
    template <class F>
    auto Synced(F fn) {
        auto g = Guard();
        Sync();
        return fn(mechanics_);
    }
    template <class F>
    void ReadOnlyFloat(std::uint16_t index, std::uint8_t sub, F value);

    const InstrumentGeometry geometry_;
    const EmulatedMotorConfig config_;
    RodMechanics mechanics_;
    Duration lastSync_{};
    bool synced_ = false;
    bool faulted_ = false;
    bool followErrorRaised_ = false;
    double originOffsetMm_ = 0;  // motor coordinate minus armature position
    float followErrorLimit_ = 0;
    bool settingsOpen_ = false;
    std::array<float, 5> settings_{};
    std::array<float, 5> pendingSettings_{};
    int stores_ = 0;
    std::uint16_t alive_ = 0;
    std::uint8_t signature_ = 0;
    int timer_ = 0;
};

}  // namespace vsm::sim
