/*
 * Reads a module's emergency texts over SDO and fills a text's printf-style placeholders with
 * values taken from an 8-byte emergency record. Format first removes the "l" length letters, then
 * parses at most four conversions and picks where their arguments sit in the record by how many
 * there are. It then formats each conversion, always with "." as the decimal separator, and
 * finally turns the remaining "%%" into "%".
 */
#include "can/EmergencyText.h"

#include <clocale>
#include <cstdio>
#include <cstring>

#include "can/CanBytes.h"
#include "can/ISdoAccess.h"
#include "platform/NumberFormat.h"

namespace vsm {

int EmergencyText::ReadEmergencyDescriptions(int node, std::vector<std::string>& lines) {
    std::array<std::uint8_t, 256> buf{};
    std::uint16_t length = 0;
    // Subindex 0 holds the number of texts in its first byte, so at most 255 texts are read. A
    // failed or empty read returns 0 and leaves `lines` untouched.
    if (sdo_.ReadSDO(node, 0x2004, 0, length, buf) != 0 || length < 1) return 0;
    const int n = buf[0];
    for (int k = 1; k <= n; ++k) {
        std::string text;
        if (sdo_.ReadSDO(node, 0x2004, static_cast<std::uint8_t>(k), length, buf) == 0)
            text = TextUpToZero(std::span(buf.data(), length));
        lines.push_back(text);
        const std::uint8_t zero = 0;
        // The acknowledgement of entry k goes to object 0x2005 with the same subindex, whether or
        // not the text was read.
        sdo_.WriteSDO(node, 0x2005, static_cast<std::uint8_t>(k), 1, &zero);
    }
    return 0;
}

namespace {

// "%[flags][width].Nf" without the process locale: the number from the
// locale-free formatter, then the sign and padding the flags ask for.
std::string FixedLikePrintf(const std::string& fmt, double v) {
    // Index 0 is the "%", so parsing starts at 1. "#" is accepted as a flag but changes nothing.
    std::size_t i = 1;
    bool left = false, zero = false, plus = false, space = false;
    for (; i < fmt.size() && std::strchr("-+ 0#", fmt[i]); ++i) {
        left = left || fmt[i] == '-';
        zero = zero || fmt[i] == '0';
        plus = plus || fmt[i] == '+';
        space = space || fmt[i] == ' ';
    }
    std::size_t width = 0;
    for (; i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9'; ++i)
        width = width * 10 + static_cast<std::size_t>(fmt[i] - '0');
    // Without a "." the default is 6 decimals, as in printf; "%.f" gives 0.
    int decimals = 6;
    if (i < fmt.size() && fmt[i] == '.') {
        decimals = 0;
        for (++i; i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9'; ++i)
            decimals = decimals * 10 + (fmt[i] - '0');
    }
    std::string digits = FormatFixed(v, decimals);
    std::string sign;
    if (!digits.empty() && digits[0] == '-') {
        sign = "-";
        digits.erase(0, 1);
    } else if (plus) {
        sign = "+";
    } else if (space) {
        sign = " ";
    }
    const std::size_t length = sign.size() + digits.size();
    if (length >= width) return sign + digits;
    // Example: "%+08.2f" with -3.14159 gives the digits "3.14" and the sign "-". The length is 5
    // against a width of 8, so three zeros go between them: "-0003.14".
    const std::string pad(width - length, left ? ' ' : (zero ? '0' : ' '));
    if (left) return sign + digits + pad;
    return zero ? sign + pad + digits : pad + sign + digits;
}

// printf's text with the process locale's decimal separator made ".".
std::string WithPointDecimal(std::string text) {
    const char* point = std::localeconv()->decimal_point;
    if (point == nullptr || std::strcmp(point, ".") == 0) return text;
    // Only the first separator is replaced, because one formatted number holds at most one.
    const std::size_t at = text.find(point);
    if (at != std::string::npos) text.replace(at, std::strlen(point), ".");
    return text;
}

// One printf conversion of a module's text.
struct Conversion {
    std::size_t begin, end;  // [begin, end) in the text
    char letter;
    bool hasPrecision;
};

}  // namespace

std::string EmergencyText::Format(const std::string& text,
                                  const std::array<std::uint8_t, 8>& record) {
    // Drop every "l" after a "%", then read the conversions.
    std::string t;
    // Only "l"s right after the "%" are dropped: "%lu" becomes "%u". "%5ld" keeps its "l", the
    // parse below then finds no conversion letter, and the text comes back unchanged.
    for (std::size_t i = 0; i < text.size(); ++i) {
        t += text[i];
        if (text[i] == '%')
            while (i + 1 < text.size() && text[i + 1] == 'l') ++i;
    }
    std::vector<Conversion> conversions;
    bool floating = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '%') continue;
        std::size_t j = i + 1;
        if (j < t.size() && t[j] == '%') {
            i = j;
            continue;
        }
        while (j < t.size() && std::strchr("-+ 0#", t[j]) && t[j] != '\0') ++j;
        int digits = 0;
        while (j < t.size() && t[j] >= '0' && t[j] <= '9' && digits < 3) ++j, ++digits;
        bool precision = false;
        if (j < t.size() && t[j] == '.') {
            precision = true;
            ++j;
            digits = 0;
            while (j < t.size() && t[j] >= '0' && t[j] <= '9' && digits < 2) ++j, ++digits;
        }
        if (j >= t.size() || !std::strchr("diuxXfeEgG", t[j]) || t[j] == '\0') return text;
        conversions.push_back({i, j + 1, t[j], precision});
        floating = floating || std::strchr("feEgG", t[j]);
        i = j;
    }
    if (conversions.empty() || conversions.size() > 4) return text;

