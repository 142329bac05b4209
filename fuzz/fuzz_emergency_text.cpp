// A module's emergency text, filled in with the 8 bytes of a record: the
// first 8 bytes of the input are the record, the rest the text.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "can/EmergencyText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::array<std::uint8_t, 8> record{};
    const std::size_t n = std::min<std::size_t>(size, record.size());
    std::copy_n(data, n, record.begin());
    const std::string text(reinterpret_cast<const char*>(data) + n, size - n);
    const std::string out = vsm::EmergencyText::Format(text, record);
    // At most four placeholders, each within a width of 999 and a number of
    // at most 309 digits and 99 decimals.
    if (out.size() > text.size() + std::size_t{4} * 1500) __builtin_trap();
    return 0;
}
