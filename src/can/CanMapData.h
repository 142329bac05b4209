#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "config/SystemSettings.h"
#include "controller/ControllerSeams.h"

namespace vsm {

class ISdoAccess;
class StatusSink;

// The data-map channels: each mapped channel's object read over SDO and
// decoded by its type, and merged into the controller's "GETDAT?" reply.
// Any thread.
class CanMapData final : public IMapDataMerge {
  public:
    static constexpr int kTypeStr = 9, kTypeHex = 10;
    static constexpr std::int64_t kAllChannels = (std::int64_t{1} << 30) - 1;
    // MergeCanMapData: the controller's reply has no usable mask; it is kept.
    static constexpr int kUnusableReply = 1;

    using MapSets = std::array<std::array<TDataMap, DataMapChannels>, DataMapSets>;

    // Starts with the maps of `systemData`; later changes arrive through
    // UpdateDataMaps.
    CanMapData(ISdoAccess& sdo, const TSystemData& systemData, StatusSink& status);

    // Host thread, after the settings or a data map were read: the readers
    // go on with the maps they hold and take the new ones at their next call.
    void UpdateDataMaps(const TSystemData& systemData);

    // The channels of set 0 (interactive) or 1 named in `mask` (bit n - 1 is
    // channel n); a channel not mapped or not read stays empty.
    int GetCanMapData(bool interactive, std::uint32_t mask, std::array<std::string, 30>& fields);
    // Every channel of set 0 as ",f1,...,f30"; text channels give an empty
    // item.
    int GetCanMapData(std::string& reply);
    // Fills the controller's data reply (items separated by commas or blanks)
    // with the CAN values; they win where both have one, and the mask is
    // rebuilt. kUnusableReply, with the reply untouched, when its mask does not
    // read as a set of the 30 channels.
    static int MergeCanMapData(const std::string& canReply, std::string& controllerReply);
    void MergeCanMapData(std::string& reply) override;

  private:
    static std::string DecodeMapValue(int type, std::span<const std::uint8_t> data);

    std::shared_ptr<const MapSets> Maps() const;
    int Fetch(const MapSets& maps, bool interactive, std::uint32_t mask,
              std::array<std::string, 30>& fields);

    ISdoAccess& sdo_;
    StatusSink& status_;
    // Replaced whole, never changed in place: a reader keeps a consistent set.
    mutable std::mutex mapsMutex_;
    std::shared_ptr<const MapSets> maps_;
};

}  // namespace vsm
