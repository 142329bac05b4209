/*
 * Maps command kinds to keywords and back, names gain ranges and recognizes dialog handles. It
 * also sets up the data shared by all vibrating commands, with a copy from a source command
 * layered over the defaults.
 */
#include "sequence/SequenceCmd.h"

#include <array>

#include "core/GainRange.h"

namespace vsm {
namespace {

// Ordered by SeqCmdKind value: the keyword of kind k sits at index k - 1.
constexpr std::array<std::string_view, kSeqCmdKindCount> kKeywords = {
    "VSMCO", "VSMDF", "VSMCM", "VSMLS", "VSMMH", "VSMMT", "VSMFR"};

}  // namespace

std::optional<SeqCmdKind> SeqCmdKindFromInt(int kind) {
    if (kind < 1 || kind > kSeqCmdKindCount) return std::nullopt;
    return static_cast<SeqCmdKind>(kind);
}

std::string_view SeqCmdKeyword(SeqCmdKind kind) {
    // std::array::at throws std::out_of_range for a kind outside 1..7 instead of reading past the
    // table.
    return kKeywords.at(static_cast<std::size_t>(static_cast<int>(kind) - 1));
}

std::optional<SeqCmdKind> SeqCmdKindFromKeyword(std::string_view keyword) {
    for (std::size_t i = 0; i < kKeywords.size(); ++i)
        if (kKeywords[i] == keyword) return static_cast<SeqCmdKind>(static_cast<int>(i) + 1);
    return std::nullopt;
}

std::string_view GainRangeName(int index) {
    if (index < 0 || index >= kFixedGainRangeCount) return {};
    return kGainRangeNames[static_cast<std::size_t>(index)];
}

bool IsDialogHandle(std::int32_t handle) {
    return handle == kMeasureDialogHandle || handle == kDatafileDialogHandle ||
           handle == kCommentDialogHandle || handle == kLocateDialogHandle;
}

TVsmCmd::TVsmCmd(const SequenceDefaults& defaults, const TSequenceCmd* source) {
    // The handle is zero here; each derived constructor then sets its own class's dialog handle.
    tessalyHandle = 0;
    DataFlags = DefaultDataFlags(defaults.PlatformKind);
    MeasureCount = 1;
    Amplitude = defaults.DefaultAmplitude;
    Frequency = defaults.DefaultFrequency;
    // Runs after the defaults, so values copied from a vibrating source replace them.
    if (const auto* vsm = dynamic_cast<const TVsmCmd*>(source)) CopyVsmFields(*vsm);
}

void TVsmCmd::CopyVsmFields(const TVsmCmd& source) {
    DataFlags = source.DataFlags;
    VmapFlags = source.VmapFlags;
    VmapFile = source.VmapFile;
    MeasureCount = source.MeasureCount;
    FilterCode = source.FilterCode;
    MeasureType = source.MeasureType;
    Amplitude = source.Amplitude;
    Frequency = source.Frequency;
}

}  // namespace vsm
