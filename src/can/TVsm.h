#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "can/ResultBlock.h"
#include "can/TCAN.h"
#include "can/VsmAdcBuffer.h"
#include "can/VsmMotorLink.h"
#include "can/VsmParameters.h"
#include "canlib/ICanLibrary.h"
#include "config/calibration/CalibrationRecords.h"
#include "core/Platform.h"
#include "platform/Delay.h"

namespace vsm {

struct TSystemData;

// Everything TVsm uses; the references must outlive it.
struct TVsmInputs {
    TCAN& can;                  // SDO access, result block, SROM and emergency texts
    can::ICanLibrary& library;  // node registration and PDO set-up
    DelayContext delay;         // the option's clock (and host loop)
    TSystemData& systemData;    // VsmCrossover, AdcFirmware, PDO and flux-jump flags
    TCalibrationRecords& calibration;
    const std::atomic<int>& simulationFlags;
    Platform platformKind = Platform::Unknown;
    IVsmMotorLink& motor;
    // Loads the VSM and preamplifier calibration from the module's SROM
    // tables (with a simulated module also the motor and coil set); 1 when
    // the preamplifier file was illegal.
    std::function<int(const std::vector<std::string>& module,
                      const std::vector<std::string>& preamp, bool simulated)>
        loadCalibration = {};
    // The module's own simulation: field (Oe) and temperature (K) from the
    // controller, and the field offset of the simulated sample position.
    std::function<double()> field = {};
    std::function<double()> temperature = {};
    std::function<double()> fieldOffset = {};
    std::uint32_t simulationSeed = 1;
};

// The VSM detection module: its parameter table and typed access, bring-up in
// step with the motor, gain, frequency, coil thermometer, and its result
// block by SDO or by PDOs, scaled to volts at the coil. With the module
// simulated the parameter cache is the module and blocks are synthesized.
//
// Threads: Initialize, Finalize, SetGain, SetOscillation, SetupTherm and
// EnablePDOs on the host thread; ReadSDO/ReadResults on the measurement
// thread; CacheParameter on the library's thread. The cache is locked.
class TVsm final : public IVsmParameterCache {
  public:
    // Results besides the library's codes.
    static constexpr int kOk = 0, kNotInTable = 3, kNoCard = 6;
    static constexpr int kShortBlock = 7;  // the block came back shorter than 61 bytes

    explicit TVsm(TVsmInputs inputs);
    ~TVsm() override;
    TVsm(const TVsm&) = delete;
    TVsm& operator=(const TVsm&) = delete;

    std::string ModuleName = "VSM";
    std::string DeviceName;
    std::string HardwareVersion = "unknown";
    std::string SoftwareVersion = "unknown";
    std::vector<std::string> SromDataModule;
    std::vector<std::string> SromDataPreamp;
    std::vector<std::string> EmergencyDescription;

    int SendSDO(int param, double value);
    int ReadSDO(int param, double& value);
    int ReadSDO(int param, int& value);
    int ReadSDO(int param, std::string& text);
    // The SDO path's block (param 17 only, else 3).
    int ReadSDO(int param, TVsmResults& results);
    // The ADC extremes (param 25 only, else 3).
    int ReadSDO(int param, TVsmAdcBuffer& buffer);
    // The PDO path: 0, or 1 when no new block was waiting (the record then
    // holds the previous values).
    int ReadResults(TVsmResults& results);

    int Initialize(int canId);
    int Finalize(bool isReset);
    int SetGain(int gain, bool& newGain);
    int SetOscillation(double frequency);
    int SetupTherm();
    int EnablePDOs(bool enable);

    double Cached(int param) const;
    int CanId() const { return canId_; }

    // IVsmParameterCache (library thread).
    void CacheParameter(int number, double value) override;

  private:
    bool Simulated() const;
    bool NoCard() const;
    void SetCache(int param, double value);
    int Transfer(int param, bool write, std::array<std::uint8_t, 256>& data, std::uint16_t& length);
    int ReadRaw(int param, std::array<std::uint8_t, 256>& data, std::uint16_t& length);
    int Fail(const std::string& suffix, int code);
    void ScaleBlock(const TVsmResults& raw, bool sdoPath);
    void FillFromCache(TVsmResults& r, bool sdoPath) const;
    double Fold(double count) const;
    void SimulateBlock();
    void ClearResultCache();

    TVsmInputs in_;
    int canId_ = 8;
    mutable std::mutex cacheMutex_;
    std::array<double, VsmParam::CacheSize> cache_{};
    std::mt19937 random_;
};

}  // namespace vsm
