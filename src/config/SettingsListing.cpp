/*
 * Flattens the settings into "name = value" text lines. A small collector has Add overloads that
 * turn each field type into text. ListSystemSettings walks the fields in a fixed order and hands
 * all the lines back once at the end.
 */
#include "config/SettingsListing.h"

#include "platform/NumberFormat.h"

namespace vsm {

namespace {

// Collects the lines. Take moves them out, so each Lines object serves one listing.
class Lines {
  public:
    void Add(const std::string& name, const std::string& value) {
        out_.push_back(name + " = " + value);
    }
    // Without this overload a string literal would convert to bool ahead of std::string and print
    // as 1.
    void Add(const std::string& name, const char* value) { Add(name, std::string(value)); }
    // Reals go through FormatGeneral, so their text follows that formatter rather than
    // std::to_string.
    void Add(const std::string& name, double value) { Add(name, FormatGeneral(value)); }
    void Add(const std::string& name, std::int32_t value) { Add(name, std::to_string(value)); }
    // Booleans print as 1 or 0, not as true or false.
    void Add(const std::string& name, bool value) { Add(name, std::string(value ? "1" : "0")); }
    void Add(const std::string& name, const std::filesystem::path& value) {
        Add(name, value.string());
    }
    std::vector<std::string> Take() { return std::move(out_); }

