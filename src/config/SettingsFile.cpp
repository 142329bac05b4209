/*
 * Reads and writes the line-based settings files. LoadSettingsFile splits each line through
 * ParseLine into entries tagged with the current section. The typed readers look entries up by
 * SECTION:KEY name, with case ignored, and ReportLeftoverSettings reports whatever no look-up
 * reached. The `pending` flag of each entry is the shared state: set on load and cleared by the
 * first FindSettingsKey hit, so the leftover report means something only after every read.
 * WriteSettingValue parses a file with the same ParseLine rules to replace or place one key, then
 * keeps a .bak copy and writes the whole file again.
 */
#include "config/SettingsFile.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "platform/NumberFormat.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

namespace vsm {

namespace fs = std::filesystem;

namespace {

// Bytes 0x00 to 0x20 and 0x7F count as blank; bytes from 0x80 up, as in non-ASCII text, are kept.
bool IsBlankOrControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
}

// Blanks and control characters off both ends (the reader's trim, wider than
// the platform's, which keeps other control characters).
std::string_view TrimControl(std::string_view s) {
    while (!s.empty() && IsBlankOrControl(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlankOrControl(s.back())) s.remove_suffix(1);
    return s;
}

// The size test first rules out names that cannot match, before any case conversion.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ToUpper(a) == ToUpper(b);
}

enum class LineKind { Empty, Section, Key, Illegal };

struct ParsedLine {
    LineKind kind = LineKind::Empty;
    std::string section;  // for LineKind::Section
    std::string key;
    std::string value;
    bool cut = false;  // the value was longer than MaxSettingValueLength
};

// One line of the syntax, without regard to what came before it.
ParsedLine ParseLine(std::string_view raw) {
    ParsedLine out;
    std::string_view line = raw;
    // Everything from the first ';' on is a comment, so a value can never hold ';': "MOMENT
    // UNITS=0 ; 0-emu" reads as "0".
    if (const auto semi = line.find(';'); semi != std::string_view::npos)
        line = line.substr(0, semi);
    line = TrimControl(line);
    // A blank or comment-only line is Empty and is skipped by both the reader and the writer.
    if (line.empty()) return out;

    const auto b = line.find('[');
    const auto c = line.find(']');
    const auto e = line.find('=');
    // A value may hold brackets ("LABEL=Moment [emu]"): an "=" ahead of every
    // bracket makes the line a key, never a header.
    const bool keyFirst = e != std::string_view::npos && e < std::min(b, c);
    if (!keyFirst && c != std::string_view::npos) {
        // 1-based positions, 0 when absent: a header when c - b >= 2.
        const long long pb = b == std::string_view::npos ? 0 : static_cast<long long>(b) + 1;
        const long long pc = static_cast<long long>(c) + 1;
        if (pc - pb >= 2) {
            out.kind = LineKind::Section;
            out.section = std::string(
                line.substr(static_cast<std::size_t>(pb), static_cast<std::size_t>(pc - pb - 1)));
            return out;
        }
    }
    // A line with content that is neither a header nor a key, such as "[]" or a bare word, is
    // illegal.
    if (e == std::string_view::npos) {
        out.kind = LineKind::Illegal;
        return out;
    }
    out.kind = LineKind::Key;
    // Key and value are trimmed separately, so "VSM CAN        =  8" gives key "VSM CAN" and value
    // "8".
    out.key = std::string(TrimControl(line.substr(0, e)));
    std::string_view value = TrimControl(line.substr(e + 1));
    // The cut is made after trimming, and the caller reports it.
    if (value.size() > MaxSettingValueLength) {
        value = value.substr(0, MaxSettingValueLength);
        out.cut = true;
    }
    out.value = std::string(value);
    return out;
}

std::string FileName(const fs::path& file) {
    return file.filename().string();
}

// A look-up marks the key as read even when its value later proves empty or does not convert.
const std::string* FindValue(SettingsList& list, std::string_view key) {
    if (list.entries.empty()) return nullptr;
    const int i = FindSettingsKey(list, key);
    if (i < 0) return nullptr;
    return &list.entries[static_cast<std::size_t>(i)].value;
}

}  // namespace

void SettingsReporter::Report(int boxLevel, const std::string& text) const {
    status.ShowStatus(StatusLevel::Warning, text);
    boxes.ShowMessageBox(boxLevel, text, BoxButtons::Ok);
}

