#pragma once

#include <cstdint>

#include "can/MotorParameters.h"

namespace vsm {

// One row of the VSM detection module's parameter table. All scales are 1.
struct VsmParameter {
    int number;
    std::uint16_t index;
    std::uint8_t subindex;
    SdoType type;
    std::uint16_t domainLength;  // bytes a domain write sends
};

// The row of a parameter number; nullptr when the table has none (result 3).
const VsmParameter* FindVsmParameter(int number);

// Parameter numbers of the VSM detection module, and the cache numbers of the
// results it keeps beside them.
namespace VsmParam {
constexpr int DeviceName = 1, HardwareVersion = 2, SoftwareVersion = 3, BootState = 4;
constexpr int PendingEmergencies = 5, Reset = 6, ReferenceSource = 9, Run = 8;
constexpr int NewBlock = 10, PdosOn = 11, TransmissionType = 12, GainCh1 = 13, GainCh2 = 14;
constexpr int Cycles = 15, LastCycles = 16, ResultBlock = 17, FluxJump = 18, SyncCounter = 19;
constexpr int ReferenceFrequency = 20, SyncPreset = 21, SyncCableTest = 22, AdcCount1 = 23;
constexpr int AdcCount2 = 24, AdcExtremes = 25, CounterResolution = 26, CoilReading = 27;
constexpr int ThermMaxMicroVolts = 28, ThermMinMicroVolts = 29, ThermMaxMicroAmps = 30;
constexpr int ThermExcitation = 33;
// Results kept in the cache.
constexpr int TimeStamp = 34, I1 = 35, Q1 = 36, I1Sqr = 37, Q1Sqr = 38, IQ1Sqr = 39;
constexpr int AdcSignal = 40, I2 = 41, Q2 = 42, I2Sqr = 43, Q2Sqr = 44, IQ2Sqr = 45;
constexpr int AdcSignal2 = 46, IMot = 47, QMot = 48, IMotSqr = 49, QMotSqr = 50, IQMotSqr = 51;
constexpr int Status = 52, Signature = 53;
constexpr int CacheSize = 54;
}  // namespace VsmParam

}  // namespace vsm
