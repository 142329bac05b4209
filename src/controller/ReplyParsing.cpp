/*
 * Turns controller replies and commands into numbers. BeforeSemicolon drops everything after a
 * ";", SplitCommaText splits the rest, and ItemValue maps each item to a double or NO_VALUE. The
 * leading-number readers scan the prefix by hand and convert it with std::from_chars, which uses
 * "." whatever the locale. ParseDataReply uses the reply's first item as a mask that decides which
 * TFields entries take the items that follow.
 */
#include "controller/ReplyParsing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/NoValue.h"
#include "platform/CommaText.h"
#include "platform/NumberFormat.h"

namespace vsm {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A reply item as a Real: NO_VALUE when empty, "N..." (the controller's "no
// value" words) or not a number.
double ItemValue(std::string_view item) {
    item = Trim(item);
    // Any item starting with N counts as missing, so "NaN" and "None" both give NO_VALUE.
    if (item.empty() || item.front() == 'N' || item.front() == 'n') return NO_VALUE;
    const auto v = ParseDouble(item);
    return v ? *v : NO_VALUE;
}

}  // namespace

std::string_view BeforeSemicolon(std::string_view reply) {
    const auto p = reply.find(';');
    return p == std::string_view::npos ? reply : reply.substr(0, p);
}

// A quote with no closing quote takes the rest of the command, and "" gives an empty item. For
// example, SET "a b" 3 splits into SET, a b and 3.
std::vector<std::string> SplitCommandItems(std::string_view command) {
    std::vector<std::string> items;
    std::size_t p = 0;
    while (true) {
        while (p < command.size() && command[p] == ' ') ++p;
        if (p >= command.size()) break;
        std::string item;
        if (command[p] == '"') {
            const auto close = command.find('"', p + 1);
            const auto end = close == std::string_view::npos ? command.size() : close;
            item.assign(command.substr(p + 1, end - p - 1));
            p = close == std::string_view::npos ? command.size() : close + 1;
        } else {
            const auto end = std::min(command.find(' ', p), command.size());
            item.assign(command.substr(p, end - p));
            p = end;
        }
        items.push_back(std::move(item));
    }
    return items;
}

double LeadingNumber(std::string_view item) {
    return ReadLeadingNumber(item).value_or(0);
}

std::int32_t LeadingInteger(std::string_view item) {
    const auto v = ReadLeadingInteger(item);
    if (!v) return 0;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        *v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The scan accepts ".5" and "5.", and drops a leading "+" because from_chars rejects it. An
// exponent is appended only when it has digits, so "3e" reads 3. Overflow such as "1e400" makes
// from_chars fail, which returns nullopt.
std::optional<double> ReadLeadingNumber(std::string_view item) {
    std::size_t p = 0;
    std::string number;
    if (p < item.size() && (item[p] == '+' || item[p] == '-')) {
        if (item[p] == '-') number += '-';
        ++p;
    }
    bool digits = false;
    while (p < item.size() && IsDigit(item[p])) {
        number += item[p++];
        digits = true;
    }
    if (p < item.size() && item[p] == '.') {
        number += item[p++];
        while (p < item.size() && IsDigit(item[p])) {
            number += item[p++];
            digits = true;
        }
    }
    if (!digits) return std::nullopt;
    if (p < item.size() && (item[p] == 'e' || item[p] == 'E')) {
        std::size_t q = p + 1;
        std::string exponent = "e";
        if (q < item.size() && (item[q] == '+' || item[q] == '-')) exponent += item[q++];
        bool expDigits = false;
        while (q < item.size() && IsDigit(item[q])) {
            exponent += item[q++];
            expDigits = true;
        }
        if (expDigits) number += exponent;
    }
    double v = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
    (void)ptr;
    if (ec != std::errc() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<std::int64_t> ReadLeadingInteger(std::string_view item) {
    std::size_t p = 0;
    bool negative = false;
    if (p < item.size() && (item[p] == '+' || item[p] == '-')) negative = item[p++] == '-';
    std::int64_t v = 0;
    bool digits = false;
    while (p < item.size() && IsDigit(item[p])) {
        // Capping at 2^32 keeps a long digit run from overflowing int64. Every larger value stays
        // 2^32, which LeadingInteger then clamps to the int32 maximum.
        v = std::min<std::int64_t>(v * 10 + (item[p++] - '0'), std::int64_t{1} << 32);
        digits = true;
    }
    if (!digits) return std::nullopt;
    return negative ? -v : v;
}

std::optional<std::int32_t> FirstInteger(std::string_view text) {
    text = BeforeSemicolon(text);
    text = text.substr(0, std::min(text.find(','), text.size()));
    text = text.substr(0, std::min(text.find(' '), text.size()));
    // An empty cut gives 0, not nullopt: ";x" and ", 5" both return 0.
    if (text.empty()) return 0;
    const auto v = ParseInt(text);
    if (!v || *v < std::numeric_limits<std::int32_t>::min() ||
        *v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

// n is clamped to -1..30, and -1 writes nothing. The mask is the reply's item mask shifted up one
// with bit 0 set, so the time is always taken first. For example, a first item of 5 (items 0 and
// 2) gives mask 11, so fields 0, 1 and 3 take the next three items. An unreadable mask leaves mask
// 0, and every entry gets NO_VALUE.
void ParseDataReply(std::string_view reply, TFields& fields, int n) {
    n = std::clamp(n, -1, static_cast<int>(fields.size()) - 1);
    const auto items = SplitCommaText(BeforeSemicolon(reply));
    std::uint64_t mask = 0;
    std::size_t next = 0;
    if (!items.empty()) {
        const auto first = ParseInt(Trim(items[0]));
        next = 1;
        if (first && *first >= 0 && *first <= std::numeric_limits<std::uint32_t>::max())
            mask = static_cast<std::uint64_t>(*first) * 2 + 1;
    }
    for (int k = 0; k <= n; ++k) {
        double v = NO_VALUE;
        if ((mask >> k) & 1) {
            if (next < items.size()) v = ItemValue(items[next++]);
        }
        fields[static_cast<std::size_t>(k)] = v;
    }
}

void ParseNumberList(std::string_view reply, std::span<double> values, int n) {
    // Clamping to size - 1 makes an empty span or a negative n write nothing.
    n = std::min(n, static_cast<int>(values.size()) - 1);
    const auto items = SplitCommaText(BeforeSemicolon(reply));
    for (int i = 0; i <= n; ++i) {
        const auto idx = static_cast<std::size_t>(i);
        values[idx] = idx < items.size() ? ItemValue(items[idx]) : NO_VALUE;
    }
}

}  // namespace vsm
