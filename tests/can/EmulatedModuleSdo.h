#pragma once

// ISdoAccess straight onto an emulated module's object dictionary: the
// module's own SDO answers (refusals with their abort codes) without a master
// in between, so a piece's waits run on a manual clock with no other thread.

#include <algorithm>
#include <map>
#include <tuple>

#include "can/ISdoAccess.h"
#include "canlib/VxResult.h"
#include "sim/ModuleNode.h"

namespace vsm::test {

class EmulatedModuleSdo final : public ISdoAccess {
  public:
    explicit EmulatedModuleSdo(sim::ModuleNode& module) : module_(module) {}

    std::int16_t ReadSDO(int node, std::uint16_t index, std::uint8_t subindex,
                         std::uint16_t& length, std::array<std::uint8_t, 256>& data, bool,
                         std::uint32_t* abortCode) override {
        length = 0;
        ++accesses_[{'r', index, subindex}];
        if (node != module_.NodeId()) return NoAnswer(abortCode);
        sim::Bytes value;
        const sim::SdoAbort a = module_.WithDictionary(
            [&](sim::ObjectDictionary& od) { return od.Read(index, subindex, value); });
        if (a != sim::SdoAbort::None) return Refused(a, abortCode);
        length = static_cast<std::uint16_t>(std::min(value.size(), data.size()));
        std::copy_n(value.begin(), length, data.begin());
        return can::VxResult::Ok;
    }
    std::int16_t WriteSDO(int node, std::uint16_t index, std::uint8_t subindex,
                          std::uint16_t length, const std::uint8_t* data, bool,
                          std::uint32_t* abortCode) override {
        ++accesses_[{'w', index, subindex}];
        if (node != module_.NodeId()) return NoAnswer(abortCode);
        const sim::SdoAbort a = module_.WithDictionary([&](sim::ObjectDictionary& od) {
            return od.Write(index, subindex, std::span(data, length));
        });
        return a == sim::SdoAbort::None ? can::VxResult::Ok : Refused(a, abortCode);
    }

    // How many reads ('r') or writes ('w') of the object were made.
    int Accesses(char kind, std::uint16_t index, std::uint8_t sub) const {
        auto it = accesses_.find({kind, index, sub});
        return it == accesses_.end() ? 0 : it->second;
    }

  private:
    static std::int16_t Refused(sim::SdoAbort a, std::uint32_t* abortCode) {
        if (abortCode) *abortCode = static_cast<std::uint32_t>(a);
        return can::VxResult::SdoAborted;
    }
    static std::int16_t NoAnswer(std::uint32_t* abortCode) {
        if (abortCode) *abortCode = static_cast<std::uint32_t>(sim::SdoAbort::Timeout);
        return can::VxResult::SdoFailed;
    }

    sim::ModuleNode& module_;
    std::map<std::tuple<char, std::uint16_t, std::uint8_t>, int> accesses_;
};

}  // namespace vsm::test
