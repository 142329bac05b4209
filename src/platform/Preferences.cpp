/*
 * Holds preferences as a two-level case-insensitive map, first by key path and then by value name.
 * Each entry keeps the name as spelled together with either a string or a number. The constructor
 * parses the file once, and each Set then rewrites the whole file from Serialize while holding the
 * mutex. The getters convert between text and number when the stored kind differs from the kind
 * asked for.
 */
#include "platform/Preferences.h"

#include <vector>

#include "platform/NumberFormat.h"
#include "platform/TextFile.h"

namespace vsm {

// File layout: "[key path]" lines, then "name=s:text" or "name=n:number".
Preferences::Preferences(std::filesystem::path file) : file_(std::move(file)) {
    std::error_code ec;
    // A missing file is not an error, and the object starts empty. A read failure leaves only its
    // reason in loadErrors_.
    if (!std::filesystem::exists(file_, ec)) return;
    std::vector<std::string> lines;
    std::string error;
    if (!ReadLines(file_, lines, &error)) {
        loadErrors_ = error;
        return;
    }
    std::string key;
    int lineNo = 0;
    for (const std::string& raw : lines) {
        ++lineNo;
        std::string_view line = Trim(raw);
        if (line.empty()) continue;
        auto bad = [&](const char* why) {
            loadErrors_ += file_.string() + " line " + std::to_string(lineNo) + ": " + why + "\n";
        };
        // A section line sets the key for the value lines below it. keyNames_ keeps the spelling
        // as written, and the last spelling seen wins.
        if (line.front() == '[' && line.back() == ']') {
            key = std::string(line.substr(1, line.size() - 2));
            keyNames_[ToLower(key)] = key;
            continue;
        }
        const auto eq = line.find('=');
        // A value line needs a section above it, a non-empty name, and a type letter plus a colon
        // after '='. The eq+3 size check guards line[eq+2]: a=s: is valid with empty text, while
        // a=s is not.
        if (key.empty() || eq == std::string_view::npos || eq == 0 || line.size() < eq + 3 ||
            line[eq + 2] != ':') {
            bad("not a preference value");
            continue;
        }
        const std::string name(line.substr(0, eq));
        const char type = line[eq + 1];
        const std::string_view text = line.substr(eq + 3);
        auto& values = keys_[ToLower(key)];
        // A repeated name, in any case, replaces the earlier entry.
        if (type == 's') {
            values[ToLower(name)] = {name, std::string(text)};
        } else if (auto n = ParseDouble(text); type == 'n' && n) {
            values[ToLower(name)] = {name, *n};
        } else {
            bad("bad value");
        }
    }
}

std::optional<std::string> Preferences::GetString(const std::string& key,
                                                  const std::string& name) const {
    std::lock_guard g(mutex_);
    auto k = keys_.find(ToLower(key));
    if (k == keys_.end()) return std::nullopt;
    auto v = k->second.find(ToLower(name));
    if (v == k->second.end()) return std::nullopt;
    if (auto* s = std::get_if<std::string>(&v->second.second)) return *s;
    return FormatGeneral(std::get<double>(v->second.second));
}

std::optional<double> Preferences::GetNumber(const std::string& key,
                                             const std::string& name) const {
    std::lock_guard g(mutex_);
    auto k = keys_.find(ToLower(key));
    if (k == keys_.end()) return std::nullopt;
    auto v = k->second.find(ToLower(name));
    if (v == k->second.end()) return std::nullopt;
    if (auto* d = std::get_if<double>(&v->second.second)) return *d;
    // A stored string counts as a number only when its trimmed text parses.
    return ParseDouble(Trim(std::get<std::string>(v->second.second)));
}

bool Preferences::SetString(const std::string& key, const std::string& name,
                            const std::string& value, std::string* error) {
    return Set(key, name, value, error);
}

bool Preferences::SetNumber(const std::string& key, const std::string& name, double value,
                            std::string* error) {
    return Set(key, name, value, error);
}

bool Preferences::Set(const std::string& key, const std::string& name, Value v,
                      std::string* error) {
    // This check runs before anything changes, so a refused value is not kept. A line break would
    // split the entry when the file is read back.
    if (auto* s = std::get_if<std::string>(&v);
        s && s->find_first_of("\r\n") != std::string::npos) {
        if (error) *error = "a preference value cannot hold a line break";
        return false;
    }
    std::lock_guard g(mutex_);
    // try_emplace keeps a key's existing spelling, while the value name takes this call's
    // spelling.
    keyNames_.try_emplace(ToLower(key), key);
    keys_[ToLower(key)][ToLower(name)] = {name, std::move(v)};
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    // A failure of create_directories surfaces through the write's own error. Because the lock is
    // held, concurrent Sets write the file one after another.
    return WriteFileAtomically(file_, Serialize(), error);
}

std::string Preferences::Serialize() const {
    std::string out;
    for (const auto& [lowerKey, values] : keys_) {
        // Output is in lower-cased sorted order, not file order. Numbers use 17 digits so that
        // each double reads back unchanged.
        out += "[" + keyNames_.at(lowerKey) + "]\r\n";
        for (const auto& [lowerName, entry] : values) {
            const auto& [name, value] = entry;
            if (auto* s = std::get_if<std::string>(&value))
                out += name + "=s:" + *s + "\r\n";
            else
                out += name + "=n:" + FormatGeneral(std::get<double>(value), 17) + "\r\n";
        }
    }
    return out;
}

}  // namespace vsm
