#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "controller/IControllerChannel.h"
#include "core/NoValue.h"
#include "measure/Complex.h"

namespace vsm {

// TFields, one reading of the controller's data items, is the controller
// channel's (header only).

// Indices of TFields.
namespace FieldIndex {
constexpr int Time = 0;
constexpr int Status = 1;
constexpr int Temperature = 2;
constexpr int Field = 3;
constexpr int Position = 4;
}  // namespace FieldIndex

constexpr TFields NoValueFields() {
    TFields f{};
    for (double& v : f) v = NO_VALUE;
    return f;
}

inline constexpr TComplex kNoValueComplex{NO_VALUE, NO_VALUE};

// Kinds of record a data line carries ("Transport Action").
namespace MeasureType {
constexpr std::int32_t Moment = 1;
constexpr std::int32_t Touchdown = 2;
constexpr std::int32_t Scan = 3;
}  // namespace MeasureType

// What was asked for.
struct TMeasurementSetup {
    std::int32_t fMeasureType = MeasureType::Moment;
    std::int32_t fDataFlags = 7;  // controller data items read with each reading
    std::int32_t fVmapFlags = 0;  // mapped module data columns
    double fDuration = 0;         // averaging time, s
    double fInterval = 0;         // time between measurements, s
    double fFrequency = 0;        // Hz
    double fAmplitude = 0;        // peak, mm
    double fAutorangeMode = 2;    // 0 fixed, 1 always, 2 sticky
    double fFixedGain = 0;
};

// What the hardware and the controller delivered for one averaging window.
struct TMeasurementData {
    bool fValid = false;
    double fTime = NO_VALUE;  // s
    double fTemperature = NO_VALUE;
    double fField = NO_VALUE;
    double fPosition = NO_VALUE;  // mm
    std::int32_t fVsmStatus = 0;
    std::int32_t fRailStatus = 0;
    std::int32_t fFluxStatus = 0;
    std::int32_t fMotorStatus = 0;
    std::int32_t fCount = NO_VALUE_INT;   // cycles requested
    std::int32_t fCycles = NO_VALUE_INT;  // cycles averaged
    double fFrequency = NO_VALUE;         // Hz
    TComplex fSignal = kNoValueComplex;   // channel 1 mean: R in-phase, I quadrature, V
    TComplex fSignal2 = kNoValueComplex;  // mean squares
    double fSignalRI = NO_VALUE;
    TComplex fSignal_ch2 = kNoValueComplex;
    TComplex fSignal2_ch2 = kNoValueComplex;
    double fSignalRI_ch2 = NO_VALUE;
    TComplex fAmplitude = kNoValueComplex;  // motor phasor, mm
    TComplex fAmplitude2 = kNoValueComplex;
    double fAmplitudeRI = NO_VALUE;
    TFields fCryxFields1 = NoValueFields();  // start of the window
    TFields fCryxFields2 = NoValueFields();  // end of the window
    double fCryxSysPres = NO_VALUE;
    double fCurrentPP = NO_VALUE;
    double fCurrent = NO_VALUE;
    double fMinTemperature = NO_VALUE;
    double fMaxTemperature = NO_VALUE;
    double fMinField = NO_VALUE;
    double fMaxField = NO_VALUE;
    double fForcePP = NO_VALUE;
    double fForce = NO_VALUE;
    double fGain = 0;  // gain range index
    double fADC = NO_VALUE;
    double fVPPC = 0;  // waveform points per vibration cycle
};

// What was computed from it; moments in emu.
struct TMeasurementResults {
    bool fValid = false;
    std::string fComment;
    TComplex fMomentRI = kNoValueComplex;
    TComplex fMomentRI_ch2 = kNoValueComplex;
    TComplex fMomentRawRI = kNoValueComplex;
    TComplex fMomentRawRI_ch2 = kNoValueComplex;
    double fMStdDev = NO_VALUE;
    double fMStdErr = NO_VALUE;
    double fMoment = NO_VALUE;
    double fMomentQ = NO_VALUE;
    double fMStdDev_ch2 = NO_VALUE;
    double fMStdErr_ch2 = NO_VALUE;
    double fMoment_ch2 = NO_VALUE;
    double fMomentQ_ch2 = NO_VALUE;
    double fMxCorr = NO_VALUE;
    double fMyCorr = NO_VALUE;
    double fMparallel = NO_VALUE;
    double fMperpend = NO_VALUE;
    double fMparallelCorr = NO_VALUE;
    double fMperpendCorr = NO_VALUE;
    std::int32_t fMeasureStatus = 0;
    double fSysTemperature = NO_VALUE;
    double fTempStat = NO_VALUE;
    double fFieldStat = NO_VALUE;
    double fChamberStat = NO_VALUE;
    double fPositionStat = NO_VALUE;
    double fDurafrigStat = NO_VALUE;
    double fMotorCurrent = NO_VALUE;
    double fMotorTemperature = NO_VALUE;
};

// One moment measurement from setup to result. The measurement thread owns
// one for its lifetime; positioning and sequence code make short-lived ones.
class TVsmMeasurement {
  public:
    double fCenter = NO_VALUE;  // sample center, motor coordinates, mm
    TMeasurementSetup fMeasureSetup;
    TMeasurementData fMeasureData;
    TMeasurementResults fMeasureResults;
    bool fInteractive = true;  // started from a dialog rather than a sequence
};

// The sample as the operator described it; written into new data files.
struct TSampleDescription {
    std::string sTitle;
    std::string sMaterial;
    std::string sComment;
    std::string sMass;
    std::string sVolume;
    std::string sMolWt;
    std::string sSize;
    std::string sShape;
    double Offset = 0;  // mm
    double Mass = 0;    // mg
    bool operator==(const TSampleDescription&) const = default;
};

}  // namespace vsm
