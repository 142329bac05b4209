#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "controller/ControllerSeams.h"

namespace vsm {

class ISdoAccess;
struct TSystemData;

// The data-map channels: each mapped channel's object read over SDO and
// decoded by its type, and merged into the controller's "GETDAT?" reply.
// Any thread.
class CanMapData final : public IMapDataMerge {
  public:
    CanMapData(ISdoAccess& sdo, const TSystemData& systemData)
        : sdo_(sdo), systemData_(systemData) {}

    // The channels of set 0 (interactive) or 1 named in `mask` (bit n - 1 is
    // channel n); a channel not mapped or not read stays empty.
    int GetCanMapData(bool interactive, std::uint32_t mask, std::array<std::string, 30>& fields);
    // Every channel of set 0 as ",f1,...,f30".
    int GetCanMapData(std::string& reply);
    // Fills the controller's reply with the CAN values; they win where both
    // have one, and the mask is rebuilt.
    static int MergeCanMapData(const std::string& canReply, std::string& controllerReply);
    void MergeCanMapData(std::string& reply) override;

  private:
    static std::string DecodeMapValue(int type, std::span<const std::uint8_t> data);

    ISdoAccess& sdo_;
    const TSystemData& systemData_;
};

}  // namespace vsm