    std::vector<double> args;
    // One conversion reads bytes 4 to 7, as a float if it is e/f/g and otherwise as a signed
    // 32-bit value. Two conversions read the 16-bit values at bytes 4 and 6. Three or four read
    // one byte each from byte 0 on.
    if (conversions.size() == 1) {
        if (floating)
            args.push_back(GetF32(record, 4));
        else
            args.push_back(static_cast<std::int32_t>(GetU32(record, 4)));
    } else if (conversions.size() == 2) {
        args = {static_cast<double>(GetU16(record, 4)), static_cast<double>(GetU16(record, 6))};
    } else {
        for (std::size_t k = 0; k < conversions.size(); ++k) args.push_back(record[k]);
    }

    std::string out;
    std::size_t pos = 0;
    for (std::size_t k = 0; k < conversions.size(); ++k) {
        const Conversion& c = conversions[k];
        out += t.substr(pos, c.begin - pos);
        std::string fmt = t.substr(c.begin, c.end - c.begin);
        char buf[128];
        const double v = args[k];
        if (std::strchr("feEgG", c.letter)) {
            // Without a precision the value is shown as a single holds it.
            if (!c.hasPrecision && fmt.size() == 2) {
                out += FormatGeneral(v, 7);
            } else if (c.letter == 'f') {
                out += FixedLikePrintf(fmt, v);
            } else {
                std::snprintf(buf, sizeof buf, fmt.c_str(), v);
                out += WithPointDecimal(buf);
            }
        } else if (c.letter == 'd' || c.letter == 'i') {
            // Inserting "ll" before the letter ("%5d" becomes "%5lld") makes the format match the
            // long long passed.
            fmt.insert(fmt.size() - 1, "ll");
            std::snprintf(buf, sizeof buf, fmt.c_str(), static_cast<long long>(v));
            out += buf;
        } else {
            fmt.insert(fmt.size() - 1, "ll");
            // Going through int64 and then uint32 prints a negative value as its 32-bit pattern:
            // -1 shows as 4294967295 with %u and ffffffff with %x.
            const auto u = static_cast<unsigned long long>(
                static_cast<std::uint32_t>(static_cast<std::int64_t>(v)));
            std::snprintf(buf, sizeof buf, fmt.c_str(), u);
            out += buf;
        }
        pos = c.end;
    }
    out += t.substr(pos);
    // "%%" outside the conversions is a plain percent sign.
    std::string result;
    for (std::size_t i = 0; i < out.size(); ++i) {
        result += out[i];
        if (out[i] == '%' && i + 1 < out.size() && out[i + 1] == '%') ++i;
    }
    return result;
}

}  // namespace vsm
