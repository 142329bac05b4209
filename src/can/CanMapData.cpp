/*
 * Reads the CAN channels of a data map over SDO, turns each payload into text by its type, and
 * merges those values into the controller's data reply. The map sets sit in a shared pointer
 * behind a mutex: UpdateDataMaps swaps in a new copy, and each reader takes its own snapshot
 * through Maps(), so a read in progress keeps one consistent set. Fetch does the per-channel work
 * for both GetCanMapData forms. The instance MergeCanMapData builds a CAN reply from set 0 and
 * hands it to the static merge, which rewrites the controller's reply with a rebuilt mask.
 */
#include "can/CanMapData.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "can/CanBytes.h"
#include "can/CanStatus.h"
#include "can/ISdoAccess.h"
#include "config/SystemSettings.h"
#include "controller/ReplyParsing.h"
#include "core/NoValue.h"
#include "platform/CommaText.h"
#include "platform/NumberFormat.h"
#include "platform/StatusSink.h"

namespace vsm {

CanMapData::CanMapData(ISdoAccess& sdo, const TSystemData& systemData, StatusSink& status)
    : sdo_(sdo), status_(status) {
    UpdateDataMaps(systemData);
}

void CanMapData::UpdateDataMaps(const TSystemData& systemData) {
    // The copy is made before the lock is taken, so the lock guards only the pointer swap.
    auto maps = std::make_shared<const MapSets>(systemData.DataMap);
    std::lock_guard lock(mapsMutex_);
    maps_ = std::move(maps);
}

std::shared_ptr<const CanMapData::MapSets> CanMapData::Maps() const {
    std::lock_guard lock(mapsMutex_);
    // Returns a copy of the shared pointer, which keeps that snapshot alive for the caller even if
    // UpdateDataMaps replaces it meanwhile.
    return maps_;
}

std::string CanMapData::DecodeMapValue(int type, std::span<const std::uint8_t> d) {
    const std::size_t length = d.size();
    auto hexText = [&] {
        std::string s = "'";
        char b[3];
        for (std::uint8_t byte : d) {
            // Two hex digits plus the terminator fill the three-byte buffer exactly; byte 0x0A
            // gives "0A".
            std::snprintf(b, sizeof b, "%02X", byte);
            s += b;
        }
        return s + "'";
    };
    // Each type accepts only certain payload lengths; any other length, and any unknown type,
    // gives an empty item rather than a guess.
    switch (type) {
        case 1:
        case 2:
        case 3:  // "S" types decode unsigned, as the modules have always been read
            if (length == 1) return FormatGeneral(d[0], 15);
            if (length == 2) return FormatGeneral(GetU16(d, 0), 15);
            if (length == 4) return FormatGeneral(GetU32(d, 0), 15);
            return "";
        case 4:
        case 5:
        case 6:  // and "U" types signed
            // The bytes are read back as two's complement, so 0xFF gives -1 here but 255 under
            // types 1 to 3.
            if (length == 1) return FormatGeneral(static_cast<std::int8_t>(d[0]), 15);
            if (length == 2) return FormatGeneral(static_cast<std::int16_t>(GetU16(d, 0)), 15);
            if (length == 4) return FormatGeneral(static_cast<std::int32_t>(GetU32(d, 0)), 15);
            return "";
        case 7:
        case 8:
            if (length == 4) return FormatGeneral(GetF32(d, 0), 15);
            if (length == 8) return FormatGeneral(GetF64(d, 0), 15);
            return "";
        case kTypeStr:
            // Text and hex payloads longer than 244 bytes give an empty item.
            if (length > 244) return "";
            return "'" + std::string(reinterpret_cast<const char*>(d.data()), length) + "'";
        case kTypeHex:
            if (length > 244) return "";
            return hexText();
        default:
            return "";
    }
}

int CanMapData::GetCanMapData(bool interactive, std::uint32_t mask,
                              std::array<std::string, 30>& fields) {
    return Fetch(*Maps(), interactive, mask, fields);
}

int CanMapData::Fetch(const MapSets& maps, bool interactive, std::uint32_t mask,
                      std::array<std::string, 30>& fields) {
    for (auto& f : fields) f.clear();
    const auto& set = maps[interactive ? 0 : 1];
    // Channels count from 1, while the array elements and mask bits count from 0: channel 3 is
    // element 2 and bit 2 (value 4).
    for (int n = 1; n <= DataMapChannels; ++n) {
        const TDataMap& ch = set[static_cast<std::size_t>(n - 1)];
        // Unmapped channels (node 0 or below) and channels not in the mask are skipped and keep
        // their cleared field.
        if (ch.Node <= 0 || !(mask & (1u << (n - 1)))) continue;
        std::array<std::uint8_t, 256> buf{};
        std::uint16_t length = 0;
        // A failed SDO read leaves that field empty and moves on to the next channel.
        if (sdo_.ReadSDO(ch.Node, static_cast<std::uint16_t>(ch.Index),
                         static_cast<std::uint8_t>(ch.SubIndex), length, buf) != 0)
            continue;
        fields[static_cast<std::size_t>(n - 1)] =
            DecodeMapValue(ch.DataType, std::span(buf.data(), length));
    }
    return 0;
}

int CanMapData::GetCanMapData(std::string& reply) {
    // Text channels stay out of the merged reply: their bytes may hold commas
    // and are no number anyway.
    const auto maps = Maps();
    std::uint32_t numeric = 0;
    // Sets a bit for every set-0 channel whose type is neither text nor hex; unmapped channels get
    // a bit too and are dropped later in Fetch. With channels 1 and 2 numeric and channel 3 text,
    // the low bits read 011.
    for (int n = 1; n <= DataMapChannels; ++n) {
        const int type = (*maps)[0][static_cast<std::size_t>(n - 1)].DataType;
        if (type != kTypeStr && type != kTypeHex) numeric |= 1u << (n - 1);
    }
    std::array<std::string, 30> fields;
    Fetch(*maps, true, numeric, fields);
    // Slot 0 stays empty so the controller's time is kept.
    reply.clear();
    // Each of the 30 fields gets a leading comma, so the reply always holds 30 commas and its item
    // 0, before the first comma, is empty.
    for (const std::string& f : fields) reply += "," + f;
    return 0;
}

int CanMapData::MergeCanMapData(const std::string& canReply, std::string& controllerReply) {
    // The mask decides which items are which; a reply whose mask does not read
    // as one of the 30 channels is left as it came, not guessed at.
    const auto items = SplitCommaText(BeforeSemicolon(controllerReply));
    // The range check accepts 0 up to kAllChannels, whose 30 low bits are all set.
    const auto mask = items.empty() ? std::nullopt : ParseInt(Trim(items[0]));
    if (!mask || *mask < 0 || *mask > kAllChannels) return kUnusableReply;
    TFields ctl;
    ParseDataReply(controllerReply, ctl, 30);

    // Item k of the CAN reply lands in slot k. Items that are not numbers, or are not finite, stay
    // NO_VALUE and so never override the controller's value.
    std::array<double, 31> can;
    can.fill(NO_VALUE);
    const auto canItems = SplitCommaText(BeforeSemicolon(canReply));
    for (std::size_t k = 0; k < canItems.size() && k < can.size(); ++k)
        if (auto v = ParseDouble(Trim(canItems[k])); v && std::isfinite(*v)) can[k] = *v;

    // CAN values win wherever they have one. The mask is then rebuilt from the slots that now hold
    // a value, bit k - 1 for slot k: controller values in slots 1 and 2 plus a CAN value in slot 5
    // give 1 + 2 + 16 = 19.
    for (std::size_t k = 0; k < 31; ++k)
        if (can[k] != NO_VALUE) ctl[k] = can[k];
    std::uint32_t newMask = 0;
    for (int k = 1; k <= 30; ++k)
        if (ctl[static_cast<std::size_t>(k)] != NO_VALUE) newMask |= 1u << (k - 1);
    // Slot 0 is always written, even when it holds NO_VALUE; slots 1 to 30 are written only when
    // they hold a value, so the item count matches the mask's bits.
    std::string out = std::to_string(newMask) + "," + FormatGeneral(ctl[0], 15);
    for (std::size_t k = 1; k < 31; ++k)
        if (ctl[k] != NO_VALUE) out += "," + FormatGeneral(ctl[k], 15);
    controllerReply = out;
    return 0;
}

void CanMapData::MergeCanMapData(std::string& reply) {
    bool any = false;
    const auto maps = Maps();  // held: the loop must not outlive the snapshot
    // With no mapped channel in set 0, the reply is left as it is and no SDO read is made.
    for (const TDataMap& ch : (*maps)[0]) any = any || ch.Node > 0;
    if (!any) return;
    std::string canReply;
    GetCanMapData(canReply);
    // An empty reply is the controller's silence, reported where it is sent.
    if (MergeCanMapData(canReply, reply) != 0 && !Trim(BeforeSemicolon(reply)).empty())
        ShowCanStatus(status_, StatusLevel::LogOnly,
                      "Mapped CAN data not merged: the controller's data reply \"" + reply +
                          "\" has no usable item mask");
}

}  // namespace vsm
