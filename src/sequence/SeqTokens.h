#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Readers and writers of the items of a sequence line. Numbers are always written and read with
// "." as decimal separator, so a sequence file reads back on any machine.
namespace vsm {

// A Real as an Integer field takes it: truncated toward zero. nullopt when the result does not
// fit a 32-bit integer.
std::optional<std::int32_t> TruncToInteger(double v);

// Number token: skips leading blanks; the token runs to the next blank or the end and must be a
// decimal real number. Consumes the token from the front of `rest`. nullopt when nothing is left
// or the token is not a number.
std::optional<double> ReadNumberToken(std::string_view& rest);

// A number token for an Integer field (truncated toward zero); nullopt also when out of range.
std::optional<std::int32_t> ReadIntegerToken(std::string_view& rest);

// Text token: skips leading blanks. A token that begins with a double quote runs to the next
// double quote (or the end when there is none) and loses its quotes; "" is a valid, empty token.
// Any other token runs to the next blank or the end. nullopt when nothing is left.
std::optional<std::string> ReadTextToken(std::string_view& rest);

// Items of a comma list such as "A/C,1,10,10,0": commas and blanks outside double quotes separate
// items, blanks around a comma belong to no item, a quoted item may hold commas and blanks ("" in
// it is one quote), two commas in a row give an empty item and so does a comma at the end.
std::vector<std::string> SplitItems(std::string_view text);

// `text` starts with `prefix`, letters compared without regard to case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// `text` between double-quote characters, unchanged inside (sequence lines do not escape).
std::string Quoted(std::string_view text);

}  // namespace vsm
