/*
 * Turns every calibration record into text lines of the form "Record.field = value".
 * ListCalibration walks the records in a fixed order: VSM, preamplifier, motor, oven with its
 * heater stick, coil set, and finally the two derived lists under "Calibration". Each List helper
 * first sets the record prefix on one shared Lines writer, then adds its fields in declaration
 * order. The Lines overloads expand arrays, string lists, tables and PID sets into one line per
 * element, and all of them end in the string overload. Doubles are written with FormatGeneral and
 * integers with std::to_string.
 */
#include <string>
#include <vector>

#include "config/calibration/Calibration.h"
#include "platform/NumberFormat.h"

namespace vsm {

namespace {

// Appends to a vector it only references, so that vector must outlive the writer. The prefix
// starts empty, so an Add before any Record call would produce ".field = value".
class Lines {
  public:
    explicit Lines(std::vector<std::string>& out) : out_(out) {}

    // Replaces the prefix for every later Add until the next call. ListOven uses this to switch to
    // "HeaterStick" partway through its lines.
    void Record(std::string name) { record_ = std::move(name); }
    void Add(const std::string& field, const std::string& value) {
        // With record "MotorCalibration", Add("Kp", "2") appends "MotorCalibration.Kp = 2".
        out_.push_back(record_ + "." + field + " = " + value);
    }
    // Overload resolution picks this for double fields, so every floating value passes through
    // FormatGeneral before it reaches the string overload.
    void Add(const std::string& field, double value) { Add(field, FormatGeneral(value)); }
    void Add(const std::string& field, std::int32_t value) { Add(field, std::to_string(value)); }
    // Writes one line per gain range, indexed from 0. The five ranges give "Gain[0]" through
    // "Gain[4]", and each value goes through the double overload.
    void Add(const std::string& field, const TGainArray& values) {
        for (std::size_t i = 0; i < values.size(); ++i)
            Add(field + "[" + std::to_string(i) + "]", values[i]);
    }
    // The count line comes first, so an empty list still yields "field.Count = 0" and no element
    // lines. Elements are indexed from 0.
    void Add(const std::string& field, const std::vector<std::string>& values) {
        Add(field + ".Count", static_cast<std::int32_t>(values.size()));
        for (std::size_t i = 0; i < values.size(); ++i)
            Add(field + "[" + std::to_string(i) + "]", values[i]);
    }
    // Writes a header of the point count and both axis types, then one line per point with x and y
    // joined by ", ". Points are numbered from 1 to n, following TTableXY::P, so a table with n()
    // of 0 gives only the three header lines.
    void Add(const std::string& field, const TTableXY& t) {
        Add(field + ".n", t.n());
        Add(field + ".XType", t.XType());
        Add(field + ".YType", t.YType());
        for (int i = 1; i <= t.n(); ++i)
            Add(field + ".P[" + std::to_string(i) + "]",
                FormatGeneral(t.P(i).x) + ", " + FormatGeneral(t.P(i).y));
    }
    // Writes nine lines per set, for example "CoilCalibration.FastSettlePID.NearKp = …".
    void Add(const std::string& field, const TTempPIDParams& p) {
        Add(field + ".BankHandle", p.BankHandle);
        Add(field + ".NearKp", p.NearKp);
        Add(field + ".NearTi", p.NearTi);
        Add(field + ".NearTd", p.NearTd);
        Add(field + ".RampKp", p.RampKp);
        Add(field + ".RampTi", p.RampTi);
        Add(field + ".RampTd", p.RampTd);
        Add(field + ".MaxIe", p.MaxIe);
        Add(field + ".BrakeTime", p.BrakeTime);
    }

