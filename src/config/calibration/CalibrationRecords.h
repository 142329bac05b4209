/*
 * Plain data for each module's calibration: the VSM detection module, the preamplifier, the motor
 * and its head, the oven, the coil set and the heater stick. TCalibrationRecords groups them with
 * the range captions and frequency texts derived from them. Every numeric field defaults to 0 and
 * every string to empty, so a record that no loader touched lists as zeros and blanks. The loaders
 * declared in Calibration.h write these fields, and ListCalibration reads them back field by field
 * in declaration order.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "config/calibration/TableXY.h"

namespace vsm {

// Gain ranges of the detection module: 0 (least sensitive) to MaxGain.
constexpr int GainRanges = 5;
using TGainArray = std::array<double, GainRanges>;

// Plain data, zero-filled when the option is installed and filled by the
// loaders on the host thread before the workers measure.

struct TVsmCalibration {
    // The identity fields (device, part, serial number, calibration frequency) open every module
    // record in the same order, and the listing prints them first for each record.
    std::string DeviceName;
    std::string PartNumber;
    std::string SerialNumber;
    double CalibrationFrequency = 0;
    double SystemGain = 0;
    double SystemRoll = 0;
    double SystemDelay = 0;
    double SystemGain_ch2 = 0;
    double SystemRoll_ch2 = 0;
    double SystemDelay_ch2 = 0;
    // Text form only. The list of allowed frequencies is kept separately in
    // TCalibrationRecords::AllowedFrequencies.
    std::string sAllowedFrequencies;
    double DefaultFrequency = 0;
    double RerangeTimeout = 0;  // milliseconds
    // Per gain range: relative corrections near 1 once loaded.
    TGainArray Gain{};
    TGainArray Phase{};  // no key fills them; they stay 0
    TGainArray Delay{};
    TGainArray Roll{};
    TGainArray Gain_ch2{};
    TGainArray Phase_ch2{};
    TGainArray Delay_ch2{};
    TGainArray Roll_ch2{};
    double XPhaseM = 0;
    double XPhaseB = 0;
    // Because it indexes the TGainArray fields, it can be at most GainRanges - 1, that is 4.
    std::int32_t MaxGain = 0;  // highest range index
    // GainRangeNames takes this together with the preamplifier's gain and MaxGain to build the
    // range captions.
    double MaxADCVoltage = 0;
    double MaxADCCounts = 0;
    double MidADCCounts = 0;
    double ThermMaxMicroVolts = 0;
    double ThermMinMicroVolts = 0;
    double ThermMaxMicroAmps = 0;
};

// Holds one value per channel for gain, roll and delay, rather than one per gain range.
struct TPreampCalibration {
    std::string DeviceName;
    std::string PartNumber;
    std::string SerialNumber;
    double CalibrationFrequency = 0;
    double Gain = 0;
    double Roll = 0;
    double Delay = 0;
    double Gain_ch2 = 0;
    double Roll_ch2 = 0;
    double Delay_ch2 = 0;
};

struct TMotorCalibration {
    std::string DeviceName;
    std::string PartNumber;
    std::string SerialNumber;
    double CalibrationFrequency = 0;
    double CurrentLimit = 0;
    // The head's own identity and current limit, which LoadMotorCalibration fills alongside the
    // module's fields.
    std::string DeviceNameHead;
    std::string PartNumberHead;
    std::string SerialNumberHead;
    double CalibrationFrequencyHead = 0;
    double CurrentLimitHead = 0;
    double CurrentAC = 0;
    double MinTravel = 0;
    double MaxTravel = 0;
    double MinPosition = 0;
    double MaxPosition = 0;
    double MinVelocity = 0;
    double MaxVelocity = 0;
    double MaxAcceleration = 0;
    double ScanVelocity = 0;
    double ScanAmplitude = 0;
    double ScanFrequency = 0;
    double ScanCycles = 0;
    double ScanRange = 0;
    // ApplyMotorLimits overwrites the follow-error values from the settings after each reading of
    // them, so values loaded here do not stay in effect.
    double MaxFollowError = 0;
    double MinFollowError = 0;
    // Integer flag that the motor initialization may clear for old firmware after ApplyMotorLimits
    // has set it.
    std::int32_t EnableFollowError = 0;
    std::int32_t ScanDown = 0;
    double TouchdownVelocity = 0;
    double TouchdownOffset = 0;
    double TouchdownSlowVelocity = 0;
    double TouchdownAmplitude = 0;
    double TouchdownFrequency = 0;
    double TouchdownCurrentLimit = 0;
    double HomeVelocity = 0;
    double HomeAmplitude = 0;
    double HomeFrequency = 0;
    double HomeCurrentLimit = 0;
    double MoveVelocity = 0;
    double MinAmplitude = 0;
    double MaxAmplitude = 0;  // mm
    double MinFrequency = 0;
    double MaxFrequency = 0;
    double MinFrequencyHead = 0;
    double MaxFrequencyHead = 0;
    double MeasureAmplitude = 0;
    // Written by LoadVsmCalibration and not by the motor loader.
    double MeasureFrequency = 0;
    double MeasureCurrentLimit = 0;
    double Resonance = 0;
    double MassArmature = 0;
    double MassMagnet = 0;
    double ForceCoeff = 0;
    double Kp = 0;
    double Td = 0;
    double Ti = 0;
    double Gamma = 0;
    double ILimit = 0;
    std::int32_t ShutdownTime = 0;
    double SinkShutdownTemperature = 0;
    double BoardShutdownTemperature = 0;
    double ShutdownTemperatureDelay = 0;
    double LowestPressure = 0;
    double CutoffPressure = 0;
    std::int32_t EncoderAlarm = 0;
    std::int32_t LinearMode = 0;
};

// Identity only. The heater positions live in THeaterStick, which LoadHeaterStick fills from
// "HEATERSTICK.CFG".
struct TOvenCalibration {
    std::string DeviceName;
    std::string PartNumber;
    std::string SerialNumber;
    double CalibrationFrequency = 0;
};

// One set of the temperature controller's PID values the coil file carries.
struct TTempPIDParams {
    std::int32_t BankHandle = 0;
    double NearKp = 0;
    double NearTi = 0;
    double NearTd = 0;
    double RampKp = 0;
    double RampTi = 0;
    double RampTd = 0;
    double MaxIe = 0;
    double BrakeTime = 0;
};

// Filled by LoadCoilCalibration from the coil set's file at the path it is given.
struct TCoilCalibration {
    std::string DeviceName;
    std::string PartNumber;
    std::string SerialNumber;
    double CalibrationFrequency = 0;
    double Delay = 0;
    double Delay_ch2 = 0;
    std::string ThermCal;
    std::string MRCal;
    std::int32_t UserTempIx = 0;
    std::string UserTemp;
    std::string AmplitudeCal;
    double MomentCalFactor = 0;
    double MomentCalFactor_ch2 = 0;
    double CoilCenter = 0;
    double SampleOffset = 0;
    double Shrinkage = 0;
    double ImageMean = 0;
    double ImageRatio = 0;
    double ImageRRR = 0;
    double CoilID = 0;
    double CoilOD = 0;
    double CoilWidth = 0;
    double CoilCC = 0;
    TTableXY AmplitudeCorrection;
    double ScanFitParam = 0;
    // These texts are paired by name with the four tables below, and the listing prints all four
    // texts before any table.
    std::string korrCalM1;
    std::string korrCalTheta1;
    std::string korrCalM2;
    std::string korrCalTheta2;
    TTableXY korrM1;
    TTableXY korrTheta1;
    TTableXY korrM2;
    TTableXY korrTheta2;
    // Four independent PID sets, each listed as nine lines under its own field name.
    TTempPIDParams FastSettlePID;
    TTempPIDParams NoOvershootPID;
    TTempPIDParams LTFastSettlePID;
    TTempPIDParams LTNoOvershootPID;
    double AngleSense = 0;
};

// The heater stick's positions, millimetres; the oven module keeps them.
struct THeaterStick {
    double HeaterBottom = 0;
    double HeaterCenter = 0;
    double HeaterTop = 0;
};

// Every calibration record, and the two lists the dialogs derive from them.
struct TCalibrationRecords {
    // Exactly one of each record. The listing prints Oven and HeaterStick together, as
    // neighbouring records.
    TVsmCalibration Vsm;
    TPreampCalibration Preamp;
    TMotorCalibration Motor;
    TOvenCalibration Oven;
    TCoilCalibration Coil;
    THeaterStick HeaterStick;
    // One caption per gain range, 0 to Vsm.MaxGain.
    std::vector<std::string> RangeNames;
    // The allowed frequencies of the VSM module, "%g" texts.
    std::vector<std::string> AllowedFrequencies;
};

}  // namespace vsm
