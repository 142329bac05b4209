/*
 * Splits a comma list in one left-to-right pass. Blanks are skipped around each item. A quoted
 * item runs to its closing quote, with doubled quotes kept as one, and an unclosed quote takes the
 * rest of the text. A bare item runs to the next blank or comma, so "a b" gives two items.
 */
#include "platform/CommaText.h"

namespace vsm {

namespace {

bool IsSeparatorBlank(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Control characters and the space count as blanks, but a NUL byte does not, so it stays
    // inside an item.
    return u >= 1 && u <= 0x20;
}

}  // namespace

std::vector<std::string> SplitCommaText(std::string_view text) {
    std::vector<std::string> items;
    std::size_t i = 0;
    const std::size_t end = text.size();
    auto skipBlanks = [&] {
        while (i < end && IsSeparatorBlank(text[i])) ++i;
    };
    skipBlanks();
    while (i < end) {
        std::string item;
        if (text[i] == '"') {
            ++i;
            while (i < end) {
                if (text[i] == '"') {
                    if (i + 1 < end && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            const std::size_t start = i;
            while (i < end && !IsSeparatorBlank(text[i]) && text[i] != ',') ++i;
            item.assign(text.substr(start, i - start));
        }
        items.push_back(std::move(item));
        skipBlanks();
        if (i < end && text[i] == ',') {
            // A final comma has nothing after it to read, so its empty item is added here: "a,"
            // gives "a" and "".
            if (i + 1 == end) items.emplace_back();
            ++i;
            skipBlanks();
        }
    }
    return items;
}

}  // namespace vsm
