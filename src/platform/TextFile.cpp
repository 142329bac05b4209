/*
 * Provides small line-oriented file helpers over C stdio and iostreams. Each helper returns false
 * on failure and writes a message to error when that pointer is non-null.
 */
#include "platform/TextFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace vsm {

namespace {
void SetError(std::string* error, const std::filesystem::path& file, const char* what) {
    // This reads errno, so it must run right after the failing call, before anything else can
    // overwrite errno.
    if (error) *error = std::string(what) + " " + file.string() + ": " + std::strerror(errno);
}
}  // namespace

bool AppendLine(const std::filesystem::path& file, std::string_view line, std::string* error) {
    std::FILE* f = std::fopen(file.c_str(), "ab");
    if (!f) {
        SetError(error, file, "cannot open");
        return false;
    }
    bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size() &&
              std::fwrite("\r\n", 1, 2, f) == 2;
    if (!ok) SetError(error, file, "cannot write");
    // A close failure is reported only when the writes succeeded, so the first reason is the one
    // kept.
    if (std::fclose(f) != 0 && ok) {
        SetError(error, file, "cannot close");
        ok = false;
    }
    return ok;
}

bool ReadLines(const std::filesystem::path& file, std::vector<std::string>& lines,
               std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        SetError(error, file, "cannot open");
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        SetError(error, file, "cannot read");
        return false;
    }
    const std::string text = ss.str();
    // The caller's vector is cleared only after a successful read, so on failure it keeps its
    // contents.
    lines.clear();
    std::string cur;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(cur));
            cur.clear();
            // CR LF counts as a single line end, so a blank line between CR LF ends yields exactly
            // one empty string.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    // A last line with no end is kept, but a file that ends with a line end adds no empty line.
    if (!cur.empty()) lines.push_back(std::move(cur));
    return true;
}

bool WriteFileAtomically(const std::filesystem::path& file, std::string_view content,
                         std::string* error) {
    std::filesystem::path tmp = file;
    tmp += ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        SetError(error, tmp, "cannot create");
        return false;
    }
    bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    if (!ok) SetError(error, tmp, "cannot write");
    if (std::fclose(f) != 0 && ok) {
        SetError(error, tmp, "cannot close");
        ok = false;
    }
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(tmp, file, ec);
        if (ec) {
            if (error) *error = "cannot replace " + file.string() + ": " + ec.message();
            ok = false;
        }
    }
    // On any failure the temporary file is removed, ignoring its error, and the target file stays
    // as it was.
    if (!ok) std::filesystem::remove(tmp, ec);
    return ok;
}

}  // namespace vsm
