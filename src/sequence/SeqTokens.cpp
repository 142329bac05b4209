/*
 * Tokenizes sequence lines. Each reader skips blanks, cuts one token from the front of the
 * caller's view and converts it, so a caller reads a line by calling the readers in field order on
 * the same view.
 */
#include "sequence/SeqTokens.h"

#include <cmath>
#include <limits>

#include "platform/CommaText.h"
#include "platform/NumberFormat.h"

namespace vsm {
namespace {

void SkipBlanks(std::string_view& rest) {
    // Only the space character counts as a blank; tabs stay part of a token.
    const auto first = rest.find_first_not_of(' ');
    rest.remove_prefix(first == std::string_view::npos ? rest.size() : first);
}

}  // namespace

std::optional<std::int32_t> TruncToInteger(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    // Truncating before the range check lets a value whose whole part is in range pass:
    // -2147483648.7 truncates to the 32-bit minimum and is accepted.
    const double t = std::trunc(v);
    if (t < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        t > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(t);
}

std::optional<double> ReadNumberToken(std::string_view& rest) {
    SkipBlanks(rest);
    if (rest.empty()) return std::nullopt;
    const auto end = rest.find(' ');
    const auto token = rest.substr(0, end);
    // The token is consumed even when it does not convert, so a failed read still advances `rest`.
    rest.remove_prefix(token.size());
    return ParseDouble(token);
}

std::optional<std::int32_t> ReadIntegerToken(std::string_view& rest) {
    const auto v = ReadNumberToken(rest);
    if (!v) return std::nullopt;
    return TruncToInteger(*v);
}

std::optional<std::string> ReadTextToken(std::string_view& rest) {
    SkipBlanks(rest);
    if (rest.empty()) return std::nullopt;
    if (rest.front() == '"') {
        rest.remove_prefix(1);
        const auto close = rest.find('"');
        std::string token(rest.substr(0, close));
        // Skips past the closing quote; when there is none, the rest of the line becomes the
        // token.
        rest.remove_prefix(close == std::string_view::npos ? rest.size() : close + 1);
        return token;
    }
    const auto end = rest.find(' ');
    std::string token(rest.substr(0, end));
    rest.remove_prefix(token.size());
    return token;
}

std::vector<std::string> SplitItems(std::string_view text) {
    return SplitCommaText(text);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           ToUpper(text.substr(0, prefix.size())) == ToUpper(prefix);
}

std::string Quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

}  // namespace vsm