void SettingsReporter::Status(const std::string& text) const {
    status.ShowStatus(StatusLevel::Warning, text);
}

std::string SettingsEntry::Name() const {
    return section.empty() ? key : section + ":" + key;
}

// `list` is emptied before anything else, so a missing or unreadable file leaves no stale entries.
// A missing file is not reported here; the caller decides.
int LoadSettingsFile(const fs::path& file, SettingsList& list, const SettingsReporter& report) {
    list.entries.clear();
    if (file.empty()) return SettingsLoad::EmptyPath;
    const fs::path found = Paths::FindCaseInsensitive(file);
    std::error_code ec;
    // A directory, or an error while checking, counts as missing.
    if (!fs::is_regular_file(found, ec)) return SettingsLoad::Missing;

    std::vector<std::string> lines;
    std::string error;
    if (!ReadLines(found, lines, &error)) {
        report.Report(BoxLevel::Error, FileName(file) + " cannot be read: " + error);
        return SettingsLoad::Unreadable;
    }

    int result = SettingsLoad::Loaded;
    // Keys above the first header get an empty section.
    std::string section;
    for (const std::string& raw : lines) {
        ParsedLine p = ParseLine(raw);
        switch (p.kind) {
            case LineKind::Empty:
                break;
            case LineKind::Section:
                section = std::move(p.section);
                break;
            case LineKind::Illegal:
                report.Report(BoxLevel::Error, FileName(file) + " Illegal line: " + raw);
                // An illegal line sets the result but does not stop reading, so the remaining keys
                // still load.
                result = SettingsLoad::IllegalLines;
                break;
            case LineKind::Key:
                if (p.cut)
                    report.Report(BoxLevel::Warning,
                                  FileName(file) + " Value cut to 9999 characters for key: " +
                                      (section.empty() ? p.key : section + ":" + p.key));
                // Duplicates are all kept. Only the first is ever found, so the others stay
                // pending and are reported as leftovers.
                list.entries.push_back({section, std::move(p.key), std::move(p.value), true});
                break;
        }
    }
    return result;
}

