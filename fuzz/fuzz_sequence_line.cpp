// Sequence lines through the option's parse path: a command of the kind the
// first byte picks reads the rest as its parameters, is written back as a
// file line and an editor text, read again from its own line, and copied into
// a command of every kind.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "option/OptionCommands.h"
#include "option/OptionContext.h"
#include "sequence/SequenceCmd.h"

namespace {

// The option reports a malformed line as the entry point's failure.
int ParseLine(vsm::OptionCommands& commands, int kind, std::int32_t handle,
              const std::string& params) {
    try {
        return commands.Parse(kind, handle, params);
    } catch (const vsm::SeqCmdError&) {
        return 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vsm;
    if (size < 1) return 0;
    const int kind = 1 + data[0] % kSeqCmdKindCount;
    OptionContext ctx;
    ctx.platformKind = static_cast<Platform>(1 + (data[0] / kSeqCmdKindCount) % 3);
    ctx.ShowLocateButton = (data[0] & 0x80) != 0;
    OptionCommands commands(ctx);
    commands.CreateDialogCommands();

    const std::int32_t handle = commands.CreateCommand(kind, 0);
    const std::string params(fuzz::AsText(data + 1, size - 1));
    ParseLine(commands, kind, handle, params);
    const std::string line = commands.FileString(kind, handle).value();
    commands.EditorString(kind, handle).value();

    // Its own line, without the keyword and the blank after it, reads back.
    const std::string keyword(SeqCmdKeyword(static_cast<SeqCmdKind>(kind)));
    if (line.rfind(keyword + " ", 0) != 0) __builtin_trap();
    const std::int32_t back = commands.CreateCommand(kind, 0);
    ParseLine(commands, kind, back, line.substr(keyword.size() + 1));
    commands.FileString(kind, back).value();

    for (int other = 1; other <= kSeqCmdKindCount; ++other) {
        const std::int32_t copy = commands.CreateCommand(other, handle);
        commands.EditorString(other, copy).value();
        commands.Destroy(copy);
    }
    commands.DestroyAll();
    return 0;
}
