/*
 * Builds the per-device factory tables that the emulated SROM service hands out, from a plain-text
 * fixture. ParseSromTables walks the text line by line and switches the current device on [device
 * N] headers. For each TYPE NAME = VALUE line it looks up the type code with SromTypeCode and
 * turns the value text into bytes with Encode. Encode fixes the byte layout per type: 1-, 2- or
 * 4-byte integers least significant byte first, float or double images, zero-terminated text, or
 * raw hex pairs. LoadSromTables reads a file and rethrows parse errors as std::runtime_error
 * carrying the path.
 */
#include "sim/SromTable.h"

#include <cstring>
#include <stdexcept>

#include "platform/NumberFormat.h"
#include "platform/TextFile.h"

namespace vsm::sim {

// Case-insensitive. The code is the name's position plus one, so S8 is 1 and HEX is 10, the codes
// Encode switches on.
int SromTypeCode(std::string_view name) {
    static const char* const names[] = {"S8",  "S16", "S32", "U8",  "U16",
                                        "U32", "FLT", "DBL", "STR", "HEX"};
    const std::string upper = ToUpper(name);
    for (int i = 0; i < 10; ++i)
        if (upper == names[i]) return i + 1;
    return 0;
}

namespace {

template <class T>
std::vector<std::uint8_t> Bytes(T v) {
    std::vector<std::uint8_t> b(sizeof(T));
    // The bytes are the host's object representation of T.
    std::memcpy(b.data(), &v, sizeof(T));  // little-endian, as the bus
    return b;
}

std::vector<std::uint8_t> Encode(int type, std::string_view text, const std::string& where) {
    auto bad = [&](const char* why) {
        return std::invalid_argument(where + ": " + why + " '" + std::string(text) + "'");
    };
    if (type >= 1 && type <= 6) {
        const auto v = ParseInt(text);
        if (!v) throw bad("not an integer");
        // Codes 1 to 6 cycle through sizes 1, 2 and 4. For example U16 is code 5, (5-1)%3 == 1, so
        // two bytes; codes 1 to 3 are signed.
        const int size = (type - 1) % 3 == 0 ? 1 : (type - 1) % 3 == 1 ? 2 : 4;
        const bool isSigned = type <= 3;
        // The range follows size and sign: S16 takes -32768 to 32767 and U16 takes 0 to 65535. A
        // value outside throws rather than being truncated.
        const std::int64_t lo = isSigned ? -(std::int64_t{1} << (8 * size - 1)) : 0;
        const std::int64_t hi = isSigned ? (std::int64_t{1} << (8 * size - 1)) - 1
                                         : (std::int64_t{1} << (8 * size)) - 1;
        if (*v < lo || *v > hi) throw bad("out of range");
        std::vector<std::uint8_t> b(static_cast<std::size_t>(size));
        // Least significant byte first; S16 -2 gives 0xFE then 0xFF because the shift keeps the
        // sign.
        for (int i = 0; i < size; ++i)
            b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(*v >> (8 * i));
        return b;
    }
    if (type == 7 || type == 8) {
        const auto v = ParseDouble(text);
        if (!v) throw bad("not a number");
        // FLT narrows the parsed double to float and sends 4 bytes; DBL sends the 8-byte double.
        return type == 7 ? Bytes(static_cast<float>(*v)) : Bytes(*v);
    }
    if (type == 9) {
        // The trimmed text is kept as written with a zero added, so an empty value becomes the
        // single byte 0.
        std::vector<std::uint8_t> b(text.begin(), text.end());
        b.push_back(0);
        return b;
    }
    // HEX
    if (text.size() % 2 != 0) throw bad("odd number of hexadecimal digits");
    std::vector<std::uint8_t> b;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned v = 0;
        // Each pair forms one byte, high digit first: "1f" gives 0x1F.
        for (char c : text.substr(i, 2)) {
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<unsigned>(c - 'A' + 10);
            else
                throw bad("not hexadecimal");
        }
        b.push_back(static_cast<std::uint8_t>(v));
    }
    return b;
}

}  // namespace

SromTables ParseSromTables(std::string_view text) {
    SromTables tables;
    int device = 1;
    int lineNumber = 0;
    std::size_t start = 0;
    // The <= parses a last line that has no newline. Text ending in '\n' gives one final empty
    // line, which is skipped.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = Trim(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        const std::string where = "SROM fixture line " + std::to_string(lineNumber);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[') {
            const std::string lower = ToLower(line);
            // Accepts "[device N]" in any case, with blanks around N. The 9 is the length of
            // "[device " plus "]".
            const auto n = lower.size() > 9 && lower.starts_with("[device ") && lower.back() == ']'
                               ? ParseInt(Trim(std::string_view(lower).substr(8, lower.size() - 9)))
                               : std::nullopt;
            if (!n || *n < 1 || *n > 255)
                throw std::invalid_argument(where + ": expected [device N]");
            device = static_cast<int>(*n);
            // Creates the device's table even when no entries follow, so the device still appears
            // in the result.
            tables[device];
            continue;
        }
        const std::size_t blank = line.find_first_of(" \t");
        const std::size_t eq = line.find('=');
        // The first blank must come before '=': the type is the word before the blank, and the
        // name runs from the blank to '='.
        if (blank == std::string_view::npos || eq == std::string_view::npos || eq < blank)
            throw std::invalid_argument(where + ": expected 'TYPE NAME = VALUE'");
        const int type = SromTypeCode(line.substr(0, blank));
        if (type == 0)
            throw std::invalid_argument(where + ": unknown type '" +
                                        std::string(line.substr(0, blank)) + "'");
        SromEntry e;
        e.name = std::string(Trim(line.substr(blank, eq - blank)));
        if (e.name.empty()) throw std::invalid_argument(where + ": entry without a name");
        e.type = type;
        e.value = Encode(type, Trim(line.substr(eq + 1)), where);
        // Entries keep file order, and a repeated name is appended again rather than replacing the
        // earlier entry.
        tables[device].push_back(std::move(e));
    }
    return tables;
}

SromTables LoadSromTables(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::string error;
    if (!ReadLines(file, lines, &error))
        throw std::runtime_error("SROM fixture " + file.string() + ": " + error);
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    try {
        return ParseSromTables(text);
    } catch (const std::invalid_argument& e) {
        // Adds the path to a malformed-line message; an unreadable file has already thrown
        // runtime_error above.
        throw std::runtime_error(std::string(e.what()) + " (" + file.string() + ")");
    }
}

}  // namespace vsm::sim