  private:
    std::vector<std::string>& out_;
    std::string record_;
};

// Each TGainArray field expands to five indexed lines, so this record yields far more lines than
// it has fields.
void ListVsm(Lines& l, const TVsmCalibration& v) {
    l.Record("VsmCalibration");
    l.Add("DeviceName", v.DeviceName);
    l.Add("PartNumber", v.PartNumber);
    l.Add("SerialNumber", v.SerialNumber);
    l.Add("CalibrationFrequency", v.CalibrationFrequency);
    l.Add("SystemGain", v.SystemGain);
    l.Add("SystemRoll", v.SystemRoll);
    l.Add("SystemDelay", v.SystemDelay);
    l.Add("SystemGain_ch2", v.SystemGain_ch2);
    l.Add("SystemRoll_ch2", v.SystemRoll_ch2);
    l.Add("SystemDelay_ch2", v.SystemDelay_ch2);
    l.Add("sAllowedFrequencies", v.sAllowedFrequencies);
    l.Add("DefaultFrequency", v.DefaultFrequency);
    l.Add("RerangeTimeout", v.RerangeTimeout);
    l.Add("Gain", v.Gain);
    l.Add("Phase", v.Phase);
    l.Add("Delay", v.Delay);
    l.Add("Roll", v.Roll);
    l.Add("Gain_ch2", v.Gain_ch2);
    l.Add("Phase_ch2", v.Phase_ch2);
    l.Add("Delay_ch2", v.Delay_ch2);
    l.Add("Roll_ch2", v.Roll_ch2);
    l.Add("XPhaseM", v.XPhaseM);
    l.Add("XPhaseB", v.XPhaseB);
    l.Add("MaxGain", v.MaxGain);
    l.Add("MaxADCVoltage", v.MaxADCVoltage);
    l.Add("MaxADCCounts", v.MaxADCCounts);
    l.Add("MidADCCounts", v.MidADCCounts);
    l.Add("ThermMaxMicroVolts", v.ThermMaxMicroVolts);
    l.Add("ThermMinMicroVolts", v.ThermMinMicroVolts);
    l.Add("ThermMaxMicroAmps", v.ThermMaxMicroAmps);
}

// Unlike the VSM record, these are single values per channel and not per-range arrays.
void ListPreamp(Lines& l, const TPreampCalibration& p) {
    l.Record("PreampCalibration");
    l.Add("DeviceName", p.DeviceName);
    l.Add("PartNumber", p.PartNumber);
    l.Add("SerialNumber", p.SerialNumber);
    l.Add("CalibrationFrequency", p.CalibrationFrequency);
    l.Add("Gain", p.Gain);
    l.Add("Roll", p.Roll);
    l.Add("Delay", p.Delay);
    l.Add("Gain_ch2", p.Gain_ch2);
    l.Add("Roll_ch2", p.Roll_ch2);
    l.Add("Delay_ch2", p.Delay_ch2);
}

// The head's identity and current limit share the "MotorCalibration" prefix and are told apart
// only by their "Head" suffix.
void ListMotor(Lines& l, const TMotorCalibration& m) {
    l.Record("MotorCalibration");
    l.Add("DeviceName", m.DeviceName);
    l.Add("PartNumber", m.PartNumber);
    l.Add("SerialNumber", m.SerialNumber);
    l.Add("CalibrationFrequency", m.CalibrationFrequency);
    l.Add("CurrentLimit", m.CurrentLimit);
    l.Add("DeviceNameHead", m.DeviceNameHead);
    l.Add("PartNumberHead", m.PartNumberHead);
    l.Add("SerialNumberHead", m.SerialNumberHead);
    l.Add("CalibrationFrequencyHead", m.CalibrationFrequencyHead);
    l.Add("CurrentLimitHead", m.CurrentLimitHead);
    l.Add("CurrentAC", m.CurrentAC);
    l.Add("MinTravel", m.MinTravel);
    l.Add("MaxTravel", m.MaxTravel);
    l.Add("MinPosition", m.MinPosition);
    l.Add("MaxPosition", m.MaxPosition);
    l.Add("MinVelocity", m.MinVelocity);
    l.Add("MaxVelocity", m.MaxVelocity);
    l.Add("MaxAcceleration", m.MaxAcceleration);
    l.Add("ScanVelocity", m.ScanVelocity);
    l.Add("ScanAmplitude", m.ScanAmplitude);
    l.Add("ScanFrequency", m.ScanFrequency);
    l.Add("ScanCycles", m.ScanCycles);
    l.Add("ScanRange", m.ScanRange);
    l.Add("MaxFollowError", m.MaxFollowError);
    l.Add("MinFollowError", m.MinFollowError);
    l.Add("EnableFollowError", m.EnableFollowError);
    l.Add("ScanDown", m.ScanDown);
    l.Add("TouchdownVelocity", m.TouchdownVelocity);
    l.Add("TouchdownOffset", m.TouchdownOffset);
    l.Add("TouchdownSlowVelocity", m.TouchdownSlowVelocity);
    l.Add("TouchdownAmplitude", m.TouchdownAmplitude);
    l.Add("TouchdownFrequency", m.TouchdownFrequency);
    l.Add("TouchdownCurrentLimit", m.TouchdownCurrentLimit);
    l.Add("HomeVelocity", m.HomeVelocity);
    l.Add("HomeAmplitude", m.HomeAmplitude);
    l.Add("HomeFrequency", m.HomeFrequency);
    l.Add("HomeCurrentLimit", m.HomeCurrentLimit);
    l.Add("MoveVelocity", m.MoveVelocity);
    l.Add("MinAmplitude", m.MinAmplitude);
    l.Add("MaxAmplitude", m.MaxAmplitude);
    l.Add("MinFrequency", m.MinFrequency);
    l.Add("MaxFrequency", m.MaxFrequency);
    l.Add("MinFrequencyHead", m.MinFrequencyHead);
    l.Add("MaxFrequencyHead", m.MaxFrequencyHead);
    l.Add("MeasureAmplitude", m.MeasureAmplitude);
    l.Add("MeasureFrequency", m.MeasureFrequency);
    l.Add("MeasureCurrentLimit", m.MeasureCurrentLimit);
    l.Add("Resonance", m.Resonance);
    l.Add("MassArmature", m.MassArmature);
    l.Add("MassMagnet", m.MassMagnet);
    l.Add("ForceCoeff", m.ForceCoeff);
    l.Add("Kp", m.Kp);
    l.Add("Td", m.Td);
    l.Add("Ti", m.Ti);
    l.Add("Gamma", m.Gamma);
    l.Add("ILimit", m.ILimit);
    l.Add("ShutdownTime", m.ShutdownTime);
    l.Add("SinkShutdownTemperature", m.SinkShutdownTemperature);
    l.Add("BoardShutdownTemperature", m.BoardShutdownTemperature);
    l.Add("ShutdownTemperatureDelay", m.ShutdownTemperatureDelay);
    l.Add("LowestPressure", m.LowestPressure);
    l.Add("CutoffPressure", m.CutoffPressure);
    l.Add("EncoderAlarm", m.EncoderAlarm);
    l.Add("LinearMode", m.LinearMode);
}

// After the oven's four identity fields, the prefix switches to "HeaterStick", so the three heater
// positions appear as a record of their own.
void ListOven(Lines& l, const TOvenCalibration& o, const THeaterStick& h) {
    l.Record("OvenCalibration");
    l.Add("DeviceName", o.DeviceName);
    l.Add("PartNumber", o.PartNumber);
    l.Add("SerialNumber", o.SerialNumber);
    l.Add("CalibrationFrequency", o.CalibrationFrequency);
    l.Record("HeaterStick");
    l.Add("HeaterBottom", h.HeaterBottom);
    l.Add("HeaterCenter", h.HeaterCenter);
    l.Add("HeaterTop", h.HeaterTop);
}

// The four korrCal texts come before the four korr tables. Each table expands through the TTableXY
// overload and each PID set through the TTempPIDParams overload.
void ListCoil(Lines& l, const TCoilCalibration& c) {
    l.Record("CoilCalibration");
    l.Add("DeviceName", c.DeviceName);
    l.Add("PartNumber", c.PartNumber);
    l.Add("SerialNumber", c.SerialNumber);
    l.Add("CalibrationFrequency", c.CalibrationFrequency);
    l.Add("Delay", c.Delay);
    l.Add("Delay_ch2", c.Delay_ch2);
    l.Add("ThermCal", c.ThermCal);
    l.Add("MRCal", c.MRCal);
    l.Add("UserTempIx", c.UserTempIx);
    l.Add("UserTemp", c.UserTemp);
    l.Add("AmplitudeCal", c.AmplitudeCal);
    l.Add("MomentCalFactor", c.MomentCalFactor);
    l.Add("MomentCalFactor_ch2", c.MomentCalFactor_ch2);
    l.Add("CoilCenter", c.CoilCenter);
    l.Add("SampleOffset", c.SampleOffset);
    l.Add("Shrinkage", c.Shrinkage);
    l.Add("ImageMean", c.ImageMean);
    l.Add("ImageRatio", c.ImageRatio);
    l.Add("ImageRRR", c.ImageRRR);
    l.Add("CoilID", c.CoilID);
    l.Add("CoilOD", c.CoilOD);
    l.Add("CoilWidth", c.CoilWidth);
    l.Add("CoilCC", c.CoilCC);
    l.Add("AmplitudeCorrection", c.AmplitudeCorrection);
    l.Add("ScanFitParam", c.ScanFitParam);
    l.Add("korrCalM1", c.korrCalM1);
    l.Add("korrCalTheta1", c.korrCalTheta1);
    l.Add("korrCalM2", c.korrCalM2);
    l.Add("korrCalTheta2", c.korrCalTheta2);
    l.Add("korrM1", c.korrM1);
    l.Add("korrTheta1", c.korrTheta1);
    l.Add("korrM2", c.korrM2);
    l.Add("korrTheta2", c.korrTheta2);
    l.Add("FastSettlePID", c.FastSettlePID);
    l.Add("NoOvershootPID", c.NoOvershootPID);
    l.Add("LTFastSettlePID", c.LTFastSettlePID);
    l.Add("LTNoOvershootPID", c.LTNoOvershootPID);
    l.Add("AngleSense", c.AngleSense);
}

}  // namespace

// Returns a new vector each call. The line order is fixed, so two listings of the same records
// line up entry by entry. The derived lists come last under "Calibration", for example
// "Calibration.RangeNames.Count = 5".
std::vector<std::string> ListCalibration(const TCalibrationRecords& cal) {
    std::vector<std::string> out;
    Lines l(out);
    ListVsm(l, cal.Vsm);
    ListPreamp(l, cal.Preamp);
    ListMotor(l, cal.Motor);
    ListOven(l, cal.Oven, cal.HeaterStick);
    ListCoil(l, cal.Coil);
    l.Record("Calibration");
    l.Add("RangeNames", cal.RangeNames);
    l.Add("AllowedFrequencies", cal.AllowedFrequencies);
    return out;
}

}  // namespace vsm
