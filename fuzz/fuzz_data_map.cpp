// Data-map files: the CAN channels written as extra data columns. The first
// byte picks the set.

#include <cstddef>
#include <cstdint>

#include "config/DataMap.h"
#include "fuzz/FuzzSupport.h"
#include "platform/MessageBoxes.h"
#include "platform/Paths.h"
#include "platform/StatusSink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vsm;
    if (size < 1) return 0;
    const Paths paths(fuzz::ScratchDir() / "root");
    // Only the lowest bit of the first byte is used, so set is 0 or 1; the other seven bits are
    // ignored.
    const int set = data[0] & 1;
    fuzz::WriteFile(paths.System() / "map.ini", fuzz::AsText(data + 1, size - 1));

    StatusSink status;
    HeadlessMessageBoxes boxes;
    TSystemData system;
    system.DataMapFile[static_cast<std::size_t>(set)] = "map.ini";
    LoadDataMap(set, system, paths, {status, boxes});
    // Every channel the load left in the chosen set must have a data type from 0 to 10; anything
    // else aborts the run as a finding.
    for (const TDataMap& channel : system.DataMap[static_cast<std::size_t>(set)])
        if (channel.DataType < 0 || channel.DataType > 10) __builtin_trap();
    return 0;
}