// A linear scan in file order over the full SECTION:KEY name; the first hit wins.
int FindSettingsKey(SettingsList& list, std::string_view key) {
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        SettingsEntry& entry = list.entries[i];
        if (EqualNoCase(entry.Name(), key)) {
            entry.pending = false;
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Worked: "-$FF" gives a minus sign, base 16 and magnitude 255, so the result is -255. "0x" alone
// leaves no digits and fails.
std::optional<std::int32_t> ParseSettingInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // from_chars would take a second sign; only digits may follow.
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
    std::uint64_t magnitude = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    // Clamping the magnitude to 2^32 keeps the 64-bit negation in range, and any clamped value
    // then fails the 32-bit test. "-2147483648" passes with magnitude 2^31; "2147483648" fails.
    const std::int64_t v =
        negative ? -static_cast<std::int64_t>(std::min<std::uint64_t>(magnitude, 1ULL << 32))
                 : static_cast<std::int64_t>(std::min<std::uint64_t>(magnitude, 1ULL << 32));
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

// Without a default, the target keeps its previous value whenever the key is absent, empty or not
// a whole integer.
void ReadSettingInteger(SettingsList& list, std::string_view key, std::int32_t& target) {
    const std::string* value = FindValue(list, key);
    if (!value || value->empty()) return;
    if (auto v = ParseSettingInteger(*value)) target = *v;
}

void ReadSettingInteger(SettingsList& list, std::string_view key, std::int32_t& target,
                        std::int32_t defaultValue) {
    target = defaultValue;
    ReadSettingInteger(list, key, target);
}

void ReadSettingReal(SettingsList& list, std::string_view key, double& target) {
    const std::string* value = FindValue(list, key);
    if (!value || value->empty()) return;
    // ParseDouble decides what counts as a real, and a failed parse leaves the target unchanged.
    if (auto v = ParseDouble(*value)) target = *v;
}

void ReadSettingReal(SettingsList& list, std::string_view key, double& target,
                     double defaultValue) {
    target = defaultValue;
    ReadSettingReal(list, key, target);
}

void ReadSettingString(SettingsList& list, std::string_view key, std::string& target) {
    const std::string* value = FindValue(list, key);
    if (!value || value->empty()) return;
    target = *value;
}

void ReadSettingString(SettingsList& list, std::string_view key, std::string& target,
                       const std::string& defaultValue) {
    target = defaultValue;
    ReadSettingString(list, key, target);
}

// Clearing pending as each entry is reported means a second call reports nothing.
int ReportLeftoverSettings(const fs::path& file, SettingsList& list,
                           const SettingsReporter& report) {
    for (SettingsEntry& entry : list.entries) {
        if (!entry.pending) continue;
        entry.pending = false;
        report.Report(BoxLevel::Warning,
                      FileName(file) + " Misspelled or duplicate key in line: " + entry.Text());
    }
    return 0;
}

int WriteSettingValue(const fs::path& settingsFile, std::string_view key, std::string_view value,
                      const SettingsReporter& report) {
    if (settingsFile.empty()) return SettingsWrite::NoPath;
    const std::string keyText(key);
    auto fail = [&](const std::string& why) {
        report.Status("Unable to write " + keyText + " to " + settingsFile.string() + ": " + why);
        return SettingsWrite::Failed;
    };

    // The written line must read back as this one key, and nothing else.
    std::string section;
    // Only the first ':' splits the key: "Motor:SPEED" gives section "Motor" and key "SPEED".
    std::string name(TrimControl(key));
    if (const auto colon = name.find(':'); colon != std::string::npos) {
        section = name.substr(0, colon);
        name = name.substr(colon + 1);
    }
    // Any of these characters would make ParseLine read the line as a header, a comment or a
    // different key.
    if (name.empty() || name.find_first_of("=;[]\r\n") != std::string::npos ||
        section.find_first_of("=;[]\r\n") != std::string::npos)
        return fail("the key name is not one the reader can find");
    if (value.find_first_of("\r\n") != std::string_view::npos)
        return fail("the value holds a line break");

    std::error_code ec;
    const bool exists = fs::exists(settingsFile, ec);
    std::vector<std::string> lines;
    std::string error;
    // A file that does not exist starts with no lines, so the key is written into a new file.
    if (exists && !ReadLines(settingsFile, lines, &error)) return fail(error);

    const std::string wanted = section.empty() ? name : section + ":" + name;
    const std::string newLine = name + "=" + std::string(value);
    std::optional<std::size_t> match;
    std::optional<std::size_t> firstHeader;  // where a key above every section goes
    std::optional<std::size_t> sectionEnd;   // after the last key line of `section`
    std::string current;
    // The scan stops at the first match, as FindSettingsKey does, so the line replaced is the one
    // the reader would use.
    for (std::size_t i = 0; i < lines.size() && !match; ++i) {
        const ParsedLine p = ParseLine(lines[i]);
        if (p.kind == LineKind::Section) {
            if (!firstHeader) firstHeader = i;
            current = p.section;
            // sectionEnd follows the last header or key line of the wanted section seen so far, so
            // a new key joins the end of that section.
            if (!section.empty() && EqualNoCase(current, section)) sectionEnd = i + 1;
        } else if (p.kind == LineKind::Key) {
            const std::string entryName = current.empty() ? p.key : current + ":" + p.key;
            if (EqualNoCase(entryName, wanted)) match = i;
            if (!section.empty() && EqualNoCase(current, section)) sectionEnd = i + 1;
        }
    }
    if (match) {
        lines[*match] = newLine;
    } else if (section.empty()) {
        // A key with no section goes before the first header, or at the end when there is no
        // header, so the reader sees it with an empty section.
        lines.insert(
            lines.begin() + static_cast<std::ptrdiff_t>(firstHeader.value_or(lines.size())),
            newLine);
    } else if (sectionEnd) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*sectionEnd), newLine);
    } else {
        // A section not yet in the file is appended as a new header, with the key under it.
        lines.push_back("[" + section + "]");
        lines.push_back(newLine);
    }

    std::string content;
    // Every line, including the last, ends in CR LF.
    for (const std::string& line : lines) {
        content += line;
        content += "\r\n";
    }

    // The backup is made before the write, and a failed backup stops the write, so the .bak holds
    // the version being replaced.
    if (exists) {
        fs::path bak = settingsFile;
        bak += ".bak";
        fs::copy_file(settingsFile, bak, fs::copy_options::overwrite_existing, ec);
        if (ec)
            return fail("cannot keep the previous version as " + bak.string() + ": " +
                        ec.message());
    }
    if (!WriteFileAtomically(settingsFile, content, &error)) return fail(error);
    return SettingsWrite::Written;
}

}  // namespace vsm
