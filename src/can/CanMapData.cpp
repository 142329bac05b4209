#include "can/CanMapData.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "can/CanBytes.h"
#include "can/ISdoAccess.h"
#include "config/SystemSettings.h"
#include "core/NoValue.h"
#include "platform/NumberFormat.h"

namespace vsm {

std::string CanMapData::DecodeMapValue(int type, std::span<const std::uint8_t> d) {
    const std::size_t length = d.size();
    auto hexText = [&] {
        std::string s = "'";
        char b[3];
        for (std::uint8_t byte : d) {
            std::snprintf(b, sizeof b, "%02X", byte);
            s += b;
        }
        return s + "'";
    };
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
            if (length == 1) return FormatGeneral(static_cast<std::int8_t>(d[0]), 15);
            if (length == 2) return FormatGeneral(static_cast<std::int16_t>(GetU16(d, 0)), 15);
            if (length == 4) return FormatGeneral(static_cast<std::int32_t>(GetU32(d, 0)), 15);
            return "";
        case 7:
        case 8:
            if (length == 4) return FormatGeneral(GetF32(d, 0), 15);
            if (length == 8) return FormatGeneral(GetF64(d, 0), 15);
            return "";
        case 9:
            if (length > 244) return "";
            return "'" + std::string(reinterpret_cast<const char*>(d.data()), length) + "'";
        case 10:
            if (length > 244) return "";
            return hexText();
        default:
            return "";
    }
}

int CanMapData::GetCanMapData(bool interactive, std::uint32_t mask,
                              std::array<std::string, 30>& fields) {
    for (auto& f : fields) f.clear();
    const auto& set = systemData_.DataMap[interactive ? 0 : 1];
    for (int n = 1; n <= DataMapChannels; ++n) {
        const TDataMap& ch = set[static_cast<std::size_t>(n - 1)];
        if (ch.Node <= 0 || !(mask & (1u << (n - 1)))) continue;
        std::array<std::uint8_t, 256> buf{};
        std::uint16_t length = 0;
        if (sdo_.ReadSDO(ch.Node, static_cast<std::uint16_t>(ch.Index),
                         static_cast<std::uint8_t>(ch.SubIndex), length, buf) != 0)
            continue;
        fields[static_cast<std::size_t>(n - 1)] =
            DecodeMapValue(ch.DataType, std::span(buf.data(), length));
    }
    return 0;
}

int CanMapData::GetCanMapData(std::string& reply) {
    std::array<std::string, 30> fields;
    GetCanMapData(true, 0x3FFFFFFFu, fields);
    // Slot 0 stays empty so the controller's time is kept.
    reply.clear();
    for (const std::string& f : fields) reply += "," + f;
    return 0;
}

namespace {
std::vector<std::string> SplitComma(std::string_view text) {
    std::vector<std::string> items;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t c = text.find(',', pos);
        items.emplace_back(Trim(text.substr(pos, c == std::string_view::npos ? c : c - pos)));
        if (c == std::string_view::npos) break;
        pos = c + 1;
    }
    return items;
}
}  // namespace

int CanMapData::MergeCanMapData(const std::string& canReply, std::string& controllerReply) {
    std::array<double, 31> can, ctl;
    can.fill(NO_VALUE);
    ctl.fill(NO_VALUE);
    std::string_view cr = canReply;
    cr = cr.substr(0, cr.find(';'));
    const auto canItems = SplitComma(cr);
    for (std::size_t k = 0; k < canItems.size() && k < 31; ++k)
        if (auto v = ParseDouble(canItems[k])) can[k] = *v;

    std::string_view rr = controllerReply;
    rr = rr.substr(0, rr.find(';'));
    const auto items = SplitComma(rr);
    std::uint32_t mask = 0;
    if (!items.empty())
        if (auto m = ParseDouble(items[0])) mask = static_cast<std::uint32_t>(*m);
    std::size_t next = 1;
    for (int k = 0; k <= 30; ++k) {
        if (k > 0 && !(mask & (1u << (k - 1)))) continue;
        if (next < items.size())
            if (auto v = ParseDouble(items[next])) ctl[static_cast<std::size_t>(k)] = *v;
        ++next;
    }
    for (std::size_t k = 0; k < 31; ++k)
        if (can[k] != NO_VALUE) ctl[k] = can[k];
    std::uint32_t newMask = 0;
    for (int k = 1; k <= 30; ++k)
        if (ctl[static_cast<std::size_t>(k)] != NO_VALUE) newMask |= 1u << (k - 1);
    std::string out = std::to_string(newMask) + "," + FormatGeneral(ctl[0], 15);
    for (std::size_t k = 1; k < 31; ++k)
        if (ctl[k] != NO_VALUE) out += "," + FormatGeneral(ctl[k], 15);
    controllerReply = out;
    return 0;
}

void CanMapData::MergeCanMapData(std::string& reply) {
    bool any = false;
    for (const TDataMap& ch : systemData_.DataMap[0]) any = any || ch.Node > 0;
    if (!any) return;
    std::string canReply;
    GetCanMapData(canReply);
    MergeCanMapData(canReply, reply);
}

}  // namespace vsm
