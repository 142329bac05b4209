#pragma once

#include <cstdint>
#include <optional>

namespace vsm {

// How a module parameter travels on the bus.
enum class SdoType : std::uint8_t {
    Boolean = 1,  // one byte, written as 0 or 255
    U8 = 2,
    U16 = 3,
    U32 = 4,
    Float = 5,  // single precision
    Domain = 8,
};

// One row of a module's parameter table: its CAN object, type and scale.
// Scale -3 converts millimetres on this side to metres in the module.
struct SdoParameter {
    int number = 0;
    std::uint16_t index = 0;
    std::uint8_t subindex = 0;
    SdoType type = SdoType::U8;
    int scale = 1;
    std::uint16_t domainLength = 0;  // the byte count of a domain write
};

// The motor module's parameters by their numbers; the first row with the
// number wins. nullopt for a number not in the table.
std::optional<SdoParameter> MotorParameter(int number);

// The value as the module holds it, and back (scale -3: mm <-> m).
double ToModuleUnits(const SdoParameter& p, double value);
double FromModuleUnits(const SdoParameter& p, double value);

// The parameter numbers the code names.
namespace MotorParam {
constexpr int DeviceName = 1;
constexpr int HardwareVersion = 2;
constexpr int SoftwareVersion = 3;
constexpr int BootState = 4;
constexpr int PendingEmergencies = 5;
constexpr int ResetCommand = 6;
constexpr int State = 8;
constexpr int MoveState = 9;
constexpr int NewFirmwareSwitch = 10;
constexpr int Frequency = 11;
constexpr int Amplitude = 12;
constexpr int Position = 13;
constexpr int MotorConnected = 14;
constexpr int TargetPosition = 15;
constexpr int VelocityRead = 16;
constexpr int Velocity = 17;
constexpr int FrequencyRead = 18;
constexpr int MeasuredAmplitude = 19;
constexpr int Acceleration = 20;
constexpr int PositionReadBack = 22;
constexpr int MeasuredPosition = 23;
constexpr int CurrentLimit = 24;
constexpr int MeasureCurrent = 26;
constexpr int DriveCurrent = 27;
constexpr int ResultBlock = 30;
constexpr int SyncCounter = 35;
constexpr int Heartbeat = 36;
constexpr int Kp = 37;
constexpr int Td = 38;
constexpr int Ti = 39;
constexpr int Gamma = 40;
constexpr int ILimit = 41;
constexpr int CounterResolution = 42;
constexpr int MotorTemperature = 43;
constexpr int BoardTemperature = 44;
constexpr int Enable = 45;
constexpr int EnableMode = 46;
constexpr int FollowErrorLimit = 47;
constexpr int Count = 48;  // the cache holds numbers 0 to Count - 1
}  // namespace MotorParam

// Motor states (parameter 8).
namespace MotorState {
constexpr int Off = 0;
constexpr int On = 1;
constexpr int Oscillating = 2;
constexpr int SetUp = 255;
}  // namespace MotorState

// Parameter 36: 0 opens a controller-settings write, this value closes it.
constexpr int kMotorSettingsStore = 24583;

}  // namespace vsm
