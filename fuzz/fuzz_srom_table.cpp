// The emulator's SROM table files.

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "fuzz/FuzzSupport.h"
#include "sim/SromTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const vsm::sim::SromTables tables =
            vsm::sim::ParseSromTables(vsm::fuzz::AsText(data, size));
        for (const auto& [device, table] : tables)
            for (const auto& entry : table)
                if (entry.type < 1 || entry.type > 10) __builtin_trap();
    } catch (const std::invalid_argument&) {
        // A clear error naming the line: what bad input must give.
    }
    return 0;
}
