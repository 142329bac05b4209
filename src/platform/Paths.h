#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vsm {

// The root folder and the option's folders under it. Windows-style relative
// paths ("VSM\System\Vsm.ini") map to folders under the root; a name is found
// case-insensitively when the exact case does not exist.
class Paths {
  public:
    explicit Paths(std::filesystem::path root);

    // The root from the command line, else VSM_ROOT, else the per-user data
    // folder ($XDG_DATA_HOME/tessaly or ~/.local/share/tessaly).
    static std::filesystem::path ChooseRoot(const std::optional<std::string>& fromCommandLine);

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path System() const { return Map("VSM\\System\\"); }
    std::filesystem::path Calibration() const { return Map("VSM\\Calibration\\"); }
    std::filesystem::path LogFiles() const { return Map("VSM\\LogFiles\\"); }

    // A path relative to the root, with "\" or "/" separators, resolved
    // component by component, matching case-insensitively where needed.
    std::filesystem::path Map(std::string_view relative) const;

    // Creates the system, calibration and log folders. False with the reason.
    bool EnsureLayout(std::string* error) const;

    // `p` itself when it exists; else the same path with each missing
    // component replaced by the one entry of its folder equal but for case.
    static std::filesystem::path FindCaseInsensitive(const std::filesystem::path& p);

  private:
    std::filesystem::path root_;
};

}  // namespace vsm
