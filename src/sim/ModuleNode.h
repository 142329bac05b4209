#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sim/CanOpenNode.h"
#include "sim/Faults.h"
#include "sim/SromTable.h"

namespace vsm::sim {

struct ModuleIdentity {
    std::string deviceName = "Veltrix Module";
    std::string hardwareVersion = "1.0";
    std::string softwareVersion = "1.00.00";
    std::uint32_t deviceType = 0;
    std::uint32_t vendorId = 0;
    std::uint32_t productCode = 0;
    std::uint32_t revision = 0;
    std::uint32_t serialNumber = 0;
};

struct ModuleNodeConfig {
    std::uint8_t nodeId = 1;
    ModuleIdentity identity;
    // The emergency texts the module describes its emergency numbers with
    // (number k is text k).
    std::vector<std::string> emergencyTexts;
    SromTables srom;
    // After power-on the SROM service refuses (result 10) for this long.
    Duration sromStartup = Duration::zero();
    // After a device is chosen, its table is ready only after this long.
    Duration sromLoadTime = Milliseconds(300);
    std::uint16_t heartbeatMs = 0;
    std::size_t emergencyRecordLimit = 16;
    std::vector<SdoFault> sdoFaults;
    std::vector<PdoFault> pdoFaults;
};

// The objects every module of the instrument serves, on top of the CANopen
// node: identity strings, boot state, pending emergencies with their records
// and texts, the SROM table service and the reset command. Module emulators
// derive from it and add their own objects and physics.
//
//   0x1008/0 0x1009/0 0x100A/0  device name, hardware and software version
//   0x2000/0                    boot state, 0 when the application runs
//   0x2003/0                    number of pending emergency records
//   0x2004/0, /k                number of emergency texts, text k
//   0x2005/k                    written 0 by the master after reading text k
//   0x2008/0                    the oldest pending record (8 bytes), removed by the read
//   0x2050/1 /2 /3              SROM: selected device; choose a device; 1 while loading
//   0x2051/1 /2 /3              SROM: entry number; its name; its type code
//   0x2052/t                    SROM: the entry's value, read at its type code t
//   0x5FFF/1                    9966 resets the module
class ModuleNode : public CanOpenNode {
  public:
    static constexpr std::uint16_t kModuleEmergencyCode = 0xFF00;
    static constexpr std::uint32_t kResetCommand = 9966;

    explicit ModuleNode(ModuleNodeConfig config);
    ~ModuleNode() override;

    // A module emergency: code 0xFF00, its number, then byte 3 and the four
    // argument bytes 4-7 of the record.
    void RaiseModuleEmergency(std::uint8_t number, std::array<std::uint8_t, 4> args = {},
                              std::uint8_t byte3 = 0);
    // Any emergency; it is also kept as a pending record for 0x2008.
    void SendEmergency(std::uint16_t code, std::uint8_t errorByte,
                       std::array<std::uint8_t, 5> data = {}) override;

    int PendingEmergencies() const;
    int ResetCount() const;
    std::vector<int> AcknowledgedTexts() const;
    int SelectedSromDevice() const;

  protected:
    void OnBoot() override;

  private:
    void AddIdentity();
    void AddEmergencyObjects();
    void AddSromService();
    bool SromReady() const;
    const SromEntry* CurrentEntry() const;

    const ModuleNodeConfig config_;
    std::deque<std::array<std::uint8_t, 8>> records_;
    std::vector<int> acknowledged_;
    int resets_ = 0;
    Duration bootTime_{};
    int sromDevice_ = 0;
    Duration sromReadyAt_{};
    std::size_t sromEntry_ = 0;
};

}  // namespace vsm::sim
