#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vsm {

// The raw file beside a data file: a final ".dat" is replaced by ".raw", any
// other name gets ".raw" appended.
std::string RawFileName(const std::string& path);

// The first free numbered name for `path`: its `extension` (".dat", compared
// without case) and a "_nnnnn" number at its end are taken off, and numbers
// from that one (else 1) are tried as base + "_%05d" + extension. An empty
// path starts from `dataDirectory` + "VsmData_00001.dat". nullopt, with the
// reason in `error`, when every number up to 99999 is taken: a numbered
// choice never names an existing file.
std::optional<std::string> NextDataFileName(const std::string& path, const std::string& extension,
                                            const std::filesystem::path& dataDirectory,
                                            std::string* error);

}  // namespace vsm
