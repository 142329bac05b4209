/*
 * Derives file names for data files: the raw file beside a data file, and the next unused numbered
 * data file name. NextDataFileName strips the extension and any "_" plus five-digit suffix, then
 * tries numbers upward from that suffix until it finds a name that does not exist.
 */
#include "measure/DataFileNames.h"

#include <array>
#include <cstdio>
#include <system_error>

#include "platform/NumberFormat.h"

namespace vsm {

namespace {

constexpr int kLastNumber = 99999;
constexpr std::size_t kNumberLength = 6;  // "_" and five digits

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::string Numbered(const std::string& base, int n, const std::string& extension) {
    std::array<char, 16> buf{};
    // Five digits with leading zeros, e.g. 7 gives "_00007".
    std::snprintf(buf.data(), buf.size(), "_%5.5d", n);
    return base + buf.data() + extension;
}

}  // namespace

// Only a lowercase ".dat" suffix is removed, e.g. "run.dat" gives "run.raw" and "run.DAT" gives
// "run.DAT.raw".
std::string RawFileName(const std::string& path) {
    constexpr std::string_view kDat = ".dat";
    std::string base = path;
    if (base.size() >= kDat.size() &&
        base.compare(base.size() - kDat.size(), kDat.size(), kDat) == 0)
        base.resize(base.size() - kDat.size());
    return base + ".raw";
}

std::optional<std::string> NextDataFileName(const std::string& path, const std::string& extension,
                                            const std::filesystem::path& dataDirectory,
                                            std::string* error) {
    std::string name = path.empty() ? (dataDirectory / "VsmData_00001.dat").string() : path;
    if (name.size() > extension.size() && !extension.empty() &&
        ToLower(name.substr(name.size() - extension.size())) == ToLower(extension))
        name.resize(name.size() - extension.size());

    int number = 1;
    // A base of exactly "_" plus five digits is not parsed, because the name must be longer than
    // the six-character suffix.
    if (name.size() > kNumberLength && name[name.size() - kNumberLength] == '_') {
        const std::string digits = name.substr(name.size() - kNumberLength + 1);
        if (digits.find_first_not_of("0123456789") == std::string::npos) {
            number = static_cast<int>(*ParseInt(digits));
            name.resize(name.size() - kNumberLength);
        }
    }
    // The search starts at the number of the given name itself, e.g. "run_00012.dat" returns that
    // name when it is free, else "run_00013.dat"; a name without a suffix starts at 1.
    for (; number <= kLastNumber; ++number) {
        std::string candidate = Numbered(name, number, extension);
        // Exists counts a path whose check fails as absent, so such a name can be returned.
        if (!Exists(candidate)) return candidate;
    }
    if (error != nullptr)
        *error = "No free data file number left after " + Numbered(name, kLastNumber, extension);
    return std::nullopt;
}

}  // namespace vsm
