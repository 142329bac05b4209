// Controller replies: data replies ("GETDAT?"), number lists, status words and
// the leading numbers of single items; the first byte picks the count asked for.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "controller/ReplyParsing.h"
#include "fuzz/FuzzSupport.h"
#include "platform/CommaText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int n = static_cast<int>(data[0]) - 8;  // also negative and beyond the arrays
    const std::string_view reply = vsm::fuzz::AsText(data + 1, size - 1);

    vsm::TFields fields{};
    vsm::ParseDataReply(reply, fields, n);
    std::array<double, 64> values{};
    vsm::ParseNumberList(reply, values, n);

    vsm::BeforeSemicolon(reply);
    vsm::FirstInteger(reply);
    for (const std::string& item : vsm::SplitCommaText(reply)) {
        vsm::LeadingNumber(item);
        vsm::LeadingInteger(item);
        vsm::ReadLeadingNumber(item);
        vsm::ReadLeadingInteger(item);
    }
    for (const std::string& item : vsm::SplitCommandItems(reply)) vsm::FirstInteger(item);
    return 0;
}
