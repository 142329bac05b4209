#pragma once

#include <memory>

#include "config/calibration/CalibrationRecords.h"
#include "core/Platform.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "sim/CoilSensitivity.h"
#include "sim/EmulatedDetection.h"
#include "sim/MomentChainInverse.h"

namespace vsm::host {

// The instrument's calibration in the plain numbers the emulated detection
// module inverts the option's moment chain with.
inline sim::CoilGeometry CoilGeometryFrom(const TCoilCalibration& c) {
    return {c.CoilID, c.CoilOD, c.CoilWidth, c.CoilCC};
}

inline sim::ChainCalibration ChainCalibrationFrom(const TCalibrationRecords& cal) {
    sim::ChainCalibration k;
    k.preampGain = cal.Preamp.Gain;
    k.preampRoll = cal.Preamp.Roll;
    k.preampDelay = cal.Preamp.Delay;
    k.rangeGain = cal.Vsm.Gain;
    k.rangeRoll = cal.Vsm.Roll;
    k.rangeDelay = cal.Vsm.Delay;
    k.maxGain = cal.Vsm.MaxGain;
    k.systemGain = cal.Vsm.SystemGain;
    k.systemRoll = cal.Vsm.SystemRoll;
    k.systemDelay = cal.Vsm.SystemDelay;
    k.xPhaseM = cal.Vsm.XPhaseM;
    k.xPhaseB = cal.Vsm.XPhaseB;
    k.coilDelay = cal.Coil.Delay;
    k.momentCalFactor = cal.Coil.MomentCalFactor;
    k.shrinkage = cal.Coil.Shrinkage;
    k.resonance = cal.Motor.Resonance;
    k.massArmature = cal.Motor.MassArmature;
    k.massMagnet = cal.Motor.MassMagnet;
    if (cal.Coil.AmplitudeCorrection.Fitted()) {
        k.signalCorrection = [coil = CoilGeometryFrom(cal.Coil)](double a) {
            return sim::FittedSignalCorrection(coil, a);
        };
    } else {
        auto table = std::make_shared<TTableXY>(cal.Coil.AmplitudeCorrection);
        k.signalCorrection = [table](double a) {
            double sc = 1;
            return table->Interpret(a, sc) >= 0 ? sc : 1;
        };
    }
    return k;
}

// The emulated detection module of the instrument these records describe.
inline sim::EmulatedDetectionConfig DetectionConfigFrom(const TCalibrationRecords& cal) {
    sim::EmulatedDetectionConfig c;
    c.calibration = ChainCalibrationFrom(cal);
    c.coil = CoilGeometryFrom(cal.Coil);
    c.coilCentreHeightMm = cal.Coil.CoilCenter;
    c.defaultSampleOffsetMm = cal.Coil.SampleOffset;
    c.maxAdcVoltage = cal.Vsm.MaxADCVoltage;
    c.midAdcCounts = cal.Vsm.MidADCCounts;
    c.maxAdcCounts = cal.Vsm.MaxADCCounts;
    return c;
}

// The calibration the option would load on this root: the settings'
// serials name the calibration files (the emulated modules' SROM tables
// carry no values the files lack). Without a settings file, the loaders'
// defaults. Reports nothing: the option reports its own loading.
TCalibrationRecords LoadInstrumentCalibration(const Paths& paths, Platform platformKind,
                                              const Clock& clock);
// The loaders' defaults: the instrument without calibration files.
TCalibrationRecords DefaultInstrumentCalibration();

}  // namespace vsm::host
