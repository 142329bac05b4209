#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vsm {

// General format with `digits` significant digits, locale-free: fixed notation
// from 0.00001 up to the magnitude where the integer part needs more than
// `digits` digits, otherwise mantissa, "E" and exponent with no plus sign and
// no leading zeros. No trailing zeros; no decimal point for whole numbers.
// 0.1 + 0.2 -> "0.3", 1e15 -> "1E15", 0.0000099999 -> "9.9999E-6".
std::string FormatGeneral(double v, int digits = 15);

// Fixed notation with `decimals` decimals ("%.*f"), locale-free.
std::string FormatFixed(double v, int decimals);

// A decimal real number, optionally with an exponent; the whole text must be
// the number (no blanks). nullopt when it is not one.
std::optional<double> ParseDouble(std::string_view text);

// A decimal integer with optional sign; the whole text must be the number.
std::optional<std::int64_t> ParseInt(std::string_view text);

// Text without leading and trailing blanks, tabs, CR and LF.
std::string_view Trim(std::string_view text);

std::string ToLower(std::string_view text);
std::string ToUpper(std::string_view text);

}  // namespace vsm
