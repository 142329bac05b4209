/*
 * Converts doubles and integers to and from text without using the locale, and trims and
 * case-folds ASCII text. FormatGeneral gets all of its rounding and its exponent from one
 * std::to_chars call in scientific form, then only rearranges those digits. The parsers wrap
 * std::from_chars and accept a result only when the whole text was consumed.
 */
#include "platform/NumberFormat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace vsm {

std::string FormatGeneral(double v, int digits) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    if (v == 0) return "0";
    digits = std::clamp(digits, 1, 17);

    // Round to `digits` significant digits once; everything else is layout.
    std::array<char, 64> buf{};
    // A precision of digits-1 after the point gives exactly digits significant digits. Rounding
    // can raise the exponent (9.99 at 2 digits becomes 1.0e+01), so mantissa and exponent are both
    // taken from this one result.
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific,
                             digits - 1);
    std::string_view sci(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
    const bool negative = sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    const auto ePos = sci.find('e');
    std::string mantissa;
    for (char c : sci.substr(0, ePos))
        if (c != '.') mantissa += c;
    int exp10 = 0;
    // from_chars accepts '-' but not '+', so a '+' after the e is stepped over. For 0.1 + 0.2 at
    // 15 digits the text is 3.00000000000000e-01, giving mantissa 3 and exp10 -1.
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+'), sci.data() + sci.size(), exp10);
    while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();

    std::string out = negative ? "-" : "";
    // Decimal exponent as "0.d1d2... x 10^e": fixed when -4 <= e <= digits.
    const int e = exp10 + 1;
    // e counts the digits before the point. For 1e15 at 15 digits, e is 16, which is above 15, so
    // the result is 1E15.
    if (e > digits || e < -4) {
        out += mantissa[0];
        if (mantissa.size() > 1) {
            out += '.';
            out.append(mantissa, 1);
        }
        out += 'E';
        out += std::to_string(exp10);
    } else if (e <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-e), '0');
        out += mantissa;
    } else if (static_cast<std::size_t>(e) >= mantissa.size()) {
        out += mantissa;
        out.append(static_cast<std::size_t>(e) - mantissa.size(), '0');
    } else {
        out.append(mantissa, 0, static_cast<std::size_t>(e));
        out += '.';
        out.append(mantissa, static_cast<std::size_t>(e));
    }
    return out;
}

std::string FormatFixed(double v, int decimals) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    // 400 bytes holds the longest possible result: 309 integer digits of the largest double, a
    // sign, the point and at most 30 decimals.
    std::array<char, 400> buf{};
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed,
                             std::clamp(decimals, 0, 30));
    std::string out(buf.data(), res.ptr);
    // A negative value that rounds to all zeros, such as -0.001 at 2 decimals printing as -0.00,
    // loses its sign.
    if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
    return out;
}

std::optional<double> ParseDouble(std::string_view text) {
    // from_chars takes no leading '+'; one is allowed before the digits.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+' ||
        (text.front() == '-' && text.size() > 1 && text[1] == '+'))
        return std::nullopt;
    double v = 0;
    auto [ptr, ec] =
        std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    // from_chars also reads spellings such as inf and nan, so these are refused here and only
    // finite numbers come back.
    if (std::isnan(v) || std::isinf(v)) return std::nullopt;
    return v;
}

std::optional<std::int64_t> ParseInt(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::int64_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string ToLower(std::string_view text) {
    std::string s(text);
    // Only ASCII letters change; every other byte, including the bytes of UTF-8 characters, passes
    // through unchanged.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string ToUpper(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace vsm
