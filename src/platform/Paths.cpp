/*
 * Works out where the data folder lives and maps relative paths under it, one component at a time,
 * matching names case-insensitively where the exact case is missing.
 */
#include "platform/Paths.h"

#include <cstdlib>
#include <system_error>

#include "platform/NumberFormat.h"

namespace vsm {

namespace fs = std::filesystem;

Paths::Paths(fs::path root) : root_(std::move(root)) {}

// An empty command-line value or an empty variable counts as absent and falls through to the next
// choice. current_path throws if the working folder cannot be read.
fs::path Paths::ChooseRoot(const std::optional<std::string>& fromCommandLine) {
    if (fromCommandLine && !fromCommandLine->empty()) return *fromCommandLine;
    if (const char* env = std::getenv("VSM_ROOT"); env && *env) return env;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return fs::path(xdg) / "tessaly";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local" / "share" / "tessaly";
    return fs::current_path() / "tessaly-data";
}

fs::path Paths::Map(std::string_view relative) const {
    fs::path p = root_;
    std::string part;
    auto flush = [&] {
        if (!part.empty() && part != ".") p /= part;
        part.clear();
    };
    for (char c : relative) {
        if (c == '\\' || c == '/')
            flush();
        else
            part += c;
    }
    flush();
    return FindCaseInsensitive(p);
}

bool Paths::EnsureLayout(std::string* error) const {
    for (const fs::path& d : {System(), Calibration(), LogFiles()}) {
        std::error_code ec;
        fs::create_directories(d, ec);
        if (ec) {
            if (error) *error = "cannot create folder " + d.string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}

fs::path Paths::FindCaseInsensitive(const fs::path& p) {
    std::error_code ec;
    if (fs::exists(p, ec)) return p;
    fs::path resolved;
    bool searching = true;  // once a folder is missing, the rest is kept as given
    for (const fs::path& comp : p) {
        fs::path exact = resolved / comp;
        // The first component is taken as given. Once one component has matched nothing, every
        // later component is appended verbatim.
        if (!searching || resolved.empty() || fs::exists(exact, ec)) {
            resolved = exact;
            continue;
        }
        const std::string want = ToLower(comp.string());
        fs::path match;
        // The first matching entry in directory iteration order wins. A folder that cannot be
        // listed counts as having no match.
        for (fs::directory_iterator it(resolved, ec), end; !ec && it != end; it.increment(ec)) {
            if (ToLower(it->path().filename().string()) == want) {
                match = it->path();
                break;
            }
        }
        if (match.empty()) {
            searching = false;
            resolved = exact;
        } else {
            resolved = match;
        }
    }
    return resolved;
}

}  // namespace vsm
