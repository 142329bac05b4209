#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "controller/IControllerChannel.h"

namespace vsm {

// Controller text is read and written with "." whatever the locale.

// The text before the first ";" (all of it when there is none).
std::string_view BeforeSemicolon(std::string_view reply);

// Reply lists are split with SplitCommaText (platform/CommaText.h).

// Items of a command: separated by runs of blanks; a double-quoted item keeps
// its blanks (the quotes are dropped).
std::vector<std::string> SplitCommandItems(std::string_view command);

// The decimal number at the start of `item` ("300;" reads 300); 0 when none.
double LeadingNumber(std::string_view item);
// The decimal integer at the start of `item`; 0 when none; clamped to 32 bits.
std::int32_t LeadingInteger(std::string_view item);
// As above, but nullopt when there is no number at the start ("nan") or it
// is beyond a double's range ("1e400"): for values that must not become 0.
std::optional<double> ReadLeadingNumber(std::string_view item);
// Nullopt when there is no integer at the start; a huge one comes back as
// 2^32 (with its sign), beyond any 32-bit value.
std::optional<std::int64_t> ReadLeadingInteger(std::string_view item);

// The controller's "first integer" of a text: cut before the first ";", then
// the first ",", then the first blank; empty gives 0, otherwise the rest must
// be a decimal integer (nullopt when it is not one, or does not fit 32 bits).
std::optional<std::int32_t> FirstInteger(std::string_view text);

// Fills fields[0..n] from a "GETDAT?" reply: the first item is the returned
// mask (bit 0 then stands for the time); bit k set takes the next item.
// Missing, empty, "N..." or unreadable items give NO_VALUE, as does every
// entry when the mask does not read. n is clamped to the array.
void ParseDataReply(std::string_view reply, TFields& fields, int n);

// values[0..n] := the reply's items as numbers, NO_VALUE when missing or not a
// number. n is clamped to the span.
void ParseNumberList(std::string_view reply, std::span<double> values, int n);

}  // namespace vsm
