#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vsm {

// Appends one line and its CR LF, opening and closing the file each time so
// that every line is on disk before the next one is measured. False with the
// reason in `error` when the file cannot be written.
bool AppendLine(const std::filesystem::path& file, std::string_view line, std::string* error);

// Reads a text file as lines, accepting CR LF, LF or lone CR ends. False with
// the reason in `error` when the file cannot be read.
bool ReadLines(const std::filesystem::path& file, std::vector<std::string>& lines,
               std::string* error);

// Writes `content` to a temporary file beside `file` and renames it into place,
// so that a failed write leaves the old file as it was.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view content,
                         std::string* error);

}  // namespace vsm
