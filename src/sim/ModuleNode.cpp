/*
 * Builds the object dictionary that every module serves on top of its CANopen node, and keeps the
 * state behind it: a bounded queue of emergency records, the numbers of acknowledged texts, a
 * reset count and the SROM selection. The constructor registers the identity, emergency and SROM
 * objects in turn, with hooks that capture this. It then sets the heartbeat and injects the
 * configured SDO and PDO faults. The SROM hooks share sromDevice_, sromEntry_, sromReadyAt_ and
 * bootTime_, and OnBoot clears the selection, so the master must choose a device again after each
 * boot. The public getters and SendEmergency take Guard() before they touch that state.
 */
#include "sim/ModuleNode.h"

#include <algorithm>

namespace vsm::sim {

ModuleNode::ModuleNode(ModuleNodeConfig config)
    : CanOpenNode(config.nodeId), config_(std::move(config)) {
    AddIdentity();
    AddEmergencyObjects();
    AddSromService();
    Od().AddValue(0x2000, 0, DataType::U8, Access::ReadOnly, 0u);  // boot state: running
    Od().AddValue(0x5FFF, 1, DataType::U32, Access::ReadWrite, 0u);
    Od().OnWrite(0x5FFF, 1, [this](std::span<const std::uint8_t> v) {
        // The value is read as a 32-bit number at offset 0. Any other value is just stored; only
        // kResetCommand schedules the count, OnResetApplication and Boot, and it does so through
        // AfterAnswer rather than inside the hook.
        if (can::GetU32(v, 0) == kResetCommand)
            AfterAnswer([this] {
                ++resets_;
                OnResetApplication();
                Boot();
            });
        // Returning None lets ObjectDictionary::Write store the written value, so 0x5FFF/1 keeps
        // the last command written.
        return SdoAbort::None;
    });
    Od().Set(0x1017, 0, config_.heartbeatMs);
    for (const SdoFault& f : config_.sdoFaults) InjectSdoFault(f);
    for (const PdoFault& f : config_.pdoFaults) InjectPdoFault(f);
}

ModuleNode::~ModuleNode() {
    Detach();
}

void ModuleNode::AddIdentity() {
    const ModuleIdentity& id = config_.identity;
    // Set, unlike Add, throws std::out_of_range when the entry does not exist yet, so these
    // objects must already be in the dictionary.
    Od().Set(0x1000, 0, id.deviceType);
    Od().AddString(0x1008, 0, id.deviceName);
    Od().AddString(0x1009, 0, id.hardwareVersion);
    Od().AddString(0x100A, 0, id.softwareVersion);
    Od().Set(0x1018, 1, id.vendorId);
    Od().Set(0x1018, 2, id.productCode);
    Od().Set(0x1018, 3, id.revision);
    Od().Set(0x1018, 4, id.serialNumber);
}

void ModuleNode::AddEmergencyObjects() {
    Od().AddValue(0x2003, 0, DataType::U8, Access::ReadOnly, 0u);
    Od().OnRead(0x2003, 0, [this](Bytes& v) {
        // The count is capped at 255 to fit U8; for example, 300 pending records would read as
        // 255.
        v = {static_cast<std::uint8_t>(std::min<std::size_t>(records_.size(), 255))};
        return SdoAbort::None;
    });
    Od().Add(0x2008, 0, DataType::Domain, Access::ReadOnly);
    Od().OnRead(0x2008, 0, [this](Bytes& v) {
        // An empty queue refuses the read instead of returning an empty record.
        if (records_.empty()) return SdoAbort::NoDataAvailable;
        v.assign(records_.front().begin(), records_.front().end());
        // Each successful read consumes the oldest record, so repeated reads walk the queue in
        // arrival order.
        records_.pop_front();
        return SdoAbort::None;
    });
    // The cap is 254, not 255, because the uint8 loop below would wrap from 255 to 0 and never
    // end; texts past the 254th are dropped.
    const auto count =
        static_cast<std::uint8_t>(std::min<std::size_t>(config_.emergencyTexts.size(), 254));
    Od().AddValue(0x2004, 0, DataType::U8, Access::ReadOnly, count);
    for (std::uint8_t k = 1; k <= count; ++k) {
        Od().AddString(0x2004, k, config_.emergencyTexts[k - 1u]);
        Od().AddValue(0x2005, k, DataType::U8, Access::ReadWrite, 0u);
        // The written byte is ignored: any write appends k, and a repeated acknowledgement appends
        // it again.
        Od().OnWrite(0x2005, k, [this, k](std::span<const std::uint8_t>) {
            acknowledged_.push_back(k);
            return SdoAbort::None;
        });
    }
}

// The SROM service: the master chooses a device, waits until its table is
// loaded, then walks the entries by number until the module refuses one.
void ModuleNode::AddSromService() {
    // With a zero sromStartup this is never true; otherwise it is true until sromStartup has
    // passed since the last boot.
    auto starting = [this] { return Now() < bootTime_ + config_.sromStartup; };
    Od().AddValue(0x2050, 1, DataType::U8, Access::ReadOnly, 0u);
    Od().OnRead(0x2050, 1, [this, starting](Bytes& v) {
        if (starting()) return SdoAbort::DataNotStoredDeviceState;
        v = {static_cast<std::uint8_t>(sromDevice_)};
        return SdoAbort::None;
    });
    Od().AddValue(0x2050, 2, DataType::U8, Access::ReadWrite, 0u);
    Od().OnWrite(0x2050, 2, [this, starting](std::span<const std::uint8_t> v) {
        // CheckWrite has already required exactly one byte for a U8 object, so v[0] exists.
        if (!config_.srom.contains(v[0])) return SdoAbort::InvalidValue;
        // A module still starting takes the request but answers busy; the
        // master then polls 0x2050/1 until the module answers again.
        sromDevice_ = v[0];
        // Readiness counts the load time from the later of now and the end of startup. Boot at 0
        // with 500 ms startup and 300 ms load: a write at 100 ms gives 800 ms, a write at 1000 ms
        // gives 1300 ms.
        sromReadyAt_ = std::max(Now(), bootTime_ + config_.sromStartup) + config_.sromLoadTime;
        sromEntry_ = 0;
        // While starting, the selection is still recorded, but the write is refused, so the
        // dictionary keeps the old stored byte.
        return starting() ? SdoAbort::DataNotStoredDeviceState : SdoAbort::None;
    });
    Od().AddValue(0x2050, 3, DataType::U8, Access::ReadOnly, 1u);
    Od().OnRead(0x2050, 3, [this, starting](Bytes& v) {
        if (starting()) return SdoAbort::DataNotStoredDeviceState;
        // 1 means either still loading or no device chosen yet.
        v = {static_cast<std::uint8_t>(SromReady() ? 0 : 1)};
        return SdoAbort::None;
    });
    Od().AddValue(0x2051, 1, DataType::U16, Access::ReadWrite, 0u);
    Od().OnWrite(0x2051, 1, [this](std::span<const std::uint8_t> v) {
        if (!SromReady()) return SdoAbort::DataNotStoredDeviceState;
        const std::size_t n = can::GetU16(v, 0);
        // The end of the table is told by refusing the entry past it.
        if (n >= config_.srom.at(sromDevice_).size()) return SdoAbort::NoDataAvailable;
        sromEntry_ = n;
        return SdoAbort::None;
    });
    Od().Add(0x2051, 2, DataType::VisibleString, Access::ReadOnly);
    Od().OnRead(0x2051, 2, [this](Bytes& v) {
        const SromEntry* e = CurrentEntry();
        if (e == nullptr) return SdoAbort::DataNotStoredDeviceState;
        v.assign(e->name.begin(), e->name.end());
        // The name goes out with a trailing NUL byte.
        v.push_back(0);
        return SdoAbort::None;
    });
    Od().AddValue(0x2051, 3, DataType::U8, Access::ReadOnly, 0u);
    Od().OnRead(0x2051, 3, [this](Bytes& v) {
        const SromEntry* e = CurrentEntry();
        if (e == nullptr) return SdoAbort::DataNotStoredDeviceState;
        v = {static_cast<std::uint8_t>(e->type)};
        return SdoAbort::None;
    });
    // Each of the type codes 1 to 10 gets its own sub-index; reading an entry at a sub-index other
    // than its type is refused.
    for (std::uint8_t t = 1; t <= 10; ++t) {
        Od().Add(0x2052, t, DataType::Domain, Access::ReadOnly);
        Od().OnRead(0x2052, t, [this, t](Bytes& v) {
            const SromEntry* e = CurrentEntry();
            if (e == nullptr) return SdoAbort::DataNotStoredDeviceState;
            if (e->type != t) return SdoAbort::ParameterIncompatible;
            v = e->value;
            return SdoAbort::None;
        });
    }
}

bool ModuleNode::SromReady() const {
    // All three conditions are needed: a chosen device, its load time passed, and the startup
    // window over.
    return sromDevice_ != 0 && Now() >= sromReadyAt_ && Now() >= bootTime_ + config_.sromStartup;
}

const SromEntry* ModuleNode::CurrentEntry() const {
    if (!SromReady()) return nullptr;
    const SromTable& table = config_.srom.at(sromDevice_);
    return sromEntry_ < table.size() ? &table[sromEntry_] : nullptr;
}

void ModuleNode::OnBoot() {
    // Clearing the selection here makes every SROM read refuse until a device is chosen again.
    bootTime_ = Now();
    sromDevice_ = 0;
    sromEntry_ = 0;
}

void ModuleNode::RaiseModuleEmergency(std::uint8_t number, std::array<std::uint8_t, 4> args,
                                      std::uint8_t byte3) {
    // The record is the code in bytes 0-1, the number in byte 2, then byte3 and the four argument
    // bytes.
    SendEmergency(kModuleEmergencyCode, number, {byte3, args[0], args[1], args[2], args[3]});
}

void ModuleNode::SendEmergency(std::uint16_t code, std::uint8_t errorByte,
                               std::array<std::uint8_t, 5> data) {
    auto g = Guard();
    std::array<std::uint8_t, 8> record{};
    can::PutU16(record, 0, code);
    record[2] = errorByte;
    std::copy(data.begin(), data.end(), record.begin() + 3);
    // A limit of 0 keeps no record (and must not pop an empty queue).
    if (config_.emergencyRecordLimit > 0) {
        // At the limit the oldest record is dropped to make room, so the queue keeps the newest
        // emergencyRecordLimit records.
        if (records_.size() >= config_.emergencyRecordLimit) records_.pop_front();
        records_.push_back(record);
    }
    // The base class is still called, whether or not a record was kept.
    CanOpenNode::SendEmergency(code, errorByte, data);
}

int ModuleNode::PendingEmergencies() const {
    auto g = Guard();
    return static_cast<int>(records_.size());
}

int ModuleNode::ResetCount() const {
    auto g = Guard();
    return resets_;
}

std::vector<int> ModuleNode::AcknowledgedTexts() const {
    auto g = Guard();
    return acknowledged_;
}

int ModuleNode::SelectedSromDevice() const {
    auto g = Guard();
    return sromDevice_;
}

}  // namespace vsm::sim
