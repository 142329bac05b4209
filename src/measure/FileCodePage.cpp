/*
 * Converts text between UTF-8 and the one-byte code page of the data files, in both directions.
 * ToFileCodePage decodes each UTF-8 sequence to a code point and maps it to one byte with ByteFor.
 * FromFileCodePage turns each byte into a code point and encodes it with AppendUtf8. Both use
 * kHigh for bytes 0x80 to 0x9F; every other byte stands for the code point of the same value.
 */
#include "measure/FileCodePage.h"

#include <array>
#include <cstdint>

namespace vsm {

namespace {

// Code points of bytes 0x80 to 0x9F; 0 where the code page has none.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Code points below 0x80 or from 0xA0 to 0xFF are their own byte, so U+00E9 gives byte 0xE9. Any
// other code point is looked up in kHigh, where index i means byte 0x80 + i. A code point that is
// not found becomes '?'.
char ByteFor(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == cp && cp != 0) return static_cast<char>(0x80 + i);
    return '?';
}

// Writes one, two or three bytes. That covers every code point FromFileCodePage passes, since all
// of them are below 0x10000. Example: 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string ToFileCodePage(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<std::uint8_t>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        // The lead byte's high bits tell how many continuation bytes follow; its remaining low
        // bits start the code point.
        if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
        } else {
            // A continuation byte with no lead, or a byte that is no lead, gives one '?' and uses
            // up only itself.
            out += '?';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool good = true;
        for (int k = 0; k < extra; ++k, ++j) {
            // The sequence is broken if it is cut off by the end of the input or a byte is not of
            // the form 10xxxxxx.
            if (j >= utf8.size() || (static_cast<std::uint8_t>(utf8[j]) & 0xC0) != 0x80) {
                good = false;
                break;
            }
            cp = (cp << 6) | (static_cast<std::uint8_t>(utf8[j]) & 0x3F);
        }
        out += good ? ByteFor(cp) : '?';
        // After a broken sequence only the lead byte is skipped, so the bytes after it are read
        // again as new leads. Four-byte sequences decode above 0xFFFF, and ByteFor turns them into
        // '?'.
        i = good ? j : i + 1;
    }
    return out;
}

std::string FromFileCodePage(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<std::uint8_t>(ch);
        if (b >= 0x80 && b < 0xA0) {
            const char32_t cp = kHigh[b - 0x80U];
            AppendUtf8(out, cp != 0 ? cp : U'?');
        } else {
            AppendUtf8(out, b);
        }
    }
    return out;
}

}  // namespace vsm