  private:
    std::vector<std::string> out_;
};

// At("DataMapFile", 1) gives "DataMapFile[1]"; these indexes are 0-based.
std::string At(const char* name, std::size_t i) {
    return name + ("[" + std::to_string(i) + "]");
}

}  // namespace

std::vector<std::string> ListSystemSettings(const SystemSettings& s) {
    const TSystemData& d = s.SystemData;
    Lines l;
    l.Add("TraceMode", d.TraceMode);
    l.Add("DebugMode", d.DebugMode);
    l.Add("VsmCrossover", d.VsmCrossover);
    l.Add("MotorCrossover", d.MotorCrossover);
    l.Add("TwoAxis", d.TwoAxis);
    l.Add("AdcFirmware", d.AdcFirmware);
    l.Add("NodeVSM", d.NodeVSM);
    l.Add("NodeMOTOR", d.NodeMOTOR);
    l.Add("NodeOVEN", d.NodeOVEN);
    l.Add("NodeBENCHEX", d.NodeBENCHEX);
    l.Add("InUseForce", d.InUseForce);
    l.Add("InUseVSM", d.InUseVSM);
    l.Add("InUseMOTOR", d.InUseMOTOR);
    l.Add("InUseMOTORHEAD", d.InUseMOTORHEAD);
    l.Add("InUseOVEN", d.InUseOVEN);
    l.Add("InUseCoil", d.InUseCoil);
    l.Add("InUsePreamp", d.InUsePreamp);
    l.Add("uu_units", d.uu_units);
    l.Add("emu_to_uu", d.emu_to_uu);
    l.Add("TestMode", d.TestMode);
    l.Add("AutoReset", d.AutoReset);
    l.Add("DeltaTime", d.DeltaTime);
    l.Add("DeltaTemp", d.DeltaTemp);
    l.Add("DeltaField", d.DeltaField);
    l.Add("UsePDOs", d.UsePDOs);
    l.Add("PDOsEnabled", d.PDOsEnabled);
    l.Add("ShowDiag", d.ShowDiag);
    l.Add("FieldTimeout", d.FieldTimeout);
    l.Add("FieldTimeoutDays", d.FieldTimeoutDays);
    l.Add("EPS_Cycles", d.EPS_Cycles);
    l.Add("EPS_VentTime", d.EPS_VentTime);
    l.Add("EPS_PumpTime", d.EPS_PumpTime);
    l.Add("MotorIdleTimeout", d.MotorIdleTimeout);
    l.Add("SimPsuPdo", d.SimPsuPdo);
    // Each array is listed by its 0-based set index, with DataMapSets entries per array.
    for (std::size_t i = 0; i < DataMapSets; ++i) l.Add(At("DataMapFile", i), d.DataMapFile[i]);
    for (std::size_t i = 0; i < DataMapSets; ++i) l.Add(At("DataMapping", i), d.DataMapping[i]);
    for (std::size_t i = 0; i < DataMapSets; ++i) l.Add(At("DataMapFlags", i), d.DataMapFlags[i]);
    l.Add("MotorFault", d.MotorFault);
    l.Add("MotorEncoderAlarm", d.MotorEncoderAlarm);
    l.Add("FluxJumps", d.FluxJumps);
    l.Add("ForcRawFile", d.ForcRawFile);
    l.Add("ForcFileFormat", d.ForcFileFormat);
    l.Add("ForcDataAtSaturation", d.ForcDataAtSaturation);
    l.Add("ForcHplateActive", d.ForcHplateActive);
    l.Add("CryxTimeToVXtime", d.CryxTimeToVXtime);
    l.Add("TemperatureRedirect", d.TemperatureRedirect);
    l.Add("MinimumScanField", d.MinimumScanField);

    // The cast picks the int32 overload, so the flags print as one decimal number.
    l.Add("SimulationFlags", static_cast<std::int32_t>(s.SimulationFlags));
    l.Add("OvenType", s.OvenType);
    l.Add("OvenHeaterTest", s.OvenHeaterTest);
    l.Add("DebugPrompt", s.DebugPrompt);
    const TMotorLimits& m = s.Motor;
    l.Add("Motor.ShutdownTime", m.ShutdownTime);
    l.Add("Motor.SinkShutdownTemperature", m.SinkShutdownTemperature);
    l.Add("Motor.BoardShutdownTemperature", m.BoardShutdownTemperature);
    l.Add("Motor.ShutdownTemperatureDelay", m.ShutdownTemperatureDelay);
    l.Add("Motor.CutoffPressure", m.CutoffPressure);
    l.Add("Motor.LowestPressure", m.LowestPressure);
    l.Add("Motor.MaxFollowError", m.MaxFollowError);
    l.Add("Motor.MinFollowError", m.MinFollowError);
    l.Add("Motor.EnableFollowError", m.EnableFollowError);
    l.Add("ShowLocateButton", s.ShowLocateButton);
    l.Add("ShowDebugTab", s.ShowDebugTab);
    const TCalibrationPaths& c = s.Calibration;
    l.Add("Calibration.VsmFile", c.VsmFile);
    l.Add("Calibration.MotorFile", c.MotorFile);
    l.Add("Calibration.PreampFile", c.PreampFile);
    l.Add("Calibration.OvenFile", c.OvenFile);
    l.Add("Calibration.HeaterStickFile", c.HeaterStickFile);
    l.Add("Calibration.CoilFile", c.CoilFile);

    // Channels print 1-based: set 0, element 0 becomes "DataMap[0][1].Node".
    for (std::size_t set = 0; set < DataMapSets; ++set) {
        for (std::size_t i = 0; i < DataMapChannels; ++i) {
            const TDataMap& ch = d.DataMap[set][i];
            // A channel whose five fields are all zero or empty is left out of the listing.
            if (ch.Node == 0 && ch.Index == 0 && ch.SubIndex == 0 && ch.DataType == 0 &&
                ch.Description.empty())
                continue;
            const std::string name =
                "DataMap[" + std::to_string(set) + "][" + std::to_string(i + 1) + "].";
            l.Add(name + "Node", ch.Node);
            l.Add(name + "Index", ch.Index);
            l.Add(name + "SubIndex", ch.SubIndex);
            l.Add(name + "DataType", ch.DataType);
            l.Add(name + "Description", ch.Description);
        }
    }
    l.Add("ForcedLive", s.ForcedLive);
    l.Add("ShowDebugLog", s.ShowDebugLog);
    l.Add("LockCryxPosition", s.LockCryxPosition);
    l.Add("MvsFieldMenuId", s.MvsFieldMenuId);
    l.Add("MvsTempMenuId", s.MvsTempMenuId);
    // Take empties the collector, and the vector is returned by move.
    return l.Take();
}

}  // namespace vsm
